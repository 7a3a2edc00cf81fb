/*
 * Lets threads other than the main one use the engine's cookie store and website data manager,
 * whose asynchronous calls run on the main loop. Each public call posts a start function through
 * run_on_main. That function begins an engine call whose callback fills a shared Pending, while
 * the calling thread blocks in Pending::wait_for. The Pending is shared by the waiter, the posted
 * job and each heap-held callback copy, so a callback that arrives after the waiter gave up still
 * writes into live state. Cookie calls wait a fixed 5 seconds, and clearing waits the caller's
 * limit.
 */
#include "application/website_data.h"

#include <libsoup/soup.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/main_thread.h"
#include "base/webkit_ptr.h"

namespace corvella::fw {
namespace {

// One answer handed from the web engine's callback on the main thread to the waiting thread.
template <class T>
class Pending {
 public:
  // The first answer wins. A later one is ignored, such as a late engine callback, or the drop
  // fallback after the job had already answered.
  void finish(T value) {
    std::lock_guard lock(mutex_);
    if (value_) return;
    value_ = std::move(value);
    done_.notify_all();
  }
  // The answer, or nothing when none came within the limit.
  std::optional<T> wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate covers an answer given before the wait began as well as spurious wakeups.
    if (!done_.wait_for(lock, limit, [this] { return value_.has_value(); })) return std::nullopt;
    return std::move(*value_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<T> value_;
};

// Starts `start` on the main loop; it must finish the pending answer exactly once, now or from
// a callback. A loop that drops the job answers `dropped`.
template <class T>
std::shared_ptr<Pending<T>> run_on_main(std::function<void(std::shared_ptr<Pending<T>>)> start,
                                        T dropped) {
  // The answer is shared so that it outlives a waiter that times out and leaves.
  auto pending = std::make_shared<Pending<T>>();
  // The second job runs only if the main loop discards the first, and it answers at once with
  // `dropped` instead of leaving the waiter to run out its limit.
  post_to_main([start = std::move(start), pending] { start(pending); },
               [pending, dropped] { pending->finish(dropped); });
  return pending;
}

// The cookie store answers at once; a call that is not answered by then fails instead of holding
// its worker for ever (the work may still finish later in the engine).
constexpr std::chrono::seconds kCookieAnswerLimit{5};

template <class T>
T run_and_wait(std::function<void(std::shared_ptr<Pending<T>>)> start, T dropped) {
  // A timeout becomes a failure reading, for example, "the web engine did not answer within 5 s";
  // T must accept that failure value.
  auto answer = run_on_main<T>(std::move(start), std::move(dropped))->wait_for(kCookieAnswerLimit);
  if (answer) return std::move(*answer);
  return fail("the web engine did not answer within " + std::to_string(kCookieAnswerLimit.count()) +
              " s");
}

WebKitCookieManager* cookie_manager(const App& app) {
  return webkit_website_data_manager_get_cookie_manager(
      webkit_web_context_get_website_data_manager(app.web_context()));
}

std::string error_text(const GErrorPtr& error, const char* fallback) {
  // The fallback covers a missing error, and an error without a message.
  return error && error->message ? error->message : fallback;
}

using CookieList = Result<std::vector<SoupCookiePtr>>;

// The store's cookies for the URL as owned copies, answered and freed on the main thread.
void get_cookies(const App& app, const std::string& url, std::function<void(CookieList)> answered) {
  // The callback is moved to the heap because the engine keeps only a raw pointer. The completion
  // callback frees it through unique_ptr.
  auto* held = new std::function<void(CookieList)>(std::move(answered));
  webkit_cookie_manager_get_cookies(
      cookie_manager(app), url.c_str(), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(CookieList)>> answer(
            static_cast<std::function<void(CookieList)>*>(data));
        GError* raw_error = nullptr;
        GListPtr list(webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source),
                                                               result, &raw_error));
        GErrorPtr error(raw_error);
        if (error) return (*answer)(fail(error_text(error, "the cookies could not be read")));
        std::vector<SoupCookiePtr> cookies;
        // Each cookie in the returned list is taken into its own SoupCookiePtr before the list is
        // handed on.
        for (GList* item = list.get(); item; item = item->next)
          cookies.emplace_back(static_cast<SoupCookie*>(item->data));
        (*answer)(std::move(cookies));
      },
      held);
}

// Deletes run one at a time: each completion callback starts the next one. An empty list,
// including one where no cookie matched, finishes with success.
void delete_next(const App& app, std::shared_ptr<std::vector<SoupCookiePtr>> left,
                 std::shared_ptr<Pending<Status>> pending) {
  if (left->empty()) return pending->finish(core::ok());
  SoupCookiePtr cookie = std::move(left->front());
  left->erase(left->begin());
  struct Step {
    App app;
    std::shared_ptr<std::vector<SoupCookiePtr>> left;
    std::shared_ptr<Pending<Status>> pending;
    SoupCookiePtr cookie;
  };
  // The Step keeps the cookie, the remaining list and the answer alive until the engine calls
  // back, since the engine is given only raw pointers.
  auto* step = new Step{app, left, pending, std::move(cookie)};
  webkit_cookie_manager_delete_cookie(
      cookie_manager(app), step->cookie.get(), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Step> step(static_cast<Step*>(data));
        GError* raw_error = nullptr;
        bool deleted = webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source),
                                                                  result, &raw_error);
        GErrorPtr error(raw_error);
        // The first refused delete ends the chain; the cookies still in `left` are not deleted.
        if (!deleted)
          return step->pending->finish(fail(error_text(error, "the cookie was not deleted")));
        delete_next(step->app, step->left, step->pending);
      },
      step);
}

}  // namespace

