// Tests of the transaction start against the scripted device: the request on the wire, the
// bound client, and every error text of the start.
#include "device/transaction.hpp"

#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "support/curl_texts.hpp"
#include "support/device_clients.hpp"
#include "support/paths.hpp"
#include "support/test_device.hpp"

namespace {

using testing_support::Answer;
using testing_support::ClientAt;
using testing_support::Json;
using testing_support::ReadFixture;
using testing_support::Route;
using testing_support::TestDevice;
using testing_support::Typed;

// simdjson's text for a body that is no JSON at all (an HTML page, a bare word).
constexpr const char* kSimdjsonNotJson =
    "The JSON document has an improper structure: missing or superfluous commas, braces, missing keys, etc.";

// Begins the errors of a start that got an error answer or no full answer. An answer that arrives
// but can't be read as a started transaction is expected without this prefix.
constexpr const char* kStart = "cannot create request for starting a new transaction: ";

// Scripts one answer for the start request. The answer is taken by value, so the const cases below
// hand in copies and stay unchanged.
Route Start(Answer answer) { return Route{"POST", "/mgmt/tm/transaction", false, {std::move(answer)}}; }

// A start returns a second client that carries the transaction's id and leaves the one passed in
// unbound. The id is the answer's integer transId written in decimal, with a missing or null
// transId read as 0.
TEST(BeginTransaction, BindsANewClientToTheTransaction) {
  struct Case {
    const char* name;
    std::string body;
    // Text, as in the client. An unbound client has "", so an id of "0" still tells a bound client
    // from an unbound one.
    const char* want_id;
  };
  // 9223372036854775807 is the top of the signed 64-bit range, so passing the id through a double
  // would change its digits. The last body holds two JSON values, and reading stops after the
  // first: the id is 5, and the 6 is ignored.
  const Case cases[] = {
      {"11.5 answer", ReadFixture("transaction-started-11.5.json"), "1412000123"},
      {"12.1 answer", ReadFixture("transaction-started-12.1.json"), "1617283940516273"},
      {"no transId", R"({"state":"STARTED"})", "0"},
      {"null transId", R"({"transId":null,"state":"STARTED"})", "0"},
      {"negative transId", R"({"transId":-42,"state":"STARTED"})", "-42"},
      {"largest transId", R"({"transId":9223372036854775807,"state":"STARTED"})", "9223372036854775807"},
      {"two values, first read", "{\"transId\":5,\"state\":\"STARTED\"}\n{\"transId\":6}", "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestDevice device({Start(Json(c.body))});
    // The client needs the device's address, so the device is made first. It is also destroyed
    // last, after both clients.
    const device::DeviceClient client = ClientAt(device.address());
    Result<device::DeviceClient> bound = device::BeginTransaction(client);
    // Stops the test before the lines below use a result that holds no client. As an ASSERT
    // returns from the whole test, the cases after a failing one don't run.
    ASSERT_TRUE(bound) << bound.error().text;
    EXPECT_EQ(bound->transaction_id(), c.want_id);
    EXPECT_EQ(bound->base_url(), client.base_url());
    EXPECT_EQ(bound->user(), "admin");
    EXPECT_EQ(bound->password(), "secret");
    // Compares addresses, not contents: the bound client must use the very same session, and an
    // equal copy would fail here.
    EXPECT_EQ(&bound->session(), &client.session());
    EXPECT_EQ(client.transaction_id(), "");
  }
}

// Pins the start request as the device receives it, for two spellings of the address and for an
// empty password.
TEST(BeginTransaction, SendsTheStartRequest) {
  struct Case {
    const char* name;
    // Goes after the port. With "/" the path must still arrive as "/mgmt/tm/transaction", without
    // a doubled slash.
    std::string address_suffix;
    std::string password;
    // HTTP Basic encodes the user, a colon and the password as base64, so an empty password still
    // gives a header with a value.
    const char* want_authorization;
  };
  const Case cases[] = {
      {"plain address", "", "secret", "Basic YWRtaW46c2VjcmV0"},
      {"trailing slash", "/", "secret", "Basic YWRtaW46c2VjcmV0"},
      {"empty password", "", "", "Basic YWRtaW46"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestDevice device({Start(Json(ReadFixture("transaction-started-11.5.json")))});
    // The address carries the device's port, so every request goes to that port.
    Result<device::DeviceClient> bound =
        device::BeginTransaction(ClientAt(device.address() + c.address_suffix, c.password));
    ASSERT_TRUE(bound) << bound.error().text;
    const auto requests = device.Requests();
    // An ASSERT, because the checks below index the first request. It also shows that one start
    // sends one request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/mgmt/tm/transaction");
    // Two braces and a newline make three bytes, which is the Content-Length expected next.
    // Changing the body means changing both lines.
    EXPECT_EQ(requests[0].body, "{}\n");
    EXPECT_EQ(requests[0].Header("Content-Length"), "3");
    // curl adds a form Content-Type to a POST body unless told otherwise, so the header is absent
    // only if the client suppresses it.
    EXPECT_EQ(requests[0].Header("Content-Type"), std::nullopt);
    EXPECT_EQ(requests[0].Header("Accept"), "application/json");
    EXPECT_EQ(requests[0].Header("Authorization"), c.want_authorization);
    // The client passed in belongs to no transaction yet, so the start must go out without a
    // coordination id.
    EXPECT_EQ(requests[0].Header("X-F5-REST-Coordination-Id"), std::nullopt);
  }
}

// The blank between the two addresses makes the URL invalid, so the start fails while the request
// is being built. The error names both layers passed on the way, then gives curl's text.
TEST(BeginTransaction, RefusesAnAddressThatIsNoUrlWithoutSending) {
  const TestDevice device({Start(Json(ReadFixture("transaction-started-11.5.json")))});
  Result<device::DeviceClient> bound = device::BeginTransaction(ClientAt("127.0.0.1 " + device.address()));
  ASSERT_FALSE(bound);
  EXPECT_EQ(
      bound.error().text,
      std::string("cannot create request for starting a new transaction: failed to create F5 authenticated request: ") +
          testing_support::kCurlBlankInUrl);
  // The device is running and has an answer ready, so a count of zero shows that the failure came
  // before any connection.
  EXPECT_EQ(device.ConnectionsAccepted(), 0);
}

// The Content-Type alone decides how an error answer is read. If it contains "application/json",
// in that letter case, the body supplies the message and code; otherwise the text is the HTTP
// status and reason, whatever the body holds.
TEST(BeginTransaction, ReportsErrorAnswers) {
  // Used twice: sent as HTML it is ignored in favour of the status line, and sent as JSON it fails
  // to decode.
  const std::string page = ReadFixture("error-401-page.html");
  struct Case {
    const char* name;
    Answer answer;
    std::string want;
  };
  // The type test is a substring match: "x-application/json-ish" passes, while "Application/JSON"
  // doesn't and gives "400 Bad Request". A reason set by the device is shown as sent, and one left
  // unset is expected as the standard phrase. In the last case the message is good text, but a
  // code of the wrong kind still fails the whole decode.
  const Case cases[] = {
      {"401 with a device error", Json(ReadFixture("error-401-no-auth-header.json"), 401),
       std::string(kStart) +
           "Authorization failed: no user authentication header or token detected. "
           "Uri:http://localhost:8100/mgmt/tm/ltm/virtual Referrer:192.0.2.77 Sender:192.0.2.77 (code: 401)"},
      {"bare JSON type", Typed("application/json", ReadFixture("error-500-mcpd-lost.json"), 500),
       std::string(kStart) + "The connection to mcpd has been lost, try again. (code: 500)"},
      {"JSON type with parameters",
       Typed("application/json;charset=utf-8", ReadFixture("error-500-mcpd-lost.json"), 500),
       std::string(kStart) + "The connection to mcpd has been lost, try again. (code: 500)"},
      {"JSON type inside another", Typed("x-application/json-ish", ReadFixture("error-404-pool-common.json"), 404),
       std::string(kStart) + "01020036:3: The requested Pool (/Common/shop_pool) was not found. (code: 404)"},
      {"HTML type with the device's reason",
       Answer{.status = 401,
              .reason = "F5 Authorization Required",
              .headers = {{"Content-Type", "text/html"}},
              .body = page},
       std::string(kStart) + "http response error: 401 F5 Authorization Required"},
      {"JSON body under an HTML type", Typed("text/html", ReadFixture("error-401-login-failed.json"), 401),
       std::string(kStart) + "http response error: 401 Unauthorized"},
      {"type compared by case", Typed("Application/JSON", ReadFixture("error-404-pool-common.json"), 400),
       std::string(kStart) + "http response error: 400 Bad Request"},
      {"no type", Answer{.status = 500, .body = ReadFixture("error-500-mcpd-lost.json")},
       std::string(kStart) + "http response error: 500 Internal Server Error"},
      {"JSON type, HTML body", Json(page, 401),
       std::string(kStart) +
           "cannot read error message from response body: failed to decode request error: " + kSimdjsonNotJson},
      {"JSON type, wrong kinds", Json(R"({"code":"401","message":"no"})", 401),
       std::string(kStart) + "cannot read error message from response body: failed to decode request error: " +
           "code: expected integer, got string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestDevice device({Start(c.answer)});
    Result<device::DeviceClient> bound = device::BeginTransaction(ClientAt(device.address()));
    ASSERT_FALSE(bound);
    EXPECT_EQ(bound.error().text, c.want);
    // An error answer, a 401 included, is never retried.
    EXPECT_EQ(device.Requests().size(), 1u);
  }
}

// The answer is decoded first and its state compared afterwards. A transId of the wrong kind is
// therefore reported as a read error even when the state is "STARTED".
TEST(BeginTransaction, ReportsAnAnswerThatIsNoStartedTransaction) {
  struct Case {
    const char* name;
    std::string body;
    std::string want;
  };
  const Case cases[] = {
      {"not JSON", "<html>ok</html>", std::string("cannot read transaction creation response: ") + kSimdjsonNotJson},
      {"transId as text", R"({"transId":"12","state":"STARTED"})",
       "cannot read transaction creation response: transId: expected integer, got string"},
      {"no open transaction listed", ReadFixture("transaction-list-empty-11.6.json"),
       R"(invalid transaction sate ""; want "STARTED")"},
      {"a login token", ReadFixture("login-token-response.json"), R"(invalid transaction sate ""; want "STARTED")"},
      {"small letters", R"({"transId":1,"state":"started"})", R"(invalid transaction sate "started"; want "STARTED")"},
      {"no state", R"({"transId":1})", R"(invalid transaction sate ""; want "STARTED")"},
      {"other state", R"({"transId":1,"state":"COMPLETED"})",
       R"(invalid transaction sate "COMPLETED"; want "STARTED")"},
      {"trailing blank", R"({"transId":1,"state":"STARTED "})",
       R"(invalid transaction sate "STARTED "; want "STARTED")"},
      {"quotes and controls", R"({"transId":1,"state":"\"S\"\\\n\t\u0001"})",
       R"(invalid transaction sate "\"S\"\\\n\t\x01"; want "STARTED")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestDevice device({Start(Json(c.body))});
    Result<device::DeviceClient> bound = device::BeginTransaction(ClientAt(device.address()));
    ASSERT_FALSE(bound);
    EXPECT_EQ(bound.error().text, c.want);
  }
}

// The HTTP layer's failures carry the method and the URL; the cause after them is curl's own text.
TEST(BeginTransaction, ReportsExchangeFailures) {
  // The client gives up after about five seconds, as the patterns below show. Six seconds of
  // silence is just past that limit.
  Answer silent = Json(ReadFixture("transaction-started-11.5.json"));
  silent.delay_seconds = 6;
  Answer trickling = Json(ReadFixture("transaction-started-12.1.json"));
  // Here bytes keep arriving, but the body takes seven seconds in all. The case fails only if the
  // limit covers the whole exchange and not just the wait for the first byte.
  trickling.trickle_seconds = 7;
  struct Case {
    const char* name;
    Answer answer;
    TestDevice::Options options;
    std::string cause;  // a pattern: curl counts the milliseconds and bytes itself
    // 0 when the TLS handshake fails, since HTTP is sent only after it; 1 for the timeouts, where
    // the request had already arrived.
    std::size_t requests_seen;
  };
  // The 353 is the full body size that curl expects, so it changes with the 12.1 fixture. The
  // milliseconds and the bytes received so far vary between runs and are matched loosely.
  const Case cases[] = {
      {"untrusted certificate",
       Json(ReadFixture("transaction-started-11.5.json")),
       {.untrusted_certificate = true},
       "SSL certificate problem: self-signed certificate",
       0},
      {"silent device", silent, {}, R"(Operation timed out after 5\d{3} milliseconds with 0 bytes received)", 1},
      {"body that takes too long",
       trickling,
       {},
       R"(Operation timed out after 5\d{3} milliseconds with \d+ out of 353 bytes received)",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestDevice device({Start(c.answer)}, c.options);
    Result<device::DeviceClient> bound = device::BeginTransaction(ClientAt(device.address()));
    ASSERT_FALSE(bound);
    const std::string prefix = std::string(kStart) + "Post \"https://" + device.address() + "/mgmt/tm/transaction\": ";
    // Must be an ASSERT: substr below throws if the text is shorter than the prefix.
    ASSERT_TRUE(bound.error().text.starts_with(prefix)) << bound.error().text;
    // regex_match has to cover the whole rest of the text, so anything added after curl's message
    // fails the case.
    EXPECT_TRUE(std::regex_match(bound.error().text.substr(prefix.size()), std::regex(c.cause))) << bound.error().text;
    // One connection in each case means that a failed handshake or a timeout isn't tried again.
    EXPECT_EQ(device.ConnectionsAccepted(), 1);
    EXPECT_EQ(device.Requests().size(), c.requests_seen);
  }
}

}  // namespace
