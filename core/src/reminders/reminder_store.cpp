#include "reminders/reminder_store.h"

#include <cstdint>
#include <set>
#include <vector>

#include "apps/app_slug.h"
#include "base/json_strict.h"
#include "base/state_files.h"

namespace corvella::core {
namespace {

using nlohmann::json;

// Finds a member given twice in the outermost object. The store's own members must be unique,
// while deeper down (slugs inside "apps", keys inside schedule values) a later member replaces
// an earlier one, so the document is read keeping the last and its top level checked here.
class TopLevelDuplicates final : public nlohmann::json_sax<json> {
 public:
  bool found() const { return found_; }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    if (open_.size() == 1 && open_.front()) {
      if (!names_.insert(name).second) {
        found_ = true;
        return false;
      }
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool open(bool is_object) {
    open_.push_back(is_object);
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::vector<bool> open_;  // the open containers, innermost last: true for an object
  std::set<std::string> names_;
  bool found_ = false;
};

bool has_top_level_duplicate(std::string_view text) {
  try {
    TopLevelDuplicates check;
    json::sax_parse(text.data(), text.data() + text.size(), &check, json::input_format_t::json,
                    /*strict=*/true, /*ignore_comments=*/false);
    return check.found();
  } catch (const std::exception&) {
    // The text already parsed once, so this is out of memory; do not trust it.
    return true;
  }
}

std::string expected_saved(std::string_view what) {
  return std::string(what) + ", expected " + std::string(reminders_saved_expecting);
}

Rfc3339Time split_instant(UtcInstant instant) {
  const auto whole = std::chrono::floor<std::chrono::seconds>(instant);
  return Rfc3339Time{whole, instant - whole};
}

}  // namespace

ReminderPaths reminder_paths(const std::filesystem::path& data_folder) {
  return ReminderPaths{data_folder / kReminderStoreFileName, data_folder / kReminderIconFolderName};
}

StateFileRead read_reminder_store(const std::filesystem::path& store_file) {
  return read_state_file(store_file, kMaxReminderStoreBytes);
}

Result<Saved, std::string> parse_saved(std::string_view text) {
  JsonReadOptions options;
  options.duplicates = DuplicateMembers::KeepLast;
  auto document = parse_json_strict(text, kMaxReminderStoreBytes, options);
  if (!document) return err(expected_saved(document.error().message));
  if (has_top_level_duplicate(text)) return err(expected_saved("member given twice"));

  RecordForm form;
  form.min_array_values = 0;
  RecordReader record(*document, {"apps", "last_poll"}, form);
  if (auto shape = record.finish(); !shape) return err(expected_saved(shape.error().text()));

  Saved saved;
  // Present but null is no more an object of arrays than any other non-object.
  if (const json* apps = record.find("apps")) {
    auto read = read_reminder_apps(*apps);
    if (!read) return err(expected_saved("apps: " + read.error()));
    saved.apps = std::move(read).value();
  }
  if (const json* last_poll = record.find("last_poll"); last_poll && !last_poll->is_null()) {
    if (!last_poll->is_string()) return err(expected_saved("last_poll: expected a string"));
    saved.last_poll = last_poll->get<std::string>();
  }
  return saved;
}

UtcInstant initial_last_poll(const std::optional<std::string>& text, UtcInstant now) {
  const std::optional<Rfc3339Time> stored = text ? parse_rfc3339(*text) : std::nullopt;
  if (!stored) return now - kLastPollDefaultAge;
  // Compared as seconds and fraction: a stored year far off must clamp, not overflow.
  const UtcInstant earliest = now - kLastPollMaxAge;
  if (*stored < split_instant(earliest)) return earliest;
  if (*stored > split_instant(now)) return now;
  return UtcInstant(stored->seconds) + stored->fraction;
}

LoadedReminders load_saved(std::optional<std::string_view> store_text, UtcInstant now) {
  LoadedReminders loaded{{}, now};
  if (store_text) {
    if (auto saved = parse_saved(*store_text)) loaded.saved = std::move(saved).value();
  }
  auto& apps = loaded.saved.apps;
  for (auto entry = apps.begin(); entry != apps.end();) {
    if (!parse_app_slug(entry->first)) {
      entry = apps.erase(entry);
      continue;
    }
    if (entry->second.size() > kMaxSchedulesPerApp) entry->second.resize(kMaxSchedulesPerApp);
    ++entry;
  }
  loaded.last_poll = initial_last_poll(loaded.saved.last_poll, now);
  return loaded;
}

std::string reminder_store_text(const Saved& saved) {
  try {
    json apps = json::object();
    for (const auto& [slug, values] : saved.apps) apps[slug] = values;
    const json last_poll = saved.last_poll ? json(*saved.last_poll) : json(nullptr);
    return R"({"apps":)" + write_json_sorted(apps) + R"(,"last_poll":)" +
           write_json_sorted(last_poll) + "}";
  } catch (const std::exception&) {
    // Out of memory: an empty store loses the schedules until the launcher hands them over
    // again, which it does after every start, rather than leaving a half-written document.
    return "{}";
  }
}

}  // namespace corvella::core
