/*
 * Checks the shell's HTTP fetch against a real server on the loopback address. LocalServer runs on
 * its own thread and reads one request per connection up to its Content-Length. It records the
 * request for later checks, sends the text its callback builds and then half-closes the socket.
 * send_fetch is tested directly for how requests go out and answers come back; shell_fetch is
 * tested for its origin and method checks and its user agent; read_fetch_request is tested for
 * turning JSON into a FetchRequest.
 */
#include "network/shell_fetch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "loopback_listener.h"
#include "network/shell_fetch_transport.h"

namespace corvella::apphost {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One request as the server read it off the socket.
struct SeenRequest {
  std::string request_line;
  Pairs headers;  // names as sent
  std::string body;

  // Names match without regard to case, and a header sent several times yields each of its values
  // in the order sent.
  std::vector<std::string> values(std::string_view name) const {
    std::vector<std::string> found;
    for (const auto& [key, value] : headers) {
      if (core::ascii_lower(key) == core::ascii_lower(name)) found.push_back(value);
    }
    return found;
  }
};

// Splits the head at each CR LF. The first line becomes the request line; later lines without a
// colon are skipped. Only leading spaces are trimmed from a value, so "X-Empty: " yields an empty
// string.
SeenRequest parse_request(const std::string& head, std::string body) {
  SeenRequest seen;
  seen.body = std::move(body);
  std::size_t start = 0;
  bool first = true;
  while (start < head.size()) {
    const std::size_t end = head.find("\r\n", start);
    const std::string line = head.substr(start, end - start);
    // When the last line has no CR LF, it runs to the end of the head.
    start = end == std::string::npos ? head.size() : end + 2;
    if (first) {
      seen.request_line = line;
      first = false;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    seen.headers.emplace_back(line.substr(0, colon), value);
  }
  return seen;
}

// A plain HTTP/1.1 server on 127.0.0.1 that answers every connection with the text `reply`
// gives for the request, then closes it.
class LocalServer {
 public:
  using Reply = std::function<std::string(const SeenRequest&)>;

  explicit LocalServer(Reply reply) : reply_(std::move(reply)) {
    const auto listener = fw::testing::open_loopback_listener(8);
    // The stop pipe is what wakes the serving thread for shutdown. If the listener or the pipe
    // fails, the test is marked failed and no thread starts, so the destructor only closes
    // whatever descriptors were opened.
    if (!listener || ::pipe(stop_) != 0) {
      ADD_FAILURE() << "the local server did not start";
      if (listener) ::close(listener->fd);
      return;
    }
    listen_fd_ = listener->fd;
    port_ = listener->port;
    thread_ = std::thread([this] { serve(); });
  }

  ~LocalServer() {
    if (thread_.joinable()) {
      const char byte = 0;
      // The byte makes poll in serve() return, so the thread exits and can be joined.
      EXPECT_EQ(::write(stop_[1], &byte, 1), 1);
      thread_.join();
    }
    for (int fd : {listen_fd_, stop_[0], stop_[1]}) {
      // Descriptors left at -1 by a failed start are skipped.
      if (fd >= 0) ::close(fd);
    }
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<SeenRequest> requests() const {
    std::lock_guard lock(mutex_);
    // A copy is taken under the lock because the serving thread appends to the list.
    return requests_;
  }

 private:
  void serve() {
    while (true) {
      pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      // Waits with no timeout for a connection or the stop byte. When both are ready at once,
      // stopping wins.
      if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return;
      const int client = ::accept(listen_fd_, nullptr, nullptr);
      // A failed accept is retried rather than ending the server.
      if (client < 0) continue;
      answer(client);
      ::close(client);
    }
  }

  // Reads until the blank line ending the head, then until Content-Length more bytes have arrived;
  // with no Content-Length the body is empty. If the client closes first, nothing is recorded or
  // answered.
  void answer(int client) {
    std::string received;
    std::size_t head_end = std::string::npos;
    std::optional<std::size_t> body_length;
    char buffer[65536];
    while (true) {
      if (head_end == std::string::npos) {
        head_end = received.find("\r\n\r\n");
        if (head_end != std::string::npos) {
          const SeenRequest head = parse_request(received.substr(0, head_end), "");
          const auto lengths = head.values("content-length");
          body_length = lengths.empty() ? 0 : std::stoul(lengths.front());
        }
      }
      // For example, a 40-byte head plus its 4-byte blank line and a 17-byte body stops the
      // reading at 61 bytes; any bytes past that are ignored.
      if (body_length && received.size() >= head_end + 4 + *body_length) break;
      const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
      if (got <= 0) return;
      received.append(buffer, static_cast<std::size_t>(got));
    }
    SeenRequest seen =
        parse_request(received.substr(0, head_end), received.substr(head_end + 4, *body_length));
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(seen);
    }
    // The reply is built outside the lock, so a slow callback never holds up requests().
    const std::string reply = reply_(seen);
    std::size_t sent = 0;
    while (sent < reply.size()) {
      // The client may hang up early (an answer over the cap); that must not raise SIGPIPE.
      const ssize_t put = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) return;
      sent += static_cast<std::size_t>(put);
    }
    ::shutdown(client, SHUT_WR);
  }

  Reply reply_;
  int listen_fd_ = -1;
  int stop_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> requests_;
};

// Content-Length (unless with_length is false) and "Connection: close" are always appended after
// the given headers. That is why the expected header lists end with them.
std::string http_answer(std::string_view status_line, const Pairs& headers, std::string_view body,
                        bool with_length = true) {
  std::string text = "HTTP/1.1 " + std::string(status_line) + "\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  if (with_length) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "Connection: close\r\n\r\n";
  text += body;
  return text;
}

LocalServer::Reply always(std::string answer) {
  return [answer = std::move(answer)](const SeenRequest&) { return answer; };
}

class ShellFetchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The local server is never reached through a proxy of the environment.
    ::setenv("no_proxy", "127.0.0.1", 1);
  }

  // Parses the URL first, so a bad URL written into a test shows up as a test failure. The other
  // arguments are the same for every test.
  static core::Result<FetchAnswer, HostError> send(const FetchRequest& request) {
    const auto url = core::parse_url(request.url);
    if (!url) return core::err(HostError::failed("test URL does not parse"));
    return send_fetch(*url, request, 30, "Corvella/0.3.4 (linux)");
  }
};

