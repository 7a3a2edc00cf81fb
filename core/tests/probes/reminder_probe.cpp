// Answers questions about reminder times through the shell's own rules, one per input line, so
// that a test can hold the answers against an independent implementation of the zone rules.
//
//   names                          every name of the zone table, one per line
//   fires ZONE HH:MM AFTER N       the next N fire times of a daily slot, each with its label
//   pause ZONE UNTIL               the first day of a daily schedule paused until UNTIL
//
// Each answer ends with a line "end".
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/app_slug.h"
#include "reminders/reminder_next_fire.h"
#include "reminders/reminder_schedule.h"
#include "reminders/zone_names.h"

namespace {

using namespace corvella::core;

std::string day_text(const std::chrono::year_month_day& day) {
  std::ostringstream out;
  out << static_cast<int>(day.year()) << '-' << (static_cast<unsigned>(day.month()) < 10 ? "0" : "")
      << static_cast<unsigned>(day.month()) << '-'
      << (static_cast<unsigned>(day.day()) < 10 ? "0" : "") << static_cast<unsigned>(day.day());
  return out.str();
}

nlohmann::json daily_schedule(const std::string& zone, const std::string& time) {
  return {{"id", "probe"},
          {"tz", zone},
          {"payload", {{"title", "Probe"}}},
          {"rule", {{"kind", "daily"}, {"times", {time}}}}};
}

void fires(std::istringstream& in) {
  std::string zone, time, after;
  int count = 0;
  in >> zone >> time >> after >> count;
  const auto slots = expand_schedule(*parse_app_slug("probe"), daily_schedule(zone, time));
  const auto start = parse_rfc3339(after);
  if (slots.size() != 1 || !start) return;
  UtcInstant from(start->seconds);
  for (int i = 0; i < count; ++i) {
    const auto fire = next_fire_after(slots[0], from);
    if (!fire) return;
    std::cout << format_rfc3339_seconds(*fire) << ' '
              << *make_due_notice(slots[0], *fire, true).label << '\n';
    from = *fire;
  }
}

void pause(std::istringstream& in) {
  std::string zone, until;
  in >> zone >> until;
  auto schedule = daily_schedule(zone, "09:00");
  schedule["pausedUntil"] = until;
  const auto slots = expand_schedule(*parse_app_slug("probe"), schedule);
  if (slots.size() == 1) std::cout << day_text(slots[0].first_day) << '\n';
}

}  // namespace

int main() {
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream in(line);
    std::string question;
    in >> question;
    if (question == "names") {
      for (const auto name : zone_names()) std::cout << name << '\n';
    } else if (question == "fires") {
      fires(in);
    } else if (question == "pause") {
      pause(in);
    }
    std::cout << "end" << std::endl;
  }
  return 0;
}
