#include "bridge/ads_push_commands.h"

#include "bridge/ads_push.h"

namespace corvella::apphost {
namespace {

AnswerValue fixed_answer(std::string_view text) { return AnswerValue::parse(text); }

}  // namespace

CommandAnswer set_ads(CommandCall& call) {
  auto show = call.args.boolean("show");
  if (!show) return core::err(show.error());
  auto user_id = call.args.optional_text("userId");
  if (!user_id) return core::err(user_id.error());
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  if (user_id.value() && !core::is_ad_user_id(*user_id.value()))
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
  for (const char* key : {"registered", "wanted"}) {
    if (auto flag = call.args.boolean(key); !flag) return core::err(flag.error());
  }
  if (auto refused = call.args.optional_boolean("refused"); !refused)
    return core::err(refused.error());
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  return AnswerValue();
}

}  // namespace corvella::apphost
