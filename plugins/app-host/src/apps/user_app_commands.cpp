#include "apps/user_app_commands.h"

#include "apps/user_apps.h"
#include "host/app_host_state.h"

namespace corvella::apphost {

CommandAnswer set_user_apps(CommandCall& call) {
  CORVELLA_TRY(raw, call.args.value("apps"));
  auto items = core::read_user_apps_arg(raw);
  if (!items) return core::err(call.args.error("apps", items.error()));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  // The new set is built without a lock; readers see the whole old set or the whole new one.
  core::UserAppMap apps = core::build_user_app_map(items.value());
  CORVELLA_TRY_OR(held, lock_or_error(app_host_state(call.app).user_apps), refuse);
  held.get() = std::move(apps);
  return AnswerValue(held->size());
}

}  // namespace corvella::apphost
