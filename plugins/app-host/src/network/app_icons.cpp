#include "network/app_icons.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "apps/app_icons.h"
#include "host/app_host_state.h"
#include "network/http_client.h"
#include "network/shell_fetch.h"

namespace corvella::apphost {
namespace {

// Each GET has its own 20-second limit, so the three requests in sequence can take about a minute
// in the worst case.
constexpr std::chrono::milliseconds kIconRequestLimit{20000};

// What one GET gave: the body of a 2xx answer, nothing for any other status, or the client's
// error text. A body past the cap is no body the fetch can use, so it counts as nothing.
using BodyOutcome = core::Result<std::optional<std::string>, std::string>;

struct IconFetch {
  fw::App app;
  std::string origin;
  std::string user_agent;
  std::function<void(IconOutcome)> done;
};

void get_whole_body(const std::shared_ptr<IconFetch>& fetch, std::string_view path, std::size_t cap,
                    std::function<void(BodyOutcome)> next) {
  fw::HttpRequest request;
  request.url = fetch->origin + std::string(path);
  request.user_agent = fetch->user_agent;
  request.max_body_bytes = cap;
  request.time_limit = kIconRequestLimit;
  fw::http_send(std::move(request), [fetch, next = std::move(next)](fw::HttpResult result) {
    // The next step may start another request: it runs off the client's own thread.
    fetch->app.runtime().spawn([result = std::move(result), next]() mutable {
      if (!result) {
        // An answer past the cap counts as no body, so the fixed path falls through to the
        // manifest instead of failing the fetch.
        if (result.error().kind == fw::HttpFailure::kTooLarge)
          return next(std::optional<std::string>());
        return next(core::err(result.error().text));
      }
      auto& answer = result.value();
      // Example: a 404 on the fixed icon path gives nothing, not an error, so the manifest is
      // tried next. Only client errors end the chain.
      if (answer.status < 200 || answer.status > 299) return next(std::optional<std::string>());
      next(std::optional<std::string>(std::move(answer.body)));
    });
  });
}

void finish(const std::shared_ptr<IconFetch>& fetch, IconOutcome outcome) {
  // Clearing `done` as it is taken makes the callback run at most once.
  auto done = std::exchange(fetch->done, nullptr);
  if (done) done(std::move(outcome));
}

std::optional<std::string> usable(const std::optional<std::string>& body) {
  if (body && core::is_usable_icon(*body)) return body;
  return std::nullopt;
}

void fetch_listed_icon(const std::shared_ptr<IconFetch>& fetch, BodyOutcome manifest) {
  if (!manifest) return finish(fetch, core::err(manifest.error()));
  // A manifest that is missing, non-2xx or too large means no icon, as does a manifest that lists
  // no icon path.
  if (!manifest.value()) return finish(fetch, std::optional<std::string>());
  auto path = core::manifest_icon_path(*manifest.value());
  if (!path) return finish(fetch, std::optional<std::string>());
  get_whole_body(fetch, *path, core::kIconMaxBytes, [fetch](BodyOutcome icon) {
    if (!icon) return finish(fetch, core::err(icon.error()));
    finish(fetch, usable(icon.value()));
  });
}

}  // namespace

void fetch_app_icon(const fw::App& app, const core::AppSlug& slug,
                    std::function<void(IconOutcome)> done) {
  const auto& config = app_host_state(app).config;
  auto fetch = std::make_shared<IconFetch>(IconFetch{
      app, "https://" + slug.text() + "." + config.apps_domain,
      fetch_user_agent(core::format_shell_version(config.shell_version)), std::move(done)});
  get_whole_body(fetch, core::kFixedIconPath, core::kIconMaxBytes, [fetch](BodyOutcome icon) {
    if (!icon) return finish(fetch, core::err(icon.error()));
    // A client error on the fixed path ends the fetch at once; the manifest is tried only when the
    // request worked but gave no usable icon.
    if (auto found = usable(icon.value())) return finish(fetch, std::move(found));
    get_whole_body(
        fetch, core::kManifestPath, core::kManifestMaxBytes,
        [fetch](BodyOutcome manifest) { fetch_listed_icon(fetch, std::move(manifest)); });
  });
}

IconOutcome fetch_app_icon_and_wait(const fw::App& app, const core::AppSlug& slug) {
  struct Wait {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<IconOutcome> outcome;
  };
  auto wait = std::make_shared<Wait>();
  fetch_app_icon(app, slug, [wait](IconOutcome outcome) {
    std::lock_guard lock(wait->mutex);
    wait->outcome = std::move(outcome);
    wait->done.notify_all();
  });
  std::unique_lock lock(wait->mutex);
  // The predicate covers both a callback that fired before the wait began and spurious wake-ups.
  // The shared Wait outlives whichever side finishes first.
  wait->done.wait(lock, [&] { return wait->outcome.has_value(); });
  return std::move(*wait->outcome);
}

}  // namespace corvella::apphost
