// libcurl behind the shell's one HTTP client. The multi interface lets a single thread keep every
// transfer moving, which is also the only way libcurl lets transfers reuse connections safely:
// a connection cache shared between threads is not supported.
#include "network/http_client.h"
#include "base/ascii.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/named_thread.h"
#include "base/panic.h"
#include "network/curl_library.h"

namespace corvella::fw {
namespace {

using core::err;

// Only the client's thread calls into libcurl, and only once the library has been opened.
const CurlLibrary& curl() { return curl_library().value(); }

struct EasyDeleter {
  void operator()(CURL* handle) const { curl().easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

struct Transfer {
  HttpRequest request;
  std::function<void(HttpResult)> done;
  EasyHandle easy;
  HeaderList header_lines;
  std::array<char, CURL_ERROR_SIZE> error_text{};
  std::string body;
  bool too_large = false;
};

constexpr std::string_view kTooLargeText = "response too large";

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (length > transfer->request.max_body_bytes - transfer->body.size()) {
    transfer->too_large = true;
    return 0;  // anything but `length` ends the transfer
  }
  transfer->body.append(data, length);
  return length;
}

bool breaks_a_line(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool is_blank(std::string_view value) {
  return value.find_first_not_of(" \t") == std::string_view::npos;
}

bool append_line(HeaderList& list, const std::string& line) {
  curl_slist* head = curl().slist_append(list.get(), line.c_str());
  if (head == nullptr) return false;  // the old list is left as it was
  if (!list) list.reset(head);
  return true;
}

// libcurl sends custom lines as given, so a line break in a name or value would start a header
// or a request of the caller's making. "Name;" is libcurl's way of sending an empty field; "Name:"
// with nothing after it drops libcurl's own field of that name.
core::Result<HeaderList, HttpError> header_lines(const HttpRequest& request) {
  const HttpError refused{HttpFailure::kBadRequest, "invalid header"};
  HeaderList list;
  bool has_content_type = false;
  bool has_expect = false;
  for (const auto& [name, value] : request.headers) {
    if (name.empty() || breaks_a_line(name) || name.find(':') != std::string::npos ||
        breaks_a_line(value)) {
      return err(refused);
    }
    const std::string lower = core::ascii_lower(name);
    has_content_type = has_content_type || lower == "content-type";
    has_expect = has_expect || lower == "expect";
    if (!append_line(list, is_blank(value) ? name + ";" : name + ": " + value)) {
      return err(HttpError{HttpFailure::kTransport, "out of memory"});
    }
  }
  // libcurl would otherwise stall a large body behind "Expect: 100-continue" and label every
  // body as a form; callers asked for neither.
  bool added = has_expect || append_line(list, "Expect:");
  if (request.body.has_value() && !has_content_type)
    added = added && append_line(list, "Content-Type:");
  if (!added) return err(HttpError{HttpFailure::kTransport, "out of memory"});
  return list;
}

// Applies options in order and remembers the first one libcurl refuses.
class Options {
 public:
  explicit Options(CURL* handle) : handle_(handle) {}
  template <class T>
  Options& set(CURLoption option, T value) {
    if (code_ == CURLE_OK) code_ = curl().easy_setopt(handle_, option, value);
    return *this;
  }
  CURLcode code() const { return code_; }

 private:
  CURL* handle_;
  CURLcode code_ = CURLE_OK;
};

HttpError transport_error(CURLcode code, const Transfer& transfer) {
  long status = 0;
  if (transfer.easy) curl().easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return {HttpFailure::kTooLarge, std::string(kTooLargeText), status != 0, status};
  }
  const HttpFailure kind =
      code == CURLE_OPERATION_TIMEDOUT ? HttpFailure::kTimeout : HttpFailure::kTransport;
  const char* words =
      transfer.error_text[0] != '\0' ? transfer.error_text.data() : curl().easy_strerror(code);
  return {kind, words, status != 0, status};
}

std::vector<std::pair<std::string, std::string>> answer_headers(CURL* handle) {
  std::vector<std::pair<std::string, std::string>> headers;
  // Fields of the last request only, without 1xx answers, proxy CONNECT answers or trailers.
  curl_header* header = nullptr;
  while ((header = curl().easy_nextheader(handle, CURLH_HEADER, -1, header)) != nullptr) {
    headers.emplace_back(core::ascii_lower(header->name),
                         header->value != nullptr ? header->value : "");
  }
  return headers;
}

core::Status<HttpError> prepare(Transfer& transfer, CURLSH* share) {
  transfer.easy.reset(curl().easy_init());
  if (!transfer.easy) return err(HttpError{HttpFailure::kTransport, "could not make a request"});
  CORVELLA_TRY(lines, header_lines(transfer.request));
  transfer.header_lines = std::move(lines);

  const HttpRequest& request = transfer.request;
  Options options(transfer.easy.get());
  options.set(CURLOPT_ERRORBUFFER, transfer.error_text.data())
      .set(CURLOPT_URL, request.url.c_str())
      .set(CURLOPT_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_PATH_AS_IS, 1L)
      .set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_FOLLOWLOCATION, 0L)
      .set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count()))
      .set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes))
      .set(CURLOPT_CUSTOMREQUEST, request.method.c_str())
      .set(CURLOPT_HTTPHEADER, transfer.header_lines.get())
      .set(CURLOPT_WRITEFUNCTION, &write_body)
      .set(CURLOPT_WRITEDATA, &transfer)
      .set(CURLOPT_SHARE, share);
  if (!request.user_agent.empty()) options.set(CURLOPT_USERAGENT, request.user_agent.c_str());
  // A HEAD answer announces a body it does not carry; without this libcurl would wait for it.
  if (request.method == "HEAD") options.set(CURLOPT_NOBODY, 1L);
  if (request.body.has_value()) {
    options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()))
        .set(CURLOPT_POSTFIELDS, request.body->data());
  }
  if (options.code() != CURLE_OK) return err(transport_error(options.code(), transfer));
  return core::ok();
}

