#include "startup.h"

#include <malloc.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "app_host.h"
#include "base/panic.h"
#include "build_config.h"
#include "components.h"
#include "default_icon.h"
#include "desktop/appimage.h"
#include "generated_context.h"
#include "setup_hook.h"
#include "shell/launcher_keys.h"
#include "shell/shell_version.h"
#include "update_values.h"
#include "updates/launcher_bundle.h"

namespace corvella::app {
namespace {

constexpr size_t kContextThreadStack = 8 * 1024 * 1024;

struct ContextJob {
  std::optional<core::Result<fw::AppContext, std::string>> result;
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  job->result = generated_context(package_version());
  return nullptr;
}

// The allocator's defaults suit a program that allocates without pause: after the first large
// block is freed it raises its thresholds, so later large blocks stay in the heap and up to 64 MiB
// of free memory stays at each heap's top, and every thread that allocates gets an arena of its
// own. The shell allocates in bursts (a command, an asset served, a fetch) and then rests for
// hours, so large blocks get mappings of their own that go back when freed, a free top over
// 128 KiB goes back at once, and the threads share two arenas.
void keep_the_allocator_lean() {
  constexpr int kLargeBlock = 128 * 1024;
  mallopt(M_MMAP_THRESHOLD, kLargeBlock);
  mallopt(M_TRIM_THRESHOLD, kLargeBlock);
  mallopt(M_ARENA_MAX, 2);
}

// The configuration is built on a thread of its own with a large stack, as the framework's
// generated code needs; the main thread only waits for it.
fw::AppContext context_from_thread() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, build_context, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0)
    core::panic(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  pthread_join(thread, nullptr);
  if (!job.result || !job.result->ok()) {
    std::fprintf(stderr, "the generated context failed during its creation: %s\n",
                 job.result ? job.result->error().c_str() : "no context");
    std::exit(101);
  }
  return std::move(*job.result).value();
}

// The maker's four origins the launcher reaches through the shell.
core::TrustedOrigins trusted_origins() {
  auto https = [](const char* host) { return std::string("https://") + host; };
  return {{https(build::kSiteDomain), https(build::kApiHost), https(build::kDevSiteHost),
           https(build::kDevApiHost)}};
}

apphost::HostConfig host_config(const core::ShellVersion& version) {
  apphost::HostConfig config;
  config.apps_domain = build::kAppsDomain;
  config.site_domain = build::kSiteDomain;
  config.catalog_cache_file = "catalog-cache.json";
  config.shell_version = version;
  config.store_channel = core::StoreChannel::kDirect;
  config.platform = core::ShellPlatform::kLinux;
  config.trusted_origins = trusted_origins();
  config.default_app_icon_png = default_app_icon_png();
  return config;
}

// Launcher-bundle updates exist only in builds that trust a key; a key list that yields no key
// set leaves them off like an empty one.
void publish_launcher_updates() {
  const UpdateValues& values = update_values();
  auto keys = core::read_launcher_key_list(values.launcher_keys);
  if (keys.keys.empty()) return;
  core::LauncherUpdateSettings settings;
  settings.keys = std::move(keys);
  settings.feed_base_url = values.launcher_feed;
  settings.embedded_sequence = values.embedded_sequence;
  settings.store_channel = core::StoreChannel::kDirect;
  apphost::publish_launcher_update_settings(std::move(settings));
}

// Threads of the framework and the host (the HTTP client, workers, clocks) are detached and
// still running when the main loop ends. exit() would destroy static objects and run the exit
// handlers libraries registered (the TLS library frees its global state) while those threads may
// be using them, which crashes now and then. Everything the shell must keep is written by the time
// the application's run returns, so only the standard streams are left to flush.
[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

void run() {
  keep_the_allocator_lean();  // before the first thread starts
  fw::AppContext context = context_from_thread();
  auto version = core::parse_shell_version(context.package.version);
  if (!version) {
    std::fputs("Corvella does not run on this system\n", stderr);
    std::exit(1);
  }
  fw::Builder builder(std::move(context));
  // The environment changes while this is the only thread.
  if (!std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"))
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  fw::settle_appimage_identity();
  builder.component(fw::single_instance_component(on_second_launch))
      .component(fw::deep_link_component())
      .component(fw::named_component("opener"))
      .component(fw::named_component("notification"))
      .component(fw::autostart_component({"--background"}))
      .component(fw::named_component("updater"))
      .component(fw::native_dialogs_component())
      .component(apphost::app_host_component(host_config(*version)));
  publish_launcher_updates();
  builder.setup_hook(setup);
  auto app = builder.build();
  if (!app) core::panic("Corvella failed to start: " + app.error().message);
  end_process(app->run());
}

}  // namespace corvella::app
