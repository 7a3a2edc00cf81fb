/*
 * Checks how a due notice becomes visible text: notification_id derived from a key and time, the
 * missed-line template chosen by locale, and reminder_notice_text, which puts title, body and
 * missed line together.
 */
#include "reminders/reminder_notice.h"

#include <gtest/gtest.h>

namespace corvella::core {
namespace {

using std::chrono::seconds;

UtcInstant at_seconds(long long s) { return UtcInstant(seconds(s)); }

TEST(NotificationId, KnownValueAndContentOnly) {
  EXPECT_EQ(notification_id("abc", at_seconds(0)), 1592467307u);
  // Nanoseconds do not change the id; another second does.
  EXPECT_EQ(notification_id("abc", at_seconds(60) + std::chrono::nanoseconds(999)),
            notification_id("abc", at_seconds(60)));
  EXPECT_NE(notification_id("abc", at_seconds(61)), notification_id("abc", at_seconds(60)));
  EXPECT_LE(notification_id("a-much-longer:key#08:00", at_seconds(1800000000)), 0x7fffffffu);
}

TEST(MissedLine, TemplatesByExactLocale) {
  struct Case {
    std::string_view locale;
    std::string_view line;
  } cases[] = {
      {"", "Missed at {time}"},      {"de", "Verpasst um {time}"},
      {"zh", "错过于 {time}"},       {"zh-tw", "錯過於 {time}"},
      {"zh-TW", "Missed at {time}"}, {"pt-BR", "Missed at {time}"},
      {"DE", "Missed at {time}"},    {"ja", "{time}のリマインダーを逃しました"},
  };
  // The lookup is exact and case-sensitive: zh-tw and de match, while zh-TW, DE and pt-BR fall
  // back to the English line, the same as an empty locale.
  for (const auto& c : cases) EXPECT_EQ(missed_line_template(c.locale), c.line) << c.locale;
}

TEST(NoticeText, BodyAndMissedLine) {
  DueNotice notice;
  notice.title = "Water";
  EXPECT_EQ(reminder_notice_text(notice), "Water");
  notice.body = "the plants";
  EXPECT_EQ(reminder_notice_text(notice), "Water\nthe plants");
  notice.label = "09:00";
  notice.locale = "de";
  // With a label set, the missed line comes first, its {time} filled with the label, in the
  // notice's locale.
  EXPECT_EQ(reminder_notice_text(notice), "Verpasst um 09:00\nWater\nthe plants");
  notice.locale = "pt-BR";
  notice.body.clear();
  EXPECT_EQ(reminder_notice_text(notice), "Missed at 09:00\nWater");
}

}  // namespace
}  // namespace corvella::core
