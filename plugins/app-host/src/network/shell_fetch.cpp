// The launcher's requests to the maker's services go out through libcurl, one easy handle per
// request on the worker thread that runs the command. An easy handle gives exact control of what
// this path must guarantee: redirects are never followed, one total time limit covers the whole
// exchange, the answer body is capped while it is read (the transfer stops as soon as it passes
// the cap), headers go out exactly as the launcher wrote them, and proxies and TLS come from the
// environment and the system by default. Nothing is shared between requests: no cookie engine,
// no cache, no connection reuse.
#include "network/shell_fetch.h"

#include <curl/curl.h>

#include <array>
#include <memory>
#include <mutex>

#include "base/text_rules.h"
#include "network/shell_fetch_transport.h"
#include "shell/host_config_types.h"
#include "url/url.h"

namespace corvella::apphost {
namespace {

using core::err;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// curl_global_init is not safe to race, so the first request does it for the whole process.
CURLcode init_curl_once() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return code;
}

// Requests share TLS sessions, connections and name lookups, never cookies: a new TLS handshake
// with the whole system trust store loaded again costs far more than the request itself. Each
// request still has its own handle, limits and headers.
class TransportShare {
 public:
  TransportShare() : share_(curl_share_init()) {
    if (!share_) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &TransportShare::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &TransportShare::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  TransportShare(const TransportShare&) = delete;
  TransportShare& operator=(const TransportShare&) = delete;
  // Lives until the process ends: handles may still be in use on worker threads at exit.
  ~TransportShare() = default;

  CURLSH* get() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<TransportShare*>(self)->mutexes_[data % kLocks].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<TransportShare*>(self)->mutexes_[data % kLocks].unlock();
  }

  static constexpr int kLocks = CURL_LOCK_DATA_LAST;
  CURLSH* share_;
  std::array<std::mutex, kLocks> mutexes_;
};

CURLSH* transport_share() {
  static auto* share = new TransportShare();
  return share->get();
}

HostError client_error(CURLcode code, const char* error_buffer) {
  if (error_buffer != nullptr && error_buffer[0] != '\0') return HostError::failed(error_buffer);
  return HostError::failed(curl_easy_strerror(code));
}

bool append_line(HeaderList& list, const std::string& line) {
  curl_slist* head = curl_slist_append(list.get(), line.c_str());
  if (head == nullptr) return false;  // the old list is left as it was
  if (!list) list.reset(head);
  return true;
}

bool is_blank(std::string_view value) {
  return value.find_first_not_of(" \t") == std::string_view::npos;
}

// The request's header lines in the launcher's order, with the withheld names left out. Lines
// are checked here because libcurl sends custom lines as given: a CR or LF in a value would
// start a header or a request of the launcher's making.
core::Result<HeaderList, std::string> header_lines(const FetchRequest& request) {
  HeaderList list;
  bool has_content_type = false;
  bool has_expect = false;
  for (const auto& [name, value] : request.headers) {
    if (core::is_withheld_request_header(name)) continue;
    if (!core::is_header_name(name)) return err(std::string("invalid header name"));
    if (!core::is_header_value(value)) return err(std::string("invalid header value"));
    const std::string lower = core::ascii_lower(name);
    has_content_type = has_content_type || lower == "content-type";
    has_expect = has_expect || lower == "expect";
    // "Name:" with nothing after it tells libcurl to drop its own header of that name; "Name;"
    // is its way of sending the field with an empty value.
    const std::string line = is_blank(value) ? name + ";" : name + ": " + value;
    if (!append_line(list, line)) return err(std::string("out of memory"));
  }
  // libcurl would otherwise stall a large body behind "Expect: 100-continue" and label every
  // body as a form; the launcher asked for neither.
  if (!has_expect && !append_line(list, "Expect:")) return err(std::string("out of memory"));
  if (request.body.has_value() && !has_content_type && !append_line(list, "Content-Type:")) {
    return err(std::string("out of memory"));
  }
  return list;
}

struct BodySink {
  std::string bytes;
  bool too_large = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t length = size * count;
  if (length > core::kFetchAnswerMaxBytes - sink->bytes.size()) {
    sink->too_large = true;
    return 0;  // anything but `length` ends the transfer
  }
  sink->bytes.append(data, length);
  return length;
}

// Applies options in order and remembers the first one libcurl refuses.
class Options {
 public:
  explicit Options(CURL* handle) : handle_(handle) {}
  template <class T>
  Options& set(CURLoption option, T value) {
    if (code_ == CURLE_OK) code_ = curl_easy_setopt(handle_, option, value);
    return *this;
  }
  CURLcode code() const { return code_; }

 private:
  CURL* handle_;
  CURLcode code_ = CURLE_OK;
};

std::vector<std::pair<std::string, std::string>> answer_headers(CURL* handle) {
  std::vector<std::pair<std::string, std::string>> headers;
  // Headers of the last request only, without 1xx answers, proxy CONNECT answers or trailers.
  curl_header* header = nullptr;
  while ((header = curl_easy_nextheader(handle, CURLH_HEADER, -1, header)) != nullptr) {
    const std::string_view value = header->value != nullptr ? header->value : "";
    if (!core::is_passed_answer_header_value(value)) continue;
    headers.emplace_back(core::ascii_lower(header->name), std::string(value));
  }
  return headers;
}

}  // namespace

