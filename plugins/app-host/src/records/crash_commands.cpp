/*
 * Serves the launcher's crash commands over the crash log file: each handler checks the caller,
 * then reads, filters and writes the log back while holding the turn from core::crash_log_turn(),
 * and answers null or the records. The public entry points pass the process's own crash log
 * settings to the _with bodies, which take them as a parameter. A null settings pointer answers an
 * empty list or null without touching any file.
 */
#include "records/crash_commands.h"

#include <algorithm>

#include "apps/app_records.h"
#include "base/record_files.h"
#include "base/unix_time.h"
#include "records/crash_log.h"

namespace corvella::apphost {
namespace {

std::vector<core::CrashRecord> read_log(const core::CrashLogSettings& settings, std::uint64_t now) {
  return core::read_crash_log(core::read_text_or_empty(settings.path), now);
}

}  // namespace

bool is_reported_app(AppHostState& state, std::string_view app) {
  // These two names are accepted without any slug parsing. Any other name must parse as a slug, be
  // found by find_app and not be marked secure, so an unknown slug answers false.
  if (app == "built" || app == "launcher") return true;
  auto slug = core::parse_app_slug(app);
  if (!slug) return false;
  auto record = find_app(state, *slug);
  return record && !record->presentation.secure;
}

CommandAnswer crash_records_with(CommandCall& call, const core::CrashLogSettings* settings) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  AnswerValue items = AnswerValue::array();
  if (settings == nullptr) return items;
  const std::uint64_t now = core::unix_time_ms();
  // This is read before taking the turn, and it fills in records that carry no OS version of their
  // own.
  const auto os = core::read_os_version();
  std::vector<core::CrashRecord> records;
  {
    auto turn = core::crash_log_turn();
    records = read_log(*settings, now);
    // The log is rewritten with what was just read before the answer is built, so the file matches
    // the records handed out. A write error answers refuse_io with no records.
    CORVELLA_TRY_STATUS_OR(core::rewrite_crash_log(settings->path, records), refuse_io);
  }
  auto& state = app_host_state(call.app);
  for (auto& record : records) {
    // A name the launcher may not see is cleared from the record, and the record itself is still
    // answered.
    if (record.app && !is_reported_app(state, *record.app)) record.app.reset();
    if (!record.os) record.os = os;
    items.push_back(core::crash_answer_item(record));
  }
  return items;
}

CommandAnswer crash_done_with(CommandCall& call, const core::CrashLogSettings* settings) {
  // The ids argument is parsed before the caller check, so a malformed argument is answered first.
  // Ids that match no record are ignored, and duplicates change nothing.
  CORVELLA_TRY(ids, call.args.texts("ids"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  if (settings == nullptr) return AnswerValue();
  auto turn = core::crash_log_turn();
  auto records = read_log(*settings, core::unix_time_ms());
  std::erase_if(records, [&](const core::CrashRecord& record) {
    return std::find(ids.begin(), ids.end(), record.id) != ids.end();
  });
  CORVELLA_TRY_STATUS_OR(core::rewrite_crash_log(settings->path, records), refuse_io);
  return AnswerValue();
}

CommandAnswer crash_clear_with(CommandCall& call, const core::CrashLogSettings* settings) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  if (settings == nullptr) return AnswerValue();
  auto turn = core::crash_log_turn();
  // Rewriting with an empty list leaves a log with no records.
  CORVELLA_TRY_STATUS_OR(core::rewrite_crash_log(settings->path, {}), refuse_io);
  return AnswerValue();
}

CommandAnswer crash_records(CommandCall& call) {
  return crash_records_with(call, core::crash_log_settings());
}

CommandAnswer crash_done(CommandCall& call) {
  return crash_done_with(call, core::crash_log_settings());
}

CommandAnswer crash_clear(CommandCall& call) {
  return crash_clear_with(call, core::crash_log_settings());
}

}  // namespace corvella::apphost
