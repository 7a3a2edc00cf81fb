#include "application/scheme_serving.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "base/gobject_ptr.h"
#include "base/main_thread.h"

namespace corvella::fw {
namespace {

constexpr gsize kBodyChunk = 64 * 1024;

void finish_with_response(WebKitURISchemeRequest* request, const SchemeResponse& response) {
  auto bytes = GBytesPtr::adopt(g_bytes_new(response.body.data(), response.body.size()));
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
  if (response.content_type)
    webkit_uri_scheme_response_set_content_type(reply.get(), response.content_type->c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void finish_now(WebKitURISchemeRequest* request, const SchemeOutcome& outcome) {
  if (const auto* failure = std::get_if<SchemeFailure>(&outcome)) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, failure->message.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  finish_with_response(request, std::get<SchemeResponse>(outcome));
}

HeaderList request_headers(WebKitURISchemeRequest* request) {
  HeaderList headers;
  SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!soup_headers) return headers;
  soup_message_headers_foreach(
      soup_headers,
      [](const char* name, const char* value, gpointer data) {
        static_cast<HeaderList*>(data)->emplace_back(name, value);
      },
      &headers);
  return headers;
}

SchemeRequest request_value(WebKitURISchemeRequest* request, std::string window_label) {
  SchemeRequest value;
  value.window_label = std::move(window_label);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  value.method = method ? method : "GET";
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  value.url = uri ? uri : "";
  const char* path = webkit_uri_scheme_request_get_path(request);
  value.path = path ? path : "";
  value.headers = request_headers(request);
  return value;
}

// One body being read: travels from one chunk's callback to the next.
struct BodyRead {
  GObjectPtr<GInputStream> stream;
  SchemeRequest request;
  SchemeReply reply;
  std::size_t cap;
  SchemeRequestHandler handle;
};

void hand_over(std::unique_ptr<BodyRead> read) {
  read->stream = {};
  read->handle(std::move(read->request), read->reply);
}

void read_next_chunk(std::unique_ptr<BodyRead> read);

void on_chunk_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  GError* raw_error = nullptr;
  auto bytes = GBytesPtr::adopt(
      g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw_error));
  GErrorPtr error(raw_error);
  if (!bytes) {
    read->reply.fail("the request body could not be read");
    return;
  }
  gsize size = 0;
  const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  if (size > 0) read->request.body.append(chunk, size);
  if (read->request.body.size() > read->cap) {
    read->request.body.clear();
    read->request.body_cut = true;
    hand_over(std::move(read));
    return;
  }
  if (size == 0) {
    hand_over(std::move(read));
    return;
  }
  read_next_chunk(std::move(read));
}

void read_next_chunk(std::unique_ptr<BodyRead> read) {
  // Never more than one byte past the cap: that byte is enough to know the body is too long.
  gsize wanted = std::min<gsize>(kBodyChunk, read->cap + 1 - read->request.body.size());
  GInputStream* stream = read->stream.get();
  g_input_stream_read_bytes_async(stream, wanted, G_PRIORITY_DEFAULT, nullptr, on_chunk_read,
                                  read.release());
}

}  // namespace

SchemeReply reply_to(WebKitURISchemeRequest* request) {
  auto held = GObjectPtr<WebKitURISchemeRequest>::retain(request);
  return SchemeReply([held = std::move(held)](SchemeOutcome outcome) mutable {
    // The web engine's objects are touched and released on the main thread only.
    if (on_main_thread()) {
      finish_now(held.get(), outcome);
      held = {};
      return;
    }
    post_to_main([held = std::move(held), outcome = std::move(outcome)] {
      finish_now(held.get(), outcome);
    });
  });
}

void receive_scheme_request(WebKitURISchemeRequest* request, std::string window_label,
                            std::size_t body_cap, SchemeRequestHandler handle) {
  SchemeRequest value = request_value(request, std::move(window_label));
  SchemeReply reply = reply_to(request);
  GInputStream* body = body_cap > 0 ? webkit_uri_scheme_request_get_http_body(request) : nullptr;
  if (!body) {
    handle(std::move(value), std::move(reply));
    return;
  }
  read_next_chunk(std::unique_ptr<BodyRead>(new BodyRead{GObjectPtr<GInputStream>::adopt(body),
                                                         std::move(value), std::move(reply),
                                                         body_cap, std::move(handle)}));
}

}  // namespace corvella::fw
