#include "network/network_commands.h"

#include "host/app_host_state.h"
#include "network/shell_fetch.h"

namespace corvella::apphost {

CommandAnswer shell_fetch_command(CommandCall& call) {
  auto raw = call.args.value("req");
  if (!raw) return core::err(raw.error());
  auto request = read_fetch_request(raw.value());
  if (!request) return core::err(call.args.error("req", request.error()));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  const auto& config = app_host_state(call.app).config;
  auto answer = shell_fetch(request.value(), config.trusted_origins,
                            core::format_shell_version(config.shell_version));
  if (!answer) return refuse(answer.error());
  return AnswerValue(std::move(answer).value());
}

}  // namespace corvella::apphost
