/*
 * Answers the ad and push commands without doing anything else. Each command first reads and
 * checks its arguments, then lets refuse_other_callers turn the call away, and only then gives a
 * fixed parsed answer or an empty one.
 */
#include "bridge/ads_push_commands.h"

#include "bridge/ads_push.h"

namespace corvella::apphost {
namespace {

// Parses the fixed answer text anew on each call.
AnswerValue fixed_answer(std::string_view text) { return AnswerValue::parse(text); }

}  // namespace

CommandAnswer set_ads(CommandCall& call) {
  // Argument errors come before the caller check, so a malformed call fails on its arguments
  // whoever sent it.
  CORVELLA_TRY_STATUS(call.args.boolean("show"));
  CORVELLA_TRY(user_id, call.args.optional_text("userId"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  // A user id may be left out, but one that is given must pass is_ad_user_id.
  if (user_id && !core::is_ad_user_id(*user_id))
    return refuse(HostError{HostError::Kind::Refused, {}});
  return fixed_answer(core::kSetAdsAnswer);
}

CommandAnswer ad_privacy(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  return AnswerValue();
}

CommandAnswer show_rewarded_ad(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  return fixed_answer(core::kRewardedAdAnswer);
}

CommandAnswer push_registered(CommandCall& call) {
  // Both keys must be booleans; the first one that is not ends the command with its error.
  for (const char* key : {"registered", "wanted"}) CORVELLA_TRY_STATUS(call.args.boolean(key));
  CORVELLA_TRY_STATUS(call.args.optional_boolean("refused"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  return AnswerValue();
}

}  // namespace corvella::apphost
