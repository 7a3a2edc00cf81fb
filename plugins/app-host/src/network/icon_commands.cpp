/*
 * Launcher commands that hand out an app's icon as an array of byte values and that check an icon
 * the launcher offers back, without ever keeping it.
 */
#include "network/icon_commands.h"

#include "apps/app_icons.h"
#include "apps/app_records.h"
#include "host/app_host_state.h"
#include "network/app_icons.h"

namespace corvella::apphost {

CommandAnswer app_icon(CommandCall& call) {
  CORVELLA_TRY(slug_text, call.args.text("slug"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  CORVELLA_TRY_OR(slug, parse_slug_arg(slug_text), refuse);
  if (!find_app(app_host_state(call.app), slug))
    return refuse(HostError{HostError::Kind::UnknownApp, {}});
  auto icon = fetch_app_icon_and_wait(call.app, slug);
  if (!icon) return refuse(HostError::failed(icon.error()));
  // No icon answers null rather than an empty array.
  if (!icon.value()) return AnswerValue();
  AnswerValue bytes = AnswerValue::array();
  // Each byte goes out as a number from 0 to 255 through unsigned char, so a PNG's first byte 0x89
  // becomes 137, not -119.
  for (unsigned char byte : *icon.value()) bytes.push_back(byte);
  return bytes;
}

CommandAnswer keep_icon(CommandCall& call) {
  CORVELLA_TRY(slug_text, call.args.text("slug"));
  CORVELLA_TRY(png, call.args.text("png"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  CORVELLA_TRY_OR(slug, parse_slug_arg(slug_text), refuse);
  // The offered icon is checked before the app is looked up, so a bad offer is Refused even for an
  // unknown slug.
  if (png.size() > core::kIconMaxBytes || !core::is_base64_text(png) || !core::is_offered_icon(png))
    return refuse(HostError{HostError::Kind::Refused, {}});
  if (!find_app(app_host_state(call.app), slug))
    return refuse(HostError{HostError::Kind::UnknownApp, {}});
  // This shell draws icons from the apps' origins and keeps none offered by the launcher.
  return AnswerValue(false);
}

}  // namespace corvella::apphost
