#include "records/crash_capture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <memory>
#include <system_error>

#include "base/panic.h"
#include "base/record_files.h"
#include "base/signal_stack.h"
#include "base/unix_time.h"

namespace corvella::apphost {
namespace {

struct HandledSignal {
  int number;
  const char* name;
};

constexpr std::array<HandledSignal, 5> kHandledSignals = {{
    {SIGSEGV, "SIGSEGV"},
    {SIGABRT, "SIGABRT"},
    {SIGBUS, "SIGBUS"},
    {SIGILL, "SIGILL"},
    {SIGFPE, "SIGFPE"},
}};

// Everything the handler needs, complete before the handler is installed and never freed, so
// the handler reads it without locks or allocation.
struct FatalSignalState {
  struct Entry {
    int number = 0;
    std::string prefix;
    struct sigaction previous {};
  };
  std::string path;  // holds no NUL byte, so c_str() is the whole path
  std::array<Entry, kHandledSignals.size()> entries;
};

std::atomic<const FatalSignalState*> fatal_signal_state{nullptr};

// Decimal digits of the seconds, then "000}" and a line feed; answers the length.
std::size_t format_time_tail(std::time_t seconds, char (&out)[32]) {
  std::uint64_t value = seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
  char digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && count < sizeof digits);
  std::size_t length = 0;
  while (count > 0) out[length++] = digits[--count];
  for (char c : {'0', '0', '0', '}', '\n'}) out[length++] = c;
  return length;
}

// Async-signal-safe: open, fstat, pread, time, writev, close, sigaction and raise only.
void on_fatal_signal(int number, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  const FatalSignalState* state = fatal_signal_state.load(std::memory_order_acquire);
  if (state == nullptr) return;
  const FatalSignalState::Entry* entry = nullptr;
  for (const auto& candidate : state->entries)
    if (candidate.number == number) entry = &candidate;
  if (entry == nullptr) return;

  const int fd = ::open(state->path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    char tail[32];
    const std::size_t tail_length = format_time_tail(::time(nullptr), tail);
    char line_feed = '\n';
    // A line torn by an earlier killed writer must not swallow this one.
    const bool torn = !core::ends_at_line_boundary(fd);
    iovec parts[3] = {{&line_feed, 1},
                      {const_cast<char*>(entry->prefix.data()), entry->prefix.size()},
                      {tail, tail_length}};
    (void)!::writev(fd, torn ? parts : parts + 1, torn ? 3 : 2);
    ::close(fd);
  }
  ::sigaction(number, &entry->previous, nullptr);
  // A fault repeats by itself once the handler returns, now under the previous action, with
  // its own signal information. A signal that was sent (kill, raise, abort) would not come
  // again, so it is raised once more; it stays blocked until the handler returns.
  if (info == nullptr || info->si_code <= 0) ::raise(number);
  errno = saved_errno;
}

void install_fatal_signal_handler(const core::CrashLogSettings& settings) {
  auto state = std::make_unique<FatalSignalState>();
  state->path = settings.path.string();
  if (state->path.find('\0') != std::string::npos) return;
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    auto& entry = state->entries[i];
    entry.number = kHandledSignals[i].number;
    entry.prefix = core::native_crash_prefix(kHandledSignals[i].name, settings.version);
    ::sigaction(entry.number, nullptr, &entry.previous);
  }
  const FatalSignalState* expected = nullptr;
  if (!fatal_signal_state.compare_exchange_strong(expected, state.get(), std::memory_order_acq_rel))
    return;
  const FatalSignalState* installed = state.release();
  for (const auto& entry : installed->entries) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    (void)::sigaction(entry.number, &action, nullptr);
  }
}

void install_panic_hook() {
  auto previous = std::make_shared<core::PanicHook>();
  *previous = core::take_panic_hook([previous](const core::PanicInfo& info) {
    on_panic(info);
    if (*previous) (*previous)(info);
  });
  core::route_terminate_to_panic();
}

}  // namespace

void install_crash_capture(const std::filesystem::path& data_dir,
                           const core::ShellVersion& version) {
  auto os = core::read_os_version();
  std::error_code ignored;
  std::filesystem::create_directories(data_dir, ignored);
  core::set_crash_log_settings(
      {data_dir / core::kCrashLogFile, core::format_shell_version(version), std::move(os)});
  install_panic_hook();
  // Without it a thread whose stack ran out could not run the handler, and the crash would go
  // unrecorded.
  core::ensure_alternate_signal_stack();
  if (const core::CrashLogSettings* settings = core::crash_log_settings())
    install_fatal_signal_handler(*settings);
}

void on_panic(const core::PanicInfo& info) {
  core::append_crash_record(
      core::panic_crash_record(core::unix_time_ms(), info.location, info.backtrace));
}

std::optional<core::CrashRecord> web_process_crash_record(WebKitWebProcessTerminationReason reason,
                                                          const std::string& label,
                                                          std::optional<bool> foreground,
                                                          std::uint64_t at) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return std::nullopt;
  core::CrashRecord record = core::new_crash_record("web_process", at);
  record.process = "web";
  record.app = core::usage_app_of_label(label);
  record.foreground = foreground;
  return record;
}

void record_web_process_end(const fw::App& app, const std::string& label,
                            WebKitWebProcessTerminationReason reason) {
  std::optional<bool> foreground;
  if (auto window = app.window(label); window && window->gtk_window())
    foreground = gtk_window_is_active(window->gtk_window()) != FALSE;
  if (auto record = web_process_crash_record(reason, label, foreground, core::unix_time_ms()))
    core::append_crash_record(std::move(*record));
}

}  // namespace corvella::apphost
