/*
 * Hands out usage records from the taken file. usage_records first folds in any leftover part
 * file, then renames the usage log to the part file and folds that too, so the answer includes the
 * lines written so far. usage_done rewrites the taken file without the confirmed ids, and
 * usage_clear deletes all three files. Each holds usage_files_turn while it works on the files.
 */
#include "records/usage_commands.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "base/record_files.h"
#include "base/unix_time.h"
#include "records/crash_commands.h"
#include "records/usage_log.h"
#include "records/usage_records.h"

namespace corvella::apphost {
namespace {

namespace fs = std::filesystem;

// The commands move and rewrite the usage files; one at a time.
std::mutex& usage_files_turn() {
  // A function-local static is built once, on first use, and its initialisation is thread-safe.
  static std::mutex turn;
  return turn;
}

std::vector<core::UsageRecord> read_taken(const fs::path& data_dir, std::uint64_t now) {
  return core::read_usage_records(core::read_text_or_empty(data_dir / core::kUsageTakenFile), now);
}

}  // namespace

CommandAnswer usage_records(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  AnswerValue items = AnswerValue::array();
  const auto data_dir = call.app.paths().app_data_dir();
  if (!data_dir) return items;
  const std::uint64_t now = core::unix_time_ms();
  std::vector<core::UsageRecord> taken;
  {
    std::lock_guard turn(usage_files_turn());
    taken = read_taken(*data_dir, now);
    // A part file left by an interrupted call is folded first; its ids keep it from being
    // counted twice.
    CORVELLA_TRY_STATUS_OR(core::fold_usage_part(*data_dir, taken, now), refuse_io);
    // When the rename fails, as when no log exists yet, nothing more is folded and the records
    // gathered so far are answered.
    if (std::rename((*data_dir / core::kUsageLogFile).c_str(),
                    (*data_dir / core::kUsagePartFile).c_str()) == 0)
      CORVELLA_TRY_STATUS_OR(core::fold_usage_part(*data_dir, taken, now), refuse_io);
  }
  auto& state = app_host_state(call.app);
  for (auto& record : taken) {
    // As with crash records, an app that may not be reported is cleared from the record, and the
    // record itself stays.
    if (record.app && !is_reported_app(state, *record.app)) record.app.reset();
    items.push_back(core::usage_record_object(record));
  }
  return items;
}

CommandAnswer usage_done(CommandCall& call) {
  // The ids argument is parsed before the caller check. Ids that match no taken record are
  // ignored.
  CORVELLA_TRY(ids, call.args.texts("ids"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  const auto data_dir = call.app.paths().app_data_dir();
  if (!data_dir) return AnswerValue();
  std::lock_guard turn(usage_files_turn());
  auto taken = read_taken(*data_dir, core::unix_time_ms());
  std::erase_if(taken, [&](const core::UsageRecord& record) {
    return std::find(ids.begin(), ids.end(), record.id) != ids.end();
  });
  CORVELLA_TRY_STATUS_OR(core::write_taken_records(*data_dir, taken), refuse_io);
  return AnswerValue();
}

CommandAnswer usage_clear(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  if (const auto data_dir = call.app.paths().app_data_dir()) {
    std::lock_guard turn(usage_files_turn());
    // Removal results are ignored, so the answer is null even when a file could not be removed.
    for (const char* name : {core::kUsageLogFile, core::kUsagePartFile, core::kUsageTakenFile})
      (void)core::remove_if_present(*data_dir / name);
  }
  return AnswerValue();
}

}  // namespace corvella::apphost
