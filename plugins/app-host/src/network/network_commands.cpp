/*
 * Runs the launcher's proxied fetch. The request argument is read and checked before the caller,
 * then sent with the shell's version text, and a refusal or transport failure becomes a refused
 * answer.
 */
#include "network/network_commands.h"

#include "host/app_host_state.h"
#include "network/shell_fetch.h"

namespace corvella::apphost {

CommandAnswer shell_fetch_command(CommandCall& call) {
  CORVELLA_TRY(raw, call.args.value("req"));
  auto request = read_fetch_request(raw);
  if (!request) return core::err(call.args.error("req", request.error()));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  const auto& config = app_host_state(call.app).config;
  const std::string version = core::format_shell_version(config.shell_version);
  CORVELLA_TRY_OR(answer, shell_fetch(request.value(), config.trusted_origins, version), refuse);
  return AnswerValue(std::move(answer));
}

}  // namespace corvella::apphost
