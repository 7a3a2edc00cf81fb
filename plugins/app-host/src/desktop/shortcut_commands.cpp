/*
 * Handles pin_shortcut. After checking the arguments and the caller, it looks up the app and
 * gathers the target folders. For a non-web app it also gathers the fetched icon. It then hands
 * everything to write_shortcut_files, whose result is the answer. On the appstore channel it
 * answers false without writing anything.
 */
#include "desktop/shortcut_commands.h"

#include "apps/app_records.h"
#include "desktop/shortcut_entry.h"
#include "desktop/shortcut_files.h"
#include "host/app_host_state.h"
#include "network/app_icons.h"

namespace corvella::apphost {
namespace {

std::optional<std::filesystem::path> applications_folder() {
  auto data_home = fw::PathResolver::data_home();
  // Without a data home there is no applications folder, so no menu entry is written.
  if (!data_home) return std::nullopt;
  return *data_home / "applications";
}

std::optional<std::filesystem::path> icon_folder(const fw::App& app) {
  auto data = app.paths().app_data_dir();
  if (!data) return std::nullopt;
  return *data / "shortcut-icons";
}

// The app's icon as its window and the launcher get it (the fixed path, then the manifest's),
// kept only within the shortcut icon's caps; a failed fetch leaves the built-in icon.
std::optional<std::string> app_icon_for_shortcut(const fw::App& app, const core::AppSlug& slug) {
  auto fetched = fetch_app_icon_and_wait(app, slug);
  // A failed fetch, an empty fetch or bytes that fail is_shortcut_icon all leave the built-in icon
  // in use.
  if (!fetched || !fetched.value() || !core::is_shortcut_icon(*fetched.value()))
    return std::nullopt;
  return std::move(fetched).value();
}

}  // namespace

CommandAnswer pin_shortcut(CommandCall& call) {
  CORVELLA_TRY(slug_text, call.args.text("slug"));
  CORVELLA_TRY(name, call.args.text("name"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  CORVELLA_TRY_OR(slug, parse_slug_arg(slug_text), refuse);
  if (!core::is_shortcut_name(name)) return refuse(HostError{HostError::Kind::Refused, {}});

  AppHostState& state = app_host_state(call.app);
  auto record = find_app(state, slug);
  if (!record) return refuse(HostError{HostError::Kind::UnknownApp, {}});
  // This check comes after the lookup, so an unknown app is refused on this channel too, not
  // answered false.
  if (state.config.store_channel == core::StoreChannel::kAppstore) return AnswerValue(false);

  // The icon starts empty, so the default PNG is written unless a non-web app's own icon replaces
  // it below.
  ShortcutFiles files{slug,
                      std::move(name),
                      std::nullopt,
                      state.config.default_app_icon_png,
                      call.app.context().identifier,
                      fw::PathResolver::desktop_dir(),
                      applications_folder(),
                      icon_folder(call.app)};
  // Web apps skip the fetch, which blocks, and keep the built-in icon.
  if (!record->web) files.icon = app_icon_for_shortcut(call.app, slug);
  return AnswerValue(write_shortcut_files(files));
}

}  // namespace corvella::apphost