TEST_F(ShellFetchTest, RedirectComesBackAsItIs) {
  LocalServer server(always(http_answer("302 Found", {{"Location", "/elsewhere"}}, "")));
  const auto answer = send({server.origin() + "/start", "GET", {}, std::nullopt});
  ASSERT_TRUE(answer.ok()) << answer.error().text();
  EXPECT_EQ(answer->status, 302);
  // The redirect is not followed: the 302 and its Location come back with the name lower-cased,
  // and the server saw only one request.
  EXPECT_NE(std::find(answer->headers.begin(), answer->headers.end(),
                      std::pair<std::string, std::string>("location", "/elsewhere")),
            answer->headers.end());
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ShellFetchTest, InterimAnswersAreNotPartOfTheAnswer) {
  LocalServer server([](const SeenRequest&) {
    // A 103 with its own Link header comes first. The status and headers must be those of the
    // final 200 alone.
    return "HTTP/1.1 103 Early Hints\r\nLink: </app.css>; rel=preload\r\n\r\n" +
           http_answer("200 OK", {{"X-Final", "1"}}, "body");
  });
  const auto answer = send({server.origin() + "/", "GET", {}, std::nullopt});
  ASSERT_TRUE(answer.ok()) << answer.error().text();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->headers,
            (Pairs{{"x-final", "1"}, {"content-length", "4"}, {"connection", "close"}}));
  EXPECT_EQ(answer->body, "body");
}

TEST_F(ShellFetchTest, BodyIsCappedAtEightMebibytes) {
  // Exactly the cap passes and one byte over fails. Both are tried with a Content-Length and
  // without one, where only the closed connection ends the body.
  for (const std::size_t size : {core::kFetchAnswerMaxBytes, core::kFetchAnswerMaxBytes + 1}) {
    for (const bool with_length : {true, false}) {
      LocalServer server(always(http_answer("200 OK", {}, std::string(size, 'x'), with_length)));
      const auto answer = send({server.origin() + "/big", "GET", {}, std::nullopt});
      if (size <= core::kFetchAnswerMaxBytes) {
        ASSERT_TRUE(answer.ok()) << answer.error().text();
        EXPECT_EQ(answer->body.size(), size);
      } else {
        ASSERT_FALSE(answer.ok()) << size;
        EXPECT_EQ(answer.error().text(), "response too large");
      }
    }
  }
}