core::Result<FetchRequest, std::string> read_fetch_request(const nlohmann::json& value) {
  if (!value.is_object()) return err(std::string("expected an object"));
  const auto text = [&](const char* key) -> core::Result<std::string, std::string> {
    const auto found = value.find(key);
    if (found == value.end()) return err(std::string(key) + ": missing field");
    if (!found->is_string()) return err(std::string(key) + ": expected a string");
    return found->get<std::string>();
  };

  FetchRequest request;
  auto url = text("url");
  if (!url) return err(std::move(url).error());
  request.url = std::move(url).value();
  auto method = text("method");
  if (!method) return err(std::move(method).error());
  request.method = std::move(method).value();

  const auto headers = value.find("headers");
  if (headers == value.end()) return err(std::string("headers: missing field"));
  const std::string pairs_expected = "headers: expected an array of [name, value] string pairs";
  if (!headers->is_array()) return err(pairs_expected);
  for (const auto& pair : *headers) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return err(pairs_expected);
    }
    request.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }

  const auto body = value.find("body");
  if (body != value.end() && !body->is_null()) {
    if (!body->is_string()) return err(std::string("body: expected a string or null"));
    request.body = body->get<std::string>();
  }
  return request;
}

std::string fetch_user_agent(std::string_view version_text) {
  return "Corvella/" + std::string(version_text) + " (" +
         std::string(core::shell_platform_word(core::ShellPlatform::kLinux)) + ")";
}

core::Result<FetchAnswer, HostError> send_fetch(const core::Url& url, const FetchRequest& request,
                                                unsigned timeout_s, const std::string& user_agent) {
  if (const CURLcode code = init_curl_once(); code != CURLE_OK) {
    return err(client_error(code, nullptr));
  }
  EasyHandle handle(curl_easy_init());
  if (!handle) return err(HostError::failed("could not create the HTTP client"));

  auto headers = header_lines(request);
  if (!headers) return err(HostError::failed(std::move(headers).error()));

  // The serialised URL, not the launcher's text: libcurl reads some texts differently (a "\"
  // before "@" is one), and the host that was checked must be the host that is contacted.
  const std::string href = url.href();
  std::array<char, CURL_ERROR_SIZE> error_buffer{};
  BodySink sink;

  Options options(handle.get());
  options.set(CURLOPT_ERRORBUFFER, error_buffer.data())
      .set(CURLOPT_URL, href.c_str())
      .set(CURLOPT_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_PATH_AS_IS, 1L)
      .set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_FOLLOWLOCATION, 0L)
      .set(CURLOPT_TIMEOUT, static_cast<long>(timeout_s))
      .set(CURLOPT_USERAGENT, user_agent.c_str())
      .set(CURLOPT_CUSTOMREQUEST, request.method.c_str())
      .set(CURLOPT_HTTPHEADER, headers.value().get())
      .set(CURLOPT_WRITEFUNCTION, &write_body)
      .set(CURLOPT_WRITEDATA, &sink);
  if (CURLSH* share = transport_share()) options.set(CURLOPT_SHARE, share);
  // A HEAD answer announces a body it does not carry; without this libcurl would wait for it.
  // libcurl then sends no request body either, which only a HEAD with a body (meaningless in
  // HTTP) could notice.
  if (request.method == "HEAD") options.set(CURLOPT_NOBODY, 1L);
  if (request.body.has_value()) {
    options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()))
        .set(CURLOPT_POSTFIELDS, request.body->data());
  }
  if (options.code() != CURLE_OK) return err(client_error(options.code(), error_buffer.data()));

  const CURLcode sent = curl_easy_perform(handle.get());
  if (sink.too_large) return err(HostError::failed(std::string(kResponseTooLarge)));
  if (sent != CURLE_OK) return err(client_error(sent, error_buffer.data()));

  long status = 0;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  FetchAnswer answer;
  answer.status = static_cast<std::uint16_t>(status);
  answer.headers = answer_headers(handle.get());
  answer.body = core::decode_utf8_with_replacement(sink.bytes);
  return answer;
}

nlohmann::ordered_json fetch_answer_value(const FetchAnswer& answer) {
  nlohmann::ordered_json headers = nlohmann::ordered_json::array();
  for (const auto& [name, value] : answer.headers)
    headers.push_back(nlohmann::ordered_json::array({name, value}));
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["status"] = answer.status;
  value["headers"] = std::move(headers);
  value["body"] = answer.body;
  return value;
}

core::Result<nlohmann::ordered_json, HostError> shell_fetch(const FetchRequest& request,
                                                            const core::TrustedOrigins& origins,
                                                            const std::string& version_text) {
  const HostError refused{HostError::Kind::Refused, {}};
  const auto url = core::parse_url(request.url);
  if (!url || !core::is_trusted_origin(*url, origins)) return err(refused);
  if (!core::is_http_method(request.method)) return err(refused);

  auto answer = send_fetch(*url, request, core::fetch_timeout_for(*url, request.body),
                           fetch_user_agent(version_text));
  if (!answer) return err(std::move(answer).error());
  return fetch_answer_value(answer.value());
}

}  // namespace corvella::apphost
