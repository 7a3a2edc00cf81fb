/*
 * Wraps the framework's default-handler opener, turning its status into a HostError Failed that
 * carries the opener's message, and builds launcher command answers from that outcome.
 */
#include "links/open_outside.h"

#include "desktop/external_opener.h"

namespace corvella::apphost {
namespace {

core::Status<HostError> outside_outcome(const fw::Status& opened) {
  if (!opened) return core::err(HostError::failed(opened.error().message));
  return core::ok();
}

CommandAnswer command_answer(const core::Status<HostError>& opened) {
  if (!opened) return refuse(opened.error());
  return AnswerValue();
}

}  // namespace

void open_url_outside(const fw::App& /*app*/, const std::string& url, OpenedOutside done) {
  fw::open_with_default_handler(
      url, [done = std::move(done)](fw::Status opened) { done(outside_outcome(opened)); });
}

core::Status<HostError> open_url_outside_and_wait(const fw::App& /*app*/, const std::string& url) {
  return outside_outcome(fw::open_with_default_handler_and_wait(url));
}

CommandAnswer answer_once_opened_outside(CommandCall& call, const std::string& url) {
  auto later = call.defer();
  // When the call cannot be deferred, this thread waits for the opener and answers directly.
  // Otherwise the opener's outcome reaches the launcher through the deferred answer.
  if (!later) return command_answer(open_url_outside_and_wait(call.app, url));
  open_url_outside(call.app, url, [later = std::move(later)](core::Status<HostError> opened) {
    later(command_answer(opened));
  });
  return AnswerValue();
}

}  // namespace corvella::apphost
