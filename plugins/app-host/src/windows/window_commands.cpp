/*
 * Launcher commands that open, show, hide and close app windows and open tool windows. Each
 * command reads its arguments first, then checked_slug refuses any caller but the launcher and
 * parses the slug. The window operation's status becomes the answer through answer_status: an
 * empty answer value on success, a refusal carrying the error otherwise. open_tool also refuses
 * the "app-builder" slug unless the shell is the Play build for Android.
 */
#include "windows/window_commands.h"

#include "windows/app_windows.h"
#include "windows/tool_windows.h"

namespace corvella::apphost {
namespace {

CommandAnswer answer_status(const core::Status<HostError>& status) {
  if (!status) return refuse(status.error());
  return AnswerValue();
}

// The checks every window command makes first: the caller, then the slug.
core::Result<core::AppSlug, std::string> checked_slug(const CommandCall& call,
                                                      const std::string& slug) {
  // The caller is checked before the slug, so another caller is refused even when its slug is
  // malformed.
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  auto parsed = parse_slug_arg(slug);
  if (!parsed) return core::err(parsed.error().text());
  return std::move(parsed).value();
}

bool builder_tool_offered(const HostConfig& config) {
  return config.store_channel == core::StoreChannel::kPlay &&
         config.platform == core::ShellPlatform::kAndroid;
}

}  // namespace

CommandAnswer open_app(CommandCall& call) {
  // Arguments are read before checked_slug, so a missing or mistyped argument is reported even to
  // a caller that would be refused.
  CORVELLA_TRY(slug_text, call.args.text("slug"));
  CORVELLA_TRY(path, call.args.optional_text("path"));
  CORVELLA_TRY(slug, checked_slug(call, slug_text));
  return answer_status(open_app_window(call.app, slug, path));
}

CommandAnswer show_app(CommandCall& call) {
  CORVELLA_TRY(slug_text, call.args.text("slug"));
  CORVELLA_TRY(slug, checked_slug(call, slug_text));
  // show comes first; when show fails, focus is not tried.
  return answer_status(with_window(call.app, slug.text(), [](fw::Window& window) -> fw::Status {
    CORVELLA_TRY_STATUS(window.show());
    return window.focus();
  }));
}

CommandAnswer hide_app(CommandCall& call) {
  CORVELLA_TRY(slug_text, call.args.text("slug"));
  CORVELLA_TRY(slug, checked_slug(call, slug_text));
  return answer_status(hide_app_window(call.app, slug.text()));
}

CommandAnswer close_app(CommandCall& call) {
  CORVELLA_TRY(slug_text, call.args.text("slug"));
  CORVELLA_TRY(slug, checked_slug(call, slug_text));
  return answer_status(close_app_window(call.app, slug.text()));
}

CommandAnswer open_tool(CommandCall& call) {
  CORVELLA_TRY(slug_text, call.args.text("slug"));
  CORVELLA_TRY(name, call.args.optional_text("name"));
  CORVELLA_TRY(slug, checked_slug(call, slug_text));
  // Example: on a Play build for Linux, "app-builder" is refused as UnknownApp; every other slug
  // goes through.
  if (slug.text() == "app-builder" && !builder_tool_offered(app_host_state(call.app).config))
    return refuse(HostError{HostError::Kind::UnknownApp, {}});
  return answer_status(open_tool_window(call.app, slug, name));
}

}  // namespace corvella::apphost
