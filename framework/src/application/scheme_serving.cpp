/*
 * Hands the web engine's custom-scheme requests to framework handlers and carries their answers
 * back. receive_scheme_request copies the method, address, path and headers into a SchemeRequest
 * and makes a SchemeReply that holds a reference on the engine's request. It calls the handler at
 * once, or after read_capped_body has delivered the body. When the reply is given, its
 * SchemeOutcome becomes either an engine error or a response served from an in-memory stream, and
 * this happens on the main thread: directly when already there, otherwise posted there.
 */
#include "application/scheme_serving.h"

#include <libsoup/soup.h>

#include <utility>

#include "application/body_reading.h"
#include "base/gobject_ptr.h"
#include "base/main_thread.h"

namespace corvella::fw {
namespace {

void finish_with_response(WebKitURISchemeRequest* request, const SchemeResponse& response) {
  // The body is copied into the GBytes, so the stream does not depend on `response` outliving this
  // call.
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
  // A failure reaches the page as a generic I/O error carrying only its message; it has no status
  // or headers.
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
  // With no header object the request is passed on with an empty header list.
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
  // A missing method counts as GET, and a missing address or path as an empty string, so handlers
  // never see null.
  value.method = method ? method : "GET";
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  value.url = uri ? uri : "";
  const char* path = webkit_uri_scheme_request_get_path(request);
  value.path = path ? path : "";
  value.headers = request_headers(request);
  return value;
}

}  // namespace

SchemeReply reply_to(WebKitURISchemeRequest* request) {
  // The added reference keeps the request alive until the reply finishes it, even when the handler
  // answers later from a worker thread.
  auto held = GObjectPtr<WebKitURISchemeRequest>::retain(request);
  return SchemeReply([held = std::move(held)](SchemeOutcome outcome) mutable {
    // The web engine's objects are touched and released on the main thread only.
    if (on_main_thread()) {
      finish_now(held.get(), outcome);
      // Dropping the reference here, on the main thread, keeps the final release from happening
      // wherever the reply object is later destroyed.
      held = {};
      return;
    }
    // The request and the outcome both move into the posted job, so finishing and the last release
    // both happen on the main thread.
    post_to_main([held = std::move(held), outcome = std::move(outcome)] {
      finish_now(held.get(), outcome);
    });
  });
}

void receive_scheme_request(WebKitURISchemeRequest* request, std::string window_label,
                            std::size_t body_cap, SchemeRequestHandler handle) {
  SchemeRequest value = request_value(request, std::move(window_label));
  SchemeReply reply = reply_to(request);
  // With a cap of 0 the engine is not asked for a body at all, and the handler runs within this
  // call.
  GInputStream* body = body_cap > 0 ? webkit_uri_scheme_request_get_http_body(request) : nullptr;
  if (!body) {
    handle(std::move(value), std::move(reply));
    return;
  }
  read_capped_body(GObjectPtr<GInputStream>::adopt(body), body_cap,
                   [value = std::move(value), reply = std::move(reply),
                    handle = std::move(handle)](CappedBody read) mutable {
                     // An unreadable body answers the page with a failure; the handler never sees
                     // the request.
                     if (read.failed) {
                       reply.fail("the request body could not be read");
                       return;
                     }
                     value.body = std::move(read.bytes);
                     // `cut` records that the body ran past the cap and only its first `body_cap`
                     // bytes were kept.
                     value.body_cut = read.cut;
                     handle(std::move(value), std::move(reply));
                   });
}

}  // namespace corvella::fw