TEST_F(ShellFetchTest, AnswerIsDecodedAndFilteredForThePage) {
  LocalServer server(always(http_answer("404 Not Found",
                                        {{"X-Bad", "caf\xc3\xa9"},
                                         {"X-Good", "yes"},
                                         {"Set-Cookie", "a=1"},
                                         {"Set-Cookie", "b=2"},
                                         {"X-Tab", "a\tb"}},
                                        "ok \xff\xfe end")));
  const auto answer = send({server.origin() + "/", "GET", {}, std::nullopt});
  ASSERT_TRUE(answer.ok()) << answer.error().text();
  EXPECT_EQ(answer->status, 404);
  // Each of the two bytes in the middle comes back as the same three-byte sequence, so the 9 bytes
  // sent become 13.
  EXPECT_EQ(answer->body, "ok \xef\xbf\xbd\xef\xbf\xbd end");
  // X-Bad, whose value has bytes above 0x7F, is dropped, while a tab inside X-Tab is kept. Both
  // Set-Cookie lines stay, in order. content-length still says 9, the size the server sent.
  const Pairs expected = {{"x-good", "yes"}, {"set-cookie", "a=1"},   {"set-cookie", "b=2"},
                          {"x-tab", "a\tb"}, {"content-length", "9"}, {"connection", "close"}};
  EXPECT_EQ(answer->headers, expected);
}

TEST_F(ShellFetchTest, HeadersAreSentAsWrittenWithoutWithheldOnes) {
  LocalServer server(always(http_answer("200 OK", {}, "")));
  const FetchRequest request{server.origin() + "/api/shell/authorize",
                             "POST",
                             {{"Cookie", "session=stolen"},
                              {"Host", "evil.example"},
                              {"origin", "https://evil.example"},
                              {"REFERER", "https://evil.example/"},
                              {"Content-Length", "999"},
                              {"Cookie", "bad\r\nvalue"},
                              {"authorization", "DPoP token.abc"},
                              {"DPoP", "proof.jwt"},
                              {"X-Repeat", "one"},
                              {"X-Repeat", "two"},
                              {"X-Empty", ""},
                              {"Accept", "application/json"}},
                             R"({"client_id":"x"})"};
  const auto answer = send(request);
  ASSERT_TRUE(answer.ok()) << answer.error().text();
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  const SeenRequest& got = seen.front();
  EXPECT_EQ(got.request_line, "POST /api/shell/authorize HTTP/1.1");
  // Cookie, Origin and Referer are withheld whatever their case, even the Cookie whose CR LF would
  // fail as an invalid value. Host and Content-Length are the transport's own: the real port and
  // the body's 17 bytes, not the 999 the request gave.
  EXPECT_TRUE(got.values("cookie").empty());
  EXPECT_TRUE(got.values("origin").empty());
  EXPECT_TRUE(got.values("referer").empty());
  EXPECT_EQ(got.values("host"), std::vector<std::string>{server.origin().substr(7)});
  EXPECT_EQ(got.values("content-length"), std::vector<std::string>{"17"});
  // Repeated names are sent in order, and an empty value is still sent.
  EXPECT_EQ(got.values("x-repeat"), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(got.values("x-empty"), std::vector<std::string>{""});
  EXPECT_EQ(got.values("accept"), std::vector<std::string>{"application/json"});
  // Names keep the launcher's spelling.
  const Pairs& headers = got.headers;
  EXPECT_NE(std::find(headers.begin(), headers.end(),
                      std::pair<std::string, std::string>("authorization", "DPoP token.abc")),
            headers.end());
  EXPECT_NE(std::find(headers.begin(), headers.end(),
                      std::pair<std::string, std::string>("DPoP", "proof.jwt")),
            headers.end());
  EXPECT_EQ(got.body, R"({"client_id":"x"})");
}

TEST_F(ShellFetchTest, MethodAndBodyGoOutAsWritten) {
  struct Case {
    std::string method;
    std::optional<std::string> body;
  };
  // Covers a lower-case method, a GET with a body, a large body, an empty body and an unregistered
  // method name.
  const Case cases[] = {
      {"get", std::nullopt},
      {"GET", "grant_type=refresh_token"},
      {"PATCH", std::string(4096, 'p')},  // large enough for a client to want 100-continue
      {"DELETE", std::nullopt},
      {"POST", ""},
      {"M-SEARCH", "x"},
  };
  for (const auto& c : cases) {
    LocalServer server(always(http_answer("200 OK", {}, "done")));
    const auto answer = send({server.origin() + "/p?q=1", c.method, {}, c.body});
    ASSERT_TRUE(answer.ok()) << c.method << ": " << answer.error().text();
    EXPECT_EQ(answer->body, "done");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    // The method's spelling is kept: "get" goes out as "get".
    EXPECT_EQ(seen[0].request_line, c.method + " /p?q=1 HTTP/1.1");
    EXPECT_EQ(seen[0].body, c.body.value_or(""));
    if (c.body) {
      // An empty body still sends Content-Length 0; with no body nothing is checked.
      EXPECT_EQ(seen[0].values("content-length"),
                std::vector<std::string>{std::to_string(c.body->size())});
    }
    // Nothing the launcher did not ask for that would change how the body is read.
    EXPECT_TRUE(seen[0].values("expect").empty()) << c.method;
    EXPECT_TRUE(seen[0].values("content-type").empty()) << c.method;
  }
}

TEST_F(ShellFetchTest, HeadDoesNotWaitForTheAnnouncedBody) {
  LocalServer server([](const SeenRequest&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n");
  });
  const auto answer = send({server.origin() + "/", "HEAD", {}, std::nullopt});
  ASSERT_TRUE(answer.ok()) << answer.error().text();
  EXPECT_EQ(answer->status, 200);
  // The announced 5000 bytes never come; a HEAD answer has no body, so the client must not wait
  // for it.
  EXPECT_EQ(answer->body, "");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].request_line, "HEAD / HTTP/1.1");
}

