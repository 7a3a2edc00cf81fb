/*
 * Command bodies that keep and return the launcher's catalogue. catalog_keep parses the answer,
 * checks the caller, merges the answer into the cache under the catalogue lock and writes the
 * cache file while still holding that lock. catalog_cached returns the stored body, or null when
 * none is kept.
 */
#include "apps/catalog_commands.h"

#include "apps/catalog_cache.h"
#include "base/state_files.h"
#include "base/unix_time.h"
#include "host/app_host_state.h"

namespace corvella::apphost {

CommandAnswer catalog_keep(CommandCall& call) {
  CORVELLA_TRY(raw, call.args.value("answer"));
  auto answer = core::read_catalog_answer(raw);
  // A parse failure is reported against the "answer" argument, before the caller is checked.
  if (!answer) return core::err(call.args.error("answer", answer.error()));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  auto& state = app_host_state(call.app);
  auto held = state.catalog.lock();
  // A lock that cannot be taken is refused as a "lock" failure.
  if (!held) return refuse(HostError::failed("lock"));
  core::CatalogCache& cache = held.value().get();
  auto outcome = core::apply_catalog_answer(cache, answer.value(), state.config.apps_domain,
                                            core::unix_time_ms());
  if (!outcome) return refuse(HostError::failed(core::describe_catalog_error(outcome.error())));
  // The file is written under the lock, so two keeps never interleave their writes.
  if (state.catalog_cache_path) {
    const std::string text = core::catalog_cache_file_text(cache);
    // The write runs only when a cache path is configured. A write error is turned into an answer
    // by refuse_io.
    CORVELLA_TRY_STATUS_OR(core::write_state_file(*state.catalog_cache_path, text), refuse_io);
  }
  AnswerValue result;
  result["changed"] = outcome.value().changed;
  result["dropped"] = outcome.value().dropped;
  return result;
}

CommandAnswer catalog_cached(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  auto held = app_host_state(call.app).catalog.lock();
  if (!held) return refuse(HostError::failed("lock"));
  const auto& body = held.value().get().body;
  // With no stored body, the answer is null.
  return body ? AnswerValue(*body) : AnswerValue();
}

}  // namespace corvella::apphost
