// The launcher's requests to the maker's services go out through the shell's HTTP client: redirects
// are never followed, one total time limit covers the whole exchange, the answer body is capped
// while it is read, headers go out exactly as the launcher wrote them, and proxies and TLS come
// from the environment and the system. Nothing but connections, name lookups and TLS sessions is
// shared between requests: no cookie engine, no cache.
#include "network/shell_fetch.h"

#include <chrono>

#include "base/text_rules.h"
#include "network/http_client.h"
#include "network/shell_fetch_transport.h"
#include "shell/host_config_types.h"
#include "url/url.h"

namespace corvella::apphost {
namespace {

using core::err;

// The request's header fields in the launcher's order, with the withheld names left out. Names
// and values are checked here so that a bad one fails before anything is sent.
core::Result<std::vector<std::pair<std::string, std::string>>, std::string> checked_headers(
    const FetchRequest& request) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& [name, value] : request.headers) {
    if (core::is_withheld_request_header(name)) continue;
    if (!core::is_header_name(name)) return err(std::string("invalid header name"));
    if (!core::is_header_value(value)) return err(std::string("invalid header value"));
    headers.emplace_back(name, value);
  }
  return headers;
}

std::vector<std::pair<std::string, std::string>> passed_headers(
    std::vector<std::pair<std::string, std::string>> headers) {
  std::erase_if(headers, [](const auto& field) {
    return !core::is_passed_answer_header_value(field.second);
  });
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
  CORVELLA_TRY(url, text("url"));
  request.url = std::move(url);
  CORVELLA_TRY(method, text("method"));
  request.method = std::move(method);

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
  CORVELLA_TRY_OR(headers, checked_headers(request), HostError::failed);

  fw::HttpRequest outgoing;
  outgoing.method = request.method;
  // The serialised URL, not the launcher's text: libcurl reads some texts differently (a "\"
  // before "@" is one), and the host that was checked must be the host that is contacted.
  outgoing.url = url.href();
  outgoing.headers = std::move(headers);
  outgoing.body = request.body;
  outgoing.user_agent = user_agent;
  outgoing.max_body_bytes = core::kFetchAnswerMaxBytes;
  outgoing.time_limit = std::chrono::seconds(timeout_s);

  auto sent = fw::http_send_and_wait(std::move(outgoing));
  if (!sent) return err(HostError::failed(std::move(sent).error().text));
  FetchAnswer answer;
  answer.status = static_cast<std::uint16_t>(sent->status);
  answer.headers = passed_headers(std::move(sent->headers));
  answer.body = core::decode_utf8_with_replacement(sent->body);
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
  if (!url || !core::is_fetchable_url(*url, origins)) return err(refused);
  if (!core::is_http_method(request.method)) return err(refused);

  CORVELLA_TRY(answer, send_fetch(*url, request, core::fetch_timeout_for(*url, request.body),
                                  fetch_user_agent(version_text)));
  return fetch_answer_value(answer);
}

}  // namespace corvella::apphost