class Driver {
 public:
  static Driver& shared() {
    // Never destroyed: transfers may still finish while the process exits.
    static auto* driver = new Driver();
    return *driver;
  }

  void submit(std::unique_ptr<Transfer> transfer) {
    std::lock_guard lock(mutex_);
    incoming_.push_back(std::move(transfer));
    // Before the thread has set libcurl up, it looks at the queue right after.
    if (multi_) curl().multi_wakeup(multi_);
    arrived_.notify_one();
  }

 private:
  Driver() {
    // Without its thread no request would ever be answered.
    if (auto started = spawn_named_thread("http", [this] { run(); }); !started) {
      core::panic(started.error());
    }
  }

  void run() {
    if (const auto& library = curl_library(); !library) {
      refuse_forever("the HTTP library could not be loaded: " + library.error().message);
    }
    curl().global_init(CURL_GLOBAL_DEFAULT);
    // Only this thread touches the share, so it needs no locks.
    share_ = curl().share_init();
    curl().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    CURLM* multi = curl().multi_init();
    {
      std::lock_guard lock(mutex_);
      multi_ = multi;
    }
    for (;;) {
      for (auto& transfer : take_incoming()) start(std::move(transfer));
      int running = 0;
      curl().multi_perform(multi, &running);
      finish_done_transfers();
      curl().multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }

  std::deque<std::unique_ptr<Transfer>> take_incoming() {
    std::deque<std::unique_ptr<Transfer>> fresh;
    std::lock_guard lock(mutex_);
    fresh.swap(incoming_);
    return fresh;
  }

  [[noreturn]] void refuse_forever(const std::string& reason) {
    for (;;) {
      std::deque<std::unique_ptr<Transfer>> fresh;
      {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [this] { return !incoming_.empty(); });
        fresh.swap(incoming_);
      }
      for (auto& transfer : fresh) transfer->done(err(HttpError{HttpFailure::kTransport, reason}));
    }
  }

  void start(std::unique_ptr<Transfer> transfer) {
    if (auto prepared = prepare(*transfer, share_); !prepared) {
      transfer->done(err(std::move(prepared).error()));
      return;
    }
    if (curl().multi_add_handle(multi_, transfer->easy.get()) != CURLM_OK) {
      transfer->done(err(HttpError{HttpFailure::kTransport, "could not start the request"}));
      return;
    }
    CURL* key = transfer->easy.get();
    active_.emplace(key, std::move(transfer));
  }

  void finish_done_transfers() {
    int left = 0;
    while (CURLMsg* message = curl().multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      // The message does not outlive the removal of its handle.
      CURL* easy = message->easy_handle;
      const CURLcode code = message->data.result;
      const auto found = active_.find(easy);
      if (found == active_.end()) continue;
      std::unique_ptr<Transfer> transfer = std::move(found->second);
      active_.erase(found);
      curl().multi_remove_handle(multi_, easy);
      finish(*transfer, code);
    }
  }

  static void finish(Transfer& transfer, CURLcode code) {
    if (code != CURLE_OK || transfer.too_large) {
      transfer.done(err(transport_error(code, transfer)));
      return;
    }
    HttpAnswer answer;
    curl().easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    answer.headers = answer_headers(transfer.easy.get());
    answer.body = std::move(transfer.body);
    transfer.done(std::move(answer));
  }

  std::mutex mutex_;
  std::condition_variable arrived_;  // only while libcurl cannot be used
  std::deque<std::unique_ptr<Transfer>> incoming_;
  CURLM* multi_ = nullptr;  // set once by the client's thread, under the mutex
  CURLSH* share_ = nullptr;
  std::map<CURL*, std::unique_ptr<Transfer>> active_;  // only the client's thread
};

}  // namespace

void http_send(HttpRequest request, std::function<void(HttpResult)> done) {
  auto transfer = std::make_unique<Transfer>();
  transfer->request = std::move(request);
  transfer->done = std::move(done);
  Driver::shared().submit(std::move(transfer));
}

HttpResult http_send_and_wait(HttpRequest request) {
  std::promise<HttpResult> answered;
  std::future<HttpResult> answer = answered.get_future();
  http_send(std::move(request),
            [&answered](HttpResult result) { answered.set_value(std::move(result)); });
  return answer.get();
}

std::optional<std::string> answer_header(const HttpAnswer& answer, std::string_view name) {
  for (const auto& [field, value] : answer.headers) {
    if (field == name) return value;
  }
  return std::nullopt;
}

long answer_status(const HttpResult& result) {
  return result ? result->status : result.error().status;
}

}  // namespace corvella::fw
