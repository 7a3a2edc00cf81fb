/*
 * Gives fixed answers for launcher features this shell lacks. Each command reads its arguments,
 * refuses callers other than the launcher, and answers null, "granted", or a refusal for a bad
 * account name.
 */
#include "launcher/inert_commands.h"

#include "base/text_rules.h"

namespace corvella::apphost {

bool is_system_account_name(std::string_view name) {
  // The size limit counts bytes before decoding, so 254 bytes of multibyte text holds fewer than
  // 254 characters; an empty name is rejected.
  if (name.empty() || name.size() > 254) return false;
  auto scalars = core::decode_utf8(name);
  // Text that is not valid UTF-8 is rejected before any character test.
  if (!scalars) return false;
  for (char32_t c : *scalars)
    if (core::is_control_char(c)) return false;
  return true;
}

CommandAnswer push_signed_in(CommandCall& call) {
  CORVELLA_TRY_STATUS(call.args.boolean("signedIn"));
  CORVELLA_TRY_STATUS(call.args.optional_text("user"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  return AnswerValue();
}

CommandAnswer push_token(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  return AnswerValue();
}

CommandAnswer notify_permission(CommandCall& call) {
  CORVELLA_TRY_STATUS(call.args.boolean("request"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  // Answers "granted" whatever the request flag says.
  return AnswerValue("granted");
}

CommandAnswer system_account(CommandCall& call) {
  CORVELLA_TRY(name, call.args.optional_text("name"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  // A missing name is accepted; only a given name must pass the rule.
  if (name && !is_system_account_name(*name))
    return refuse(HostError{HostError::Kind::Refused, {}});
  return AnswerValue();
}

}  // namespace corvella::apphost
