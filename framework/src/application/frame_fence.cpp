#include "application/frame_fence.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/encoding.h"
#include "base/gobject_ptr.h"
#include "windows/main_frame_fence.h"
#include "windows/private_rules_folder.h"

namespace corvella::fw {
namespace {

// The engine's error for a load its content rules blocked; its policy errors name no constant
// for it.
constexpr int kBlockedByContentRules = 104;
constexpr const char* kStoreFolder = "frame-rules";

using FilterPtr = GRefPtr<WebKitUserContentFilter,
                          RefCounting<WebKitUserContentFilter, webkit_user_content_filter_ref,
                                      webkit_user_content_filter_unref>>;

struct Waiting {
  GObjectPtr<WebKitUserContentManager> content;
  std::function<void(bool)> ready;
};

// One rule list: compiled, or being compiled with the web views that wait for it.
struct FenceList {
  FilterPtr filter;
  bool failed = false;
  std::vector<Waiting> waiting;
};

// Main thread only; lives as long as the process.
struct FenceLists {
  GObjectPtr<WebKitUserContentFilterStore> store;
  std::map<std::string, FenceList> lists;
  // Made when the cache folder cannot hold the rules; removed at the end of a normal run, or by
  // a later start when this one is killed.
  std::optional<core::PrivateRulesFolder> private_folder;
};

FenceLists& fence_lists() {
  static auto* lists = new FenceLists();
  return *lists;
}

// Where a private rules folder may go, in order: the user's runtime folder, else the temporary
// folder.
std::vector<std::filesystem::path> private_rules_bases() {
  std::vector<std::filesystem::path> bases;
  for (const char* base : {g_getenv("XDG_RUNTIME_DIR"), g_get_tmp_dir()}) {
    if (base && base[0] == '/') bases.emplace_back(base);
  }
  return bases;
}

std::optional<std::string> private_rules_folder(App& app) {
  auto& folder = fence_lists().private_folder;
  for (const auto& base : private_rules_bases()) {
    if (!folder) folder = core::PrivateRulesFolder::create(base, app.context().identifier);
  }
  if (!folder) return std::nullopt;
  return folder->path().string();
}

std::optional<std::string> cache_rules_folder(App& app) {
  auto cache = app.paths().app_cache_dir();
  if (!cache) return std::nullopt;
  std::string folder = (*cache / kStoreFolder).string();
  if (g_mkdir_with_parents(folder.c_str(), S_IRWXU) != 0) return std::nullopt;
  return folder;
}

// Without a folder for the rules no window could be fenced, and a window without its fence
// refuses every step outside its origins; so a cache folder that fails gives way to a private one.
std::optional<std::string> rules_folder(App& app) {
  if (auto folder = cache_rules_folder(app)) return folder;
  return private_rules_folder(app);
}

WebKitUserContentFilterStore* filter_store(App& app) {
  FenceLists& lists = fence_lists();
  if (lists.store) return lists.store.get();
  auto folder = rules_folder(app);
  if (!folder) return nullptr;
  lists.store = GObjectPtr<WebKitUserContentFilterStore>::adopt(
      webkit_user_content_filter_store_new(folder->c_str()));
  return lists.store.get();
}

void finish(FenceList& list) {
  auto waiting = std::move(list.waiting);
  list.waiting.clear();
  for (auto& each : waiting) {
    if (list.filter) webkit_user_content_manager_add_filter(each.content.get(), list.filter.get());
    each.ready(static_cast<bool>(list.filter));
  }
}

struct Compiling {
  std::string rules;
};

void on_compiled(GObject* store, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Compiling> compiling(static_cast<Compiling*>(data));
  GError* raw_error = nullptr;
  auto filter = FilterPtr::adopt(webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &raw_error));
  GErrorPtr error(raw_error);
  FenceList& list = fence_lists().lists[compiling->rules];
  if (!filter) {
    std::fprintf(stderr, "could not fence a window's main frame: %s\n",
                 error ? error->message : "the rules did not compile");
    list.failed = true;
  }
  list.filter = std::move(filter);
  finish(list);
}

}  // namespace

void fence_main_frame(App& app, WebKitUserContentManager* content,
                      const std::vector<std::string>& origins, std::function<void(bool)> ready) {
  std::string rules = core::main_frame_fence_rules(origins);
  FenceList& list = fence_lists().lists[rules];
  if (list.filter || list.failed) {
    if (list.filter) webkit_user_content_manager_add_filter(content, list.filter.get());
    ready(static_cast<bool>(list.filter));
    return;
  }
  const bool compiling = !list.waiting.empty();
  list.waiting.push_back({GObjectPtr<WebKitUserContentManager>::retain(content), std::move(ready)});
  if (compiling) return;
  WebKitUserContentFilterStore* store = filter_store(app);
  if (!store) {
    std::fprintf(stderr, "could not fence a window's main frame: no folder for its rules\n");
    list.failed = true;
    finish(list);
    return;
  }
  auto bytes = GBytesPtr::adopt(g_bytes_new(rules.data(), rules.size()));
  const std::string identifier = "main-frame-" + core::record_id(std::string_view(rules));
  webkit_user_content_filter_store_save(store, identifier.c_str(), bytes.get(), nullptr,
                                        on_compiled, new Compiling{std::move(rules)});
}

void sweep_ended_fence_rules(App& app) {
  app.runtime().spawn_blocking(
      [bases = private_rules_bases(), identifier = app.context().identifier] {
        for (const auto& base : bases) (void)core::sweep_private_rules_folders(base, identifier);
      });
}

void remove_private_fence_rules() {
  auto& folder = fence_lists().private_folder;
  if (folder) std::move(*folder).remove();
  folder.reset();
}

bool stopped_by_fence(const GError* error) {
  return error && error->domain == WEBKIT_POLICY_ERROR && error->code == kBlockedByContentRules;
}

}  // namespace corvella::fw