Result<std::vector<CookieRead>> read_cookies(const App& app, const std::string& url) {
  using Answer = Result<std::vector<CookieRead>>;
  return run_and_wait<Answer>(
      [app, url](std::shared_ptr<Pending<Answer>> pending) {
        get_cookies(app, url, [pending](CookieList cookies) {
          if (!cookies) return pending->finish(core::err(cookies.error()));
          std::vector<CookieRead> read;
          // Only the name and value of each cookie are reported; domain, path and flags are
          // dropped.
          for (const SoupCookiePtr& cookie : cookies.value())
            read.push_back(
                {soup_cookie_get_name(cookie.get()), soup_cookie_get_value(cookie.get())});
          pending->finish(std::move(read));
        });
      },
      fail("the main loop is gone"));
}

Status add_cookie(const App& app, const CookieSpec& spec) {
  return run_and_wait<Status>(
      [app, spec](std::shared_ptr<Pending<Status>> pending) {
        SoupCookiePtr cookie(soup_cookie_new(spec.name.c_str(), spec.value.c_str(),
                                             spec.domain.c_str(), spec.path.c_str(), -1));
        if (auto expires = GDateTimePtr::adopt(g_date_time_new_from_unix_utc(spec.expires_unix_s)))
          soup_cookie_set_expires(cookie.get(), expires.get());
        soup_cookie_set_secure(cookie.get(), spec.secure);
        soup_cookie_set_http_only(cookie.get(), spec.http_only);
        // Every added cookie is SameSite=Lax; CookieSpec has no field to change this.
        soup_cookie_set_same_site_policy(cookie.get(), SOUP_SAME_SITE_POLICY_LAX);
        // A heap copy of the shared answer rides along as callback data and is freed in the
        // callback.
        auto* held = new std::shared_ptr<Pending<Status>>(pending);
        webkit_cookie_manager_add_cookie(
            cookie_manager(app), cookie.get(), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              std::unique_ptr<std::shared_ptr<Pending<Status>>> pending(
                  static_cast<std::shared_ptr<Pending<Status>>*>(data));
              GError* raw_error = nullptr;
              bool stored = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source),
                                                                    result, &raw_error);
              GErrorPtr error(raw_error);
              if (stored) return (*pending)->finish(core::ok());
              (*pending)->finish(fail(error_text(error, "the cookie was not stored")));
            },
            held);
      },
      fail("the main loop is gone"));
}

Status delete_cookies(const App& app, const std::string& url, const std::string& name) {
  return run_and_wait<Status>(
      [app, url, name](std::shared_ptr<Pending<Status>> pending) {
        get_cookies(app, url, [app, name, pending](CookieList cookies) {
          if (!cookies) return pending->finish(core::err(cookies.error()));
          auto named = std::make_shared<std::vector<SoupCookiePtr>>();
          for (SoupCookiePtr& cookie : cookies.value())
            if (name == soup_cookie_get_name(cookie.get())) named->push_back(std::move(cookie));
          delete_next(app, named, pending);
        });
      },
      fail("the main loop is gone"));
}

Result<bool> clear_website_data(const App& app, std::chrono::milliseconds limit) {
  // Unlike the cookie calls, this waits for the caller's limit rather than the fixed 5 seconds.
  auto pending = run_on_main<Status>(
      [app](std::shared_ptr<Pending<Status>> pending) {
        auto* held = new std::shared_ptr<Pending<Status>>(pending);
        webkit_website_data_manager_clear(
            webkit_web_context_get_website_data_manager(app.web_context()), WEBKIT_WEBSITE_DATA_ALL,
            0, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              std::unique_ptr<std::shared_ptr<Pending<Status>>> pending(
                  static_cast<std::shared_ptr<Pending<Status>>*>(data));
              GError* raw_error = nullptr;
              bool cleared = webkit_website_data_manager_clear_finish(
                  WEBKIT_WEBSITE_DATA_MANAGER(source), result, &raw_error);
              GErrorPtr error(raw_error);
              if (cleared) return (*pending)->finish(core::ok());
              (*pending)->finish(fail(error_text(error, "the website data was not cleared")));
            },
            held);
      },
      fail("the main loop is gone"));
  // A late answer still finds the pending answer: the callback holds it too.
  auto answer = pending->wait_for(limit);
  // A timeout is reported as false rather than as an error, an engine error as an error, and
  // completion as true.
  if (!answer) return false;
  if (!*answer) return core::err(std::move(*answer).error());
  return true;
}

void reload_windows_with_prefix(const App& app, const std::string& prefix) {
  // The labels are read on the main thread when the job runs, so windows opened before then are
  // included.
  post_to_main([app, prefix] {
    for (const auto& label : app.window_labels()) {
      if (!label.starts_with(prefix)) continue;
      // Windows that are gone or have no web view are skipped.
      if (auto window = app.window(label); window && window->web_view())
        webkit_web_view_reload(window->web_view());
    }
  });
}

}  // namespace corvella::fw
