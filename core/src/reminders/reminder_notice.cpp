/*
 * Builds the text and the numeric id of a reminder notification. `notification_id` hashes the
 * occurrence key and its fire second with 32-bit FNV-1a. `reminder_notice_text` joins title and
 * body, and for a labelled notice puts a missed line in front. `missed_line_template` picks that
 * line by exact locale code from a fixed table, and `fill_time` substitutes the label into it.
 */
#include "reminders/reminder_notice.h"

#include <array>
#include <chrono>
#include <utility>

namespace corvella::core {
namespace {

// Locale code to missed-line template; looked up by exact byte equality, so a code is matched only
// as written here.
constexpr std::array<std::pair<std::string_view, std::string_view>, 32> kMissedLines{{
    {"zh-tw", "錯過於 {time}"},
    {"ar", "فاتك عند {time}"},
    {"bn", "{time}-এ মিস হয়েছে"},
    {"cs", "Zmeškáno v {time}"},
    {"de", "Verpasst um {time}"},
    {"el", "Χάθηκε στις {time}"},
    {"es", "Perdido a las {time}"},
    {"fa", "در {time} از دست رفت"},
    {"fr", "Manqué à {time}"},
    {"he", "הוחמץ ב-{time}"},
    {"hi", "{time} पर छूट गया"},
    {"hu", "Elmulasztva: {time}"},
    {"id", "Terlewat pukul {time}"},
    {"it", "Perso alle {time}"},
    {"ja", "{time}のリマインダーを逃しました"},
    {"ko", "{time}에 놓침"},
    {"mr", "{time} ला चुकले"},
    {"ms", "Terlepas pada {time}"},
    {"nl", "Gemist om {time}"},
    {"pl", "Pominięto o {time}"},
    {"pt", "Perdido às {time}"},
    {"ro", "Ratat la {time}"},
    {"ru", "Пропущено в {time}"},
    {"sv", "Missad {time}"},
    {"ta", "{time}-க்கு தவறியது"},
    {"te", "{time}కి మిస్ అయింది"},
    {"th", "พลาดเมื่อ {time}"},
    {"tr", "Kaçırıldı: {time}"},
    {"uk", "Пропущено о {time}"},
    {"ur", "{time} پر چھوٹ گئی"},
    {"vi", "Đã lỡ lúc {time}"},
    {"zh", "错过于 {time}"},
}};

constexpr std::string_view kTimeMark = "{time}";

// Copies `line` with every `{time}` replaced by `time`; with no mark the line comes back
// unchanged, e.g. "Missed at {time}" and "09:30" give "Missed at 09:30".
std::string fill_time(std::string_view line, std::string_view time) {
  std::string out;
  for (std::size_t at = 0;;) {
    std::size_t mark = line.find(kTimeMark, at);
    if (mark == std::string_view::npos) {
      out.append(line.substr(at));
      return out;
    }
    out.append(line.substr(at, mark - at));
    out.append(time);
    // Resumes after the mark, so a `time` that itself contains `{time}` is never expanded again.
    at = mark + kTimeMark.size();
  }
}

}  // namespace

std::uint32_t notification_id(std::string_view key, UtcInstant fire) {
  std::uint32_t hash = 2166136261u;
  auto step = [&hash](unsigned char byte) {
    hash ^= byte;
    hash *= 16777619u;
  };
  for (char c : key) step(static_cast<unsigned char>(c));
  // Sub-second parts are floored away, so two instants within the same second get the same id;
  // before the epoch, floor rounds toward the earlier second.
  auto seconds = std::chrono::floor<std::chrono::seconds>(fire).time_since_epoch().count();
  // Going through int64 keeps negative seconds as their two's-complement bit pattern.
  auto bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(seconds));
  // Feeds the eight bytes least significant first.
  for (int i = 0; i < 8; ++i) step(static_cast<unsigned char>(bits >> (8 * i)));
  // Clearing the top bit keeps the id within the positive range of a signed 32-bit value.
  return hash & 0x7fffffffu;
}

// A linear scan of the table; the first equal code wins.
std::string_view missed_line_template(std::string_view locale) {
  for (const auto& [code, line] : kMissedLines)
    if (code == locale) return line;
  return "Missed at {time}";
}

std::string reminder_notice_text(const DueNotice& notice) {
  std::string text = notice.title;
  if (!notice.body.empty()) text += "\n" + notice.body;
  if (!notice.label) return text;
  // Example: locale "xx", label "09:00", title "Stretch", no body gives "Missed at
  // 09:00\nStretch".
  return fill_time(missed_line_template(notice.locale), *notice.label) + "\n" + text;
}

}  // namespace corvella::core
