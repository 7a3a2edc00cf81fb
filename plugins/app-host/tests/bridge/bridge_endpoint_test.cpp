/*
 * Tests the bridge HTTP endpoint and its confirmation prompt against an app built by TestApp.
 * Requests made with post go through serve_at_once, which accepts only a reply given before
 * serve_bridge_request returns. give_session puts a bridge session into the host state so that a
 * request can get past the session lookup. The cases check four things: the envelope is rejected
 * before any other work, CORS headers come in a fixed order, a poisoned lock answers 500, and each
 * GTK dialog response answers the confirmation exactly once.
 */
#include "bridge/bridge_endpoint.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "base/gobject_ptr.h"
#include "bridge/app_window_session.h"
#include "dialog_test_support.h"
#include "host/app_host_state.h"
#include "test_app.h"

namespace corvella::apphost {
namespace {

using fw::testing::dialog_text;
using fw::testing::find_message_dialog;

constexpr const char* kOrigin = "https://notes.corvella.page";

// The origin defaults to kOrigin. Passing std::nullopt models a request that carries no Origin
// header at all.
BridgeHttpRequest post(std::string body, std::optional<std::string> origin = kOrigin) {
  return {"POST", std::move(origin), std::move(body)};
}

// Keeps the names in response order, so a comparison checks both the order and that no extra
// header is present.
std::vector<std::string> header_names(const BridgeHttpResponse& response) {
  std::vector<std::string> names;
  for (const auto& [name, value] : response.headers) names.push_back(name);
  return names;
}

// The response when the endpoint answers at once (every request here needs no confirmation).
BridgeHttpResponse serve_at_once(fw::App& app, const std::string& label,
                                 const BridgeHttpRequest& request) {
  std::optional<BridgeHttpResponse> answered;
  // answered is set only if the callback runs before serve_bridge_request returns. A deferred
  // reply leaves it empty and fails the expectation below.
  serve_bridge_request(app, label, request, [&answered](BridgeHttpResponse response) {
    answered = std::move(response);
  });
  EXPECT_TRUE(answered.has_value()) << label << " " << request.method;
  // Falling back to status 0 keeps a table loop going after a failed expectation, where value()
  // would throw.
  return answered.value_or(BridgeHttpResponse{0, {}, {}});
}

void give_session(fw::App& app, const std::string& slug) {
  auto& state = app_host_state(app);
  // The slug is dereferenced unchecked, so callers must pass one that parses.
  auto parsed = *core::parse_app_slug(slug);
  // insert_or_assign replaces any session already stored under the same slug.
  state.sessions.lock().value()->insert_or_assign(
      slug, core::new_bridge_session("corvella.page", "corvella.app", parsed,
                                     core::ShellPlatform::kLinux, {0, 3, 4}, {}));
}

TEST(BridgeEndpoint, EnvelopeIsCheckedBeforeAnything) {
  testing::TestApp test;
  fw::App& app = test.build();
  const std::vector<std::string> cors = {"Access-Control-Allow-Origin",
                                         "Access-Control-Allow-Methods",
                                         "Access-Control-Allow-Headers",
                                         "Vary",
                                         "Cache-Control",
                                         "X-Content-Type-Options"};
  struct Case {
    std::string label;
    BridgeHttpRequest request;
    int status;
    bool with_cors;
  };
  // The first four cases are refused with 403 before the origin is trusted: a launcher label, a
  // tool label, a mismatched origin and a missing origin. Once the origin is accepted, OPTIONS
  // gets a 204 preflight, GET gets 405, an unparseable body gets 400, and a well-formed message is
  // dropped with 204 because no session exists.
  const Case cases[] = {
      {"_launcher", post("{}", "https://_launcher.corvella.page"), 403, false},
      {"_tool-converter", post("{}"), 403, false},
      {"notes", post("{}", "https://chess.corvella.page"), 403, false},
      {"notes", post("{}", std::nullopt), 403, false},
      {"notes", {"OPTIONS", kOrigin, ""}, 204, true},
      {"notes", {"GET", kOrigin, ""}, 405, true},
      {"notes", post("\xff\xfe"), 400, true},
      {"notes", post(R"({"v":1,"id":"r1","cap":"notify.ask","method":"state"})"), 204, true},
  };
  for (const auto& c : cases) {
    auto response = serve_at_once(app, c.label, c.request);
    EXPECT_EQ(response.status, c.status) << c.label << " " << c.request.method;
    EXPECT_TRUE(response.body.empty());
    if (c.with_cors) {
      EXPECT_EQ(header_names(response), cors);
      // The first header echoes the accepted origin rather than a wildcard.
      EXPECT_EQ(response.headers[0].second, kOrigin);
    } else {
      // Refused requests carry no CORS headers, so the page cannot read why it was refused.
      EXPECT_EQ(header_names(response), std::vector<std::string>{"Cache-Control"});
    }
  }
}

TEST(BridgeEndpoint, PoisonedLocksAnswer500AndAMissingPageIsDropped) {
  testing::TestApp test;
  fw::App& app = test.build();
  give_session(app, "notes");
  const char* body = R"({"v":1,"id":"r1","cap":"notify.ask","method":"state"})";
  // No window shows the app's page, so the page check drops the request.
  EXPECT_EQ(serve_at_once(app, "notes", post(body)).status, 204);
  auto& grants = app_host_state(app).grants;
  // Throwing while the guard is held destroys it during unwinding, which poisons the grants lock.
  try {
    auto held = grants.lock();
    throw 1;
  } catch (int) {
  }
  // The same request that was dropped with 204 now answers 500, so the grants lock is taken even
  // when the app's page is missing.
  EXPECT_EQ(serve_at_once(app, "notes", post(body)).status, 500);
}

TEST(BridgeEndpoint, AConfirmationIsAskedWithoutWaitingAndAnsweredOnce) {
  testing::TestApp test;
  fw::App& app = test.build();
  struct Case {
    int response;
    bool confirmed;
  };
  // Only OK confirms. Closing the window and pressing cancel both count as refusal.
  for (const Case c : {Case{GTK_RESPONSE_OK, true}, Case{GTK_RESPONSE_DELETE_EVENT, false},
                       Case{GTK_RESPONSE_CANCEL, false}}) {
    std::vector<bool> answers;
    confirm_bridge_request(
        app, "notes", "Notes", "share",
        nlohmann::json{{"title", " Lunch "}, {"text", "Lunch"}, {"url", "/menu"}},
        [&answers](bool confirmed) { answers.push_back(confirmed); });
    // Nothing waited for the person: the question is up, unanswered.
    GtkMessageDialog* dialog = find_message_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(dialog_text(dialog, "text"), "Share from Notes");
    EXPECT_EQ(dialog_text(dialog, "secondary-text"),
              "Lunch\n/menu\n\nPick where to send this next.");
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    // Exactly one answer arrives for each response, and the dialog is gone afterwards.
    EXPECT_EQ(answers, std::vector<bool>{c.confirmed});
    EXPECT_EQ(find_message_dialog(), nullptr);
  }
}

}  // namespace
}  // namespace corvella::apphost