TEST_F(ShellFetchTest, InvalidHeaderFailsBeforeAnythingIsSent) {
  // Values with CR, LF or NUL fail, and so do names with a space, a colon or no characters at all.
  // In the last case the first pair's bad value is what gets reported.
  const std::pair<Pairs, std::string> cases[] = {
      {{{"X-Ok", "1"}, {"X-Inject", "a\r\nX-Injected: 1"}}, "invalid header value"},
      {{{"X-Nul", std::string("a\0b", 3)}}, "invalid header value"},
      {{{"X-Line", "a\nb"}}, "invalid header value"},
      {{{"Bad Name", "1"}}, "invalid header name"},
      {{{"X-Split:", "1"}}, "invalid header name"},
      {{{"", "1"}}, "invalid header name"},
      {{{"X-Bad", "a\rb"}, {"Bad Name", "1"}}, "invalid header value"},
  };
  LocalServer server(always(http_answer("200 OK", {}, "")));
  for (const auto& [headers, text] : cases) {
    const auto answer = send({server.origin() + "/", "GET", headers, std::nullopt});
    ASSERT_FALSE(answer.ok()) << text;
    EXPECT_EQ(answer.error().kind, HostError::Kind::Failed);
    EXPECT_EQ(answer.error().text(), text);
  }
  // One server serves every case, and no request reached it.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ShellFetchTest, ConnectionFailureCarriesTheClientsDescription) {
  std::string origin;
  {
    // The server goes at the end of this block and closes its listener, so nothing listens on the
    // port the request then tries.
    LocalServer closed(always(""));
    origin = closed.origin();
  }
  const auto answer = send({origin + "/", "GET", {}, std::nullopt});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().kind, HostError::Kind::Failed);
  EXPECT_FALSE(answer.error().text().empty());
  // The client's own description is passed through and is not mistaken for the size error.
  EXPECT_NE(answer.error().text(), "response too large");
}

core::TrustedOrigins trusting(const std::string& origin) {
  // The server's origin is added to the trusted list so shell_fetch lets the request through.
  return {{"https://corvella.app", "https://api.corvella.app", "https://dev.corvella.app", origin}};
}

TEST_F(ShellFetchTest, CommandAnswersInOrderWithTheShellsUserAgent) {
  LocalServer server(always(http_answer("201 Created", {{"X-Id", "7"}}, "{\"ok\":true}")));
  const FetchRequest request{
      server.origin() + "/v1/things", "POST", {{"Content-Type", "application/json"}}, "{}"};
  // The version string becomes part of the user agent checked below.
  const auto answer = shell_fetch(request, trusting(server.origin()), "0.3.4");
  ASSERT_TRUE(answer.ok()) << answer.error().text();
  // The answer is JSON with status, headers as [name, value] pairs in order, and the body as a
  // string.
  EXPECT_EQ(answer->dump(), R"({"status":201,"headers":[["x-id","7"],["content-length","11"],)"
                            R"(["connection","close"]],"body":"{\"ok\":true}"})");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].values("user-agent"), std::vector<std::string>{"Corvella/0.3.4 (linux)"});
  EXPECT_EQ(seen[0].values("content-type"), std::vector<std::string>{"application/json"});
}

TEST_F(ShellFetchTest, CommandContactsTheHostItChecked) {
  LocalServer server(always(http_answer("200 OK", {}, "")));
  // Read as a URL, "\" ends the authority; read loosely, it would make "evil.invalid" the host.
  const FetchRequest request{server.origin() + "\\@evil.invalid/x", "GET", {}, std::nullopt};
  const auto answer = shell_fetch(request, trusting(server.origin()), "0.3.4");
  ASSERT_TRUE(answer.ok()) << answer.error().text();
  ASSERT_EQ(server.requests().size(), 1u);
  // The backslash is read as a path slash, as URL parsing does for http, so the request still goes
  // to the loopback server.
  EXPECT_EQ(server.requests()[0].request_line, "GET /@evil.invalid/x HTTP/1.1");
}

