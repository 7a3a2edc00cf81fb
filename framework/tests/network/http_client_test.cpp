/*
 * Tests http_send_and_wait against small loopback servers that read a request's headers and then
 * answer with raw bytes. A ThreadedServer accepts a fixed number of connections on one thread and
 * hands each one to its own handler thread. Its destructor joins all of them, so any handler still
 * waiting is what keeps a test running. The tests cover concurrent requests, redirects that are
 * not followed, lower-case field names, the body cap with its kept status, header checks before
 * sending, and timeouts.
 */
#include "network/http_client.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "loopback_listener.h"

namespace corvella::fw {
namespace {

using namespace std::chrono_literals;

// A loopback server that gives each connection a thread of its own and answers with `reply`,
// which may wait; it stops once `connections` have been served.
class ThreadedServer {
 public:
  using Reply = std::function<void(int fd)>;

  // When the listener cannot open, the failure is recorded and listen_fd_ stays -1, so the
  // destructor does nothing.
  ThreadedServer(int connections, Reply reply) : reply_(std::move(reply)) {
    const auto listener = testing::open_loopback_listener(64);
    if (!listener) {
      ADD_FAILURE() << "the local server did not start";
      return;
    }
    listen_fd_ = listener->fd;
    port_ = listener->port;
    acceptor_ = std::thread([this, connections] {
      for (int i = 0; i < connections; ++i) {
        const int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) return;
        // Only the acceptor thread adds to handlers_; the destructor reads it only after joining
        // that thread.
        handlers_.emplace_back([this, fd] {
          read_request(fd);
          reply_(fd);
          ::close(fd);
        });
      }
    });
  }

  ~ThreadedServer() {
    if (listen_fd_ < 0) return;
    ::shutdown(listen_fd_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& handler : handlers_) handler.join();
    ::close(listen_fd_);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  // Reads until the blank line that ends the headers. Anything after it, and a closed or failed
  // read, is ignored.
  static void read_request(int fd) {
    std::string seen;
    char buffer[4096];
    while (seen.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) return;
      seen.append(buffer, static_cast<std::size_t>(got));
    }
  }

  Reply reply_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> handlers_;
};

void send_text(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    // MSG_NOSIGNAL turns a client that already hung up into a failed send instead of a SIGPIPE
    // that ends the test process.
    const ssize_t wrote = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) return;
    sent += static_cast<std::size_t>(wrote);
  }
}

HttpRequest get(const std::string& url) {
  HttpRequest request;
  request.url = url;
  request.time_limit = 20s;
  return request;
}

TEST(HttpClientTest, ManyRequestsAreInFlightAtOnce) {
  // Every answer waits until all requests have arrived: a client that sent them one after the
  // other would never be answered.
  constexpr int kRequests = 12;
  std::mutex mutex;
  std::condition_variable all_arrived;
  int arrived = 0;
  ThreadedServer server(kRequests, [&](int fd) {
    std::unique_lock lock(mutex);
    ++arrived;
    all_arrived.notify_all();
    // With a predicate the wait ignores spurious wakeups, and it gives up after 15s so a failed
    // test still ends.
    all_arrived.wait_for(lock, 15s, [&] { return arrived == kRequests; });
    lock.unlock();
    send_text(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  });
  std::vector<std::future<HttpResult>> answers;
  for (int i = 0; i < kRequests; ++i) {
    // Each request is sent from its own thread, so all twelve can be waiting at the server
    // together.
    answers.push_back(std::async(std::launch::async,
                                 [&server] { return http_send_and_wait(get(server.url("/"))); }));
  }
  for (auto& answer : answers) {
    const HttpResult result = answer.get();
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "ok");
  }
}

TEST(HttpClientTest, RedirectsAreAnsweredNotFollowedAndFieldsComeInLowerCase) {
  ThreadedServer server(1, [](int fd) {
    send_text(fd,
              "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nX-Mixed-Case: A\r\n"
              "Content-Length: 0\r\nConnection: close\r\n\r\n");
  });
  const HttpResult result = http_send_and_wait(get(server.url("/")));
  ASSERT_TRUE(result.ok()) << result.error().text;
  EXPECT_EQ(result->status, 302);
  EXPECT_EQ(answer_header(*result, "location"), "/elsewhere");
  EXPECT_EQ(answer_header(*result, "x-mixed-case"), "A");
}

TEST(HttpClientTest, AnEndlessBodyStopsAtTheCap) {
  ThreadedServer server(1, [](int fd) {
    send_text(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    const std::string chunk(64 * 1024, 'x');
    // Up to 4096 chunks of 64 KiB, which is 256 MiB, far past the 100000-byte cap; sending stops
    // once the client closes.
    for (int i = 0; i < 4096; ++i) {
      if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) return;
    }
  });
  HttpRequest request = get(server.url("/"));
  request.max_body_bytes = 100000;
  const HttpResult result = http_send_and_wait(request);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, HttpFailure::kTooLarge);
  EXPECT_EQ(result.error().text, "response too large");
}

// A caller that takes only a 200 must be able to tell a refused answer from a long one: the cap
// may end the transfer, but the status it cut short is kept.
TEST(HttpClientTest, ABodyOverTheCapKeepsTheStatusOfItsAnswer) {
  const std::string body(5000, 'x');
  const std::string announced =
      "HTTP/1.1 404 Not Found\r\nContent-Length: 5000\r\n"
      "Connection: close\r\n\r\n" +
      body;
  const std::string unannounced = "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n" + body;
  // Run with and without Content-Length, so the cap must apply both to an announced size and to
  // bytes as they arrive.
  for (const std::string& answer : {announced, unannounced}) {
    ThreadedServer server(1, [&answer](int fd) { send_text(fd, answer); });
    HttpRequest request = get(server.url("/"));
    request.max_body_bytes = 4096;
    const HttpResult result = http_send_and_wait(request);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, HttpFailure::kTooLarge);
    EXPECT_EQ(result.error().status, 404);
    EXPECT_TRUE(result.error().answer_begun);
  }
}

TEST(HttpClientTest, LineBreaksInFieldsAreRefusedBeforeSending) {
  for (const auto& field : std::vector<std::pair<std::string, std::string>>{
           {"X-A", "one\r\nX-B: two"}, {"X-A\n", "one"}, {"X:A", "one"}, {"", "one"}}) {
    // No server is started for this address, so any failure other than kBadRequest shows the check
    // was not done before connecting.
    HttpRequest request = get("http://127.0.0.1:9/");
    request.headers = {field};
    const HttpResult result = http_send_and_wait(request);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, HttpFailure::kBadRequest);
  }
}

TEST(HttpClientTest, ASilentServerTimesOut) {
  std::promise<void> done;
  auto finished = done.get_future().share();
  // The handler never answers and waits up to 10s, well past the 300ms limit.
  ThreadedServer server(1, [finished](int) { finished.wait_for(10s); });
  HttpRequest request = get(server.url("/"));
  request.time_limit = 300ms;
  const HttpResult result = http_send_and_wait(request);
  // Releases the handler right away, so the server's destructor does not wait out the full 10s.
  done.set_value();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, HttpFailure::kTimeout);
}

}  // namespace
}  // namespace corvella::fw
