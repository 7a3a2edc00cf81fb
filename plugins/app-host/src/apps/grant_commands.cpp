/*
 * Command bodies for the launcher's grant screens. Each reads its arguments, then lets
 * refuse_other_callers turn the call away, and answers with AnswerValue objects. set_grant hands a
 * parsed slug, capability and optional state to store_grant. list_grants copies the grants out of
 * their lock before resolving app names. The access commands always report "granted".
 */
#include "apps/grant_commands.h"

#include <map>

#include "apps/app_records.h"
#include "apps/grants.h"
#include "bridge/grant_rules.h"

namespace corvella::apphost {
namespace {

HostError refused() { return HostError{HostError::Kind::Refused, {}}; }

AnswerValue access_row(std::string_view capability) {
  AnswerValue row = AnswerValue::object();
  row["capability"] = capability;
  row["state"] = "granted";
  return row;
}

// Falls back to the slug text when it does not parse or when no app record is found.
std::string app_name_of(AppHostState& state, std::string_view slug) {
  auto parsed = core::parse_app_slug(slug);
  if (!parsed) return std::string(slug);
  auto record = find_app(state, *parsed);
  return record ? record->name : std::string(slug);
}

}  // namespace

CommandAnswer set_grant(CommandCall& call) {
  CORVELLA_TRY(slug_text, call.args.text("slug"));
  CORVELLA_TRY(capability, call.args.text("capability"));
  CORVELLA_TRY(state_word, call.args.optional_text("state"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  auto slug = core::parse_app_slug(slug_text);
  // An unparsable slug and an ungrantable capability give the same bare refusal.
  if (!slug || !core::grantable_capability_label(capability)) return refuse(refused());
  std::optional<GrantState> grant;
  if (state_word) {
    auto granted = core::grant_state_of_word(*state_word);
    if (!granted) return refuse(refused());
    // Without a state word, grant stays empty, which makes store_grant remove the entry.
    grant = *granted ? GrantState::kGranted : GrantState::kDenied;
  }
  CORVELLA_TRY_STATUS_OR(store_grant(app_host_state(call.app), slug->view(), capability, grant),
                         refuse);
  return AnswerValue();
}

CommandAnswer list_grants(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  auto& state = app_host_state(call.app);
  // A copy, so that the names are looked up (under other locks) after the grants lock is gone.
  std::map<GrantKey, GrantState> grants;
  {
    // An empty list would tell the launcher there is nothing to clear.
    CORVELLA_TRY_OR(held, lock_or_error(state.grants), refuse);
    grants = held.get();
  }
  auto rows = core::grant_rows(core::stored_grants(grants), [&state](std::string_view slug) {
    return app_name_of(state, slug);
  });
  AnswerValue list = AnswerValue::array();
  for (auto& row : rows) {
    AnswerValue item = AnswerValue::object();
    item["slug"] = std::move(row.slug);
    item["name"] = std::move(row.name);
    item["capability"] = std::move(row.capability);
    item["label"] = std::move(row.label);
    item["state"] = std::move(row.state);
    list.push_back(std::move(item));
  }
  AnswerValue answer = AnswerValue::object();
  answer["grants"] = std::move(list);
  return answer;
}

CommandAnswer request_access(CommandCall& call) {
  CORVELLA_TRY(capability, call.args.text("capability"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  // Only capabilities that is_access_capability accepts are echoed back as granted.
  if (!core::is_access_capability(capability)) return refuse(refused());
  return access_row(capability);
}

CommandAnswer system_access(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  AnswerValue access = AnswerValue::array();
  access.push_back(access_row("notification"));
  AnswerValue answer = AnswerValue::object();
  answer["access"] = std::move(access);
  return answer;
}

CommandAnswer open_permission_settings(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  return AnswerValue();
}

}  // namespace corvella::apphost