TEST_F(ShellFetchTest, CommandRefusesUntrustedOriginsAndBadMethods) {
  const core::TrustedOrigins origins = trusting("https://api.dev.corvella.app");
  // Refused URLs: an untrusted host, plain http, an explicit port, text that is not a URL, and a
  // relative path. Refused methods: empty, containing a space or CR LF, or with bytes above 0x7F.
  // Every one gives Refused with the same text.
  const std::pair<std::string, std::string> cases[] = {
      {"https://evil.example/", "GET"},
      {"http://corvella.app/", "GET"},
      {"https://corvella.app:8443/", "GET"},
      {"not a url", "GET"},
      {"/relative/path", "GET"},
      {"https://corvella.app/", ""},
      {"https://corvella.app/", "GET /x"},
      {"https://corvella.app/", "GET\r\n"},
      {"https://corvella.app/", "G\xc3\xa9T"},
  };
  for (const auto& [url, method] : cases) {
    const auto answer = shell_fetch({url, method, {}, std::nullopt}, origins, "0.3.4");
    ASSERT_FALSE(answer.ok()) << url << " " << method;
    EXPECT_EQ(answer.error().kind, HostError::Kind::Refused);
    EXPECT_EQ(answer.error().text(), "not a page the launcher opens outside itself");
  }
}

TEST(ReadFetchRequestTest, ReadsTheFourMembers) {
  const auto read = read_fetch_request(nlohmann::json::parse(R"({
    "url": "https://api.corvella.app/v1", "method": "post",
    "headers": [["A", "1"], ["A", "2"], ["b", ""]], "body": "x=1", "extra": {"ignored": true}
  })"));
  // Method case is kept, headers keep their order and duplicates, and unknown members are ignored.
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->url, "https://api.corvella.app/v1");
  EXPECT_EQ(read->method, "post");
  EXPECT_EQ(read->headers, (Pairs{{"A", "1"}, {"A", "2"}, {"b", ""}}));
  EXPECT_EQ(read->body, "x=1");

  // A null body and an absent body both read as nullopt.
  for (const char* text : {R"({"url":"u","method":"GET","headers":[],"body":null})",
                           R"({"url":"u","method":"GET","headers":[]})"}) {
    const auto without_body = read_fetch_request(nlohmann::json::parse(text));
    ASSERT_TRUE(without_body.ok()) << text;
    EXPECT_EQ(without_body->body, std::nullopt);
    EXPECT_TRUE(without_body->headers.empty());
  }
}

TEST(ReadFetchRequestTest, RefusesMissingOrMistypedMembers) {
  const std::string pairs = "headers: expected an array of [name, value] string pairs";
  // Each error starts with the member it is about. headers must be an array of two-string arrays,
  // and null is accepted only for body.
  const std::pair<const char*, std::string> cases[] = {
      {R"([])", "expected an object"},
      {R"("req")", "expected an object"},
      {R"(null)", "expected an object"},
      {R"({"method":"GET","headers":[]})", "url: missing field"},
      {R"({"url":null,"method":"GET","headers":[]})", "url: expected a string"},
      {R"({"url":1,"method":"GET","headers":[]})", "url: expected a string"},
      {R"({"url":"u","headers":[]})", "method: missing field"},
      {R"({"url":"u","method":["GET"],"headers":[]})", "method: expected a string"},
      {R"({"url":"u","method":"GET"})", "headers: missing field"},
      {R"({"url":"u","method":"GET","headers":null})", pairs},
      {R"({"url":"u","method":"GET","headers":{"a":"b"}})", pairs},
      {R"({"url":"u","method":"GET","headers":[["a"]]})", pairs},
      {R"({"url":"u","method":"GET","headers":[["a","b","c"]]})", pairs},
      {R"({"url":"u","method":"GET","headers":[["a",1]]})", pairs},
      {R"({"url":"u","method":"GET","headers":["a: b"]})", pairs},
      {R"({"url":"u","method":"GET","headers":[],"body":{}})", "body: expected a string or null"},
      {R"({"url":"u","method":"GET","headers":[],"body":false})",
       "body: expected a string or null"},
  };
  for (const auto& [text, reason] : cases) {
    const auto read = read_fetch_request(nlohmann::json::parse(text));
    ASSERT_FALSE(read.ok()) << text;
    EXPECT_EQ(read.error(), reason) << text;
  }
}

}  // namespace
}  // namespace corvella::apphost
