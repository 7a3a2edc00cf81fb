/*
 * Answers the launcher's start-at-login queries as {supported, enabled}. Both are false unless the
 * store channel is kDirect and the autostart component exists; otherwise the component's own
 * is_enabled is read back.
 */
#include "reminders/autostart_commands.h"

#include "components.h"
#include "host/app_host_state.h"

namespace corvella::apphost {
namespace {

AnswerValue autostart_answer(bool supported, bool enabled) {
  AnswerValue answer;
  answer["supported"] = supported;
  answer["enabled"] = enabled;
  return answer;
}

bool start_at_login_supported(const fw::App& app) {
  return app_host_state(app).config.store_channel == core::StoreChannel::kDirect;
}

CommandAnswer read_back(const fw::Autostart& autostart) {
  // A read error answers refuse.
  CORVELLA_TRY_OR(enabled, autostart.is_enabled(), refuse);
  return autostart_answer(true, enabled);
}

const fw::Autostart* component_of(const fw::App& app) { return fw::autostart_of(app); }

}  // namespace

CommandAnswer autostart_state(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  const fw::Autostart* autostart = component_of(call.app);
  if (!start_at_login_supported(call.app) || !autostart) return autostart_answer(false, false);
  return read_back(*autostart);
}

CommandAnswer set_autostart(CommandCall& call) {
  CORVELLA_TRY(enabled, call.args.boolean("enabled"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  const fw::Autostart* autostart = component_of(call.app);
  if (!start_at_login_supported(call.app) || !autostart) return autostart_answer(false, false);
  // After enabling or disabling, the state is read back from the component rather than echoed from
  // the argument, so the answer shows what actually took effect.
  CORVELLA_TRY_STATUS_OR(enabled ? autostart->enable() : autostart->disable(), refuse);
  return read_back(*autostart);
}

}  // namespace corvella::apphost
