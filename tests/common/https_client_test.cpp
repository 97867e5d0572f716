// The client for outside services: the form encoding byte for byte, which addresses may be asked,
// and what a real HTTPS server on loopback receives and answers (credentials, bodies, caps,
// redirects, untrusted and absent servers).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/https_client.h"
#include "support/https_server.h"

namespace velquorn::https_client {
namespace {

using test::HttpsServer;

// Pairs keep the order they are given in, and names are encoded as well as values, which is why
// the brackets of product_data[name] turn into %5B and %5D.
TEST(FormEncode, WritesTheFormSerialisation) {
  EXPECT_EQ(form_encode({{"unit_amount", "1999"}, {"currency", "usd"},
                         {"product_data[name]", "Invoice INV-0042"}}),
            "unit_amount=1999&currency=usd&product_data%5Bname%5D=Invoice+INV-0042");
  // The row with control bytes passes its length of 3 explicitly; built from the bare literal, the
  // string would stop at the leading NUL and be empty.
  const std::vector<std::pair<std::string, std::string>> components = {
      {"AZaz09*-._", "AZaz09*-._"},
      {"a b", "a+b"},
      {"~!'()", "%7E%21%27%28%29"},
      {"&=+%/?#", "%26%3D%2B%25%2F%3F%23"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {std::string("\0\x01\xFF", 3), "%00%01%FF"},
      {"", ""},
  };
  for (const auto& [text, encoded] : components) EXPECT_EQ(form_encode_component(text), encoded) << text;
  EXPECT_EQ(form_encode({}), "");
  // Empty names and values still write their "=", so a pair is never dropped from the form.
  EXPECT_EQ(form_encode({{"", ""}, {"k", ""}}), "=&k=");
}

TEST(Addresses, HttpsAnywherePlainHttpOnlyToThisMachine) {
  struct Case {
    const char* url;
    bool either;      // under HttpsOrLoopbackHttp
    bool https_only;  // under HttpsOnly
  };
  const Case cases[] = {
      {"https://api.example.com/v1/prices", true, true},
      {"HTTPS://api.example.com/", true, true},
      {"http://127.0.0.1:8080/sf/", true, false},
      {"http://127.9.8.7/", true, false},
      {"http://localhost:3000/", true, false},
      {"http://[::1]:9/", true, false},
      {"http://u:p@127.0.0.1:5/sf/", true, false},
      {"http://example.com/", false, false},
      {"http://127.0.0.1.example.com/", false, false},
      {"http://10.0.0.1/", false, false},
      {"file:///etc/passwd", false, false},
      {"ftp://127.0.0.1/", false, false},
      {"gopher://127.0.0.1/", false, false},
      {"https://", false, false},
      {"not an address", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(address_allowed(c.url, Schemes::HttpsOrLoopbackHttp), c.either) << c.url;
    EXPECT_EQ(address_allowed(c.url, Schemes::HttpsOnly), c.https_only) << c.url;
  }
}

// A GET of an address (designated initialisers would leave -Wextra naming every other member).
Request get(std::string url, Schemes schemes = Schemes::HttpsOrLoopbackHttp) {
  // The method is left at its default, which is GET.
  Request r;
  r.url = std::move(url);
  r.schemes = schemes;
  return r;
}

// Each test starts its own server on loopback and sends through `trusted`, then looks at both
// sides: the answer the client gave and the raw requests the server recorded.
class Client : public ::testing::Test {
 protected:
  // Keeps libcurl from sending the loopback requests through a proxy named in the environment,
  // which could not reach the test's server. The variable is overwritten for the whole process and
  // not put back.
  void SetUp() override { ::setenv("no_proxy", "127.0.0.1", 1); }
  // Given the test server's own certificate to trust. A transport built without it does not accept
  // that server, as the last test shows.
  CurlTransport trusted{test::test_certificate().certificate};

  static std::string body_of(const std::string& request) {
    const auto at = request.find("\r\n\r\n");
    // The blank line that ends the headers is four bytes, CR LF CR LF, and the body starts right
    // after it. A request without one gives an empty string.
    return at == std::string::npos ? std::string() : request.substr(at + 4);
  }
};

TEST_F(Client, APostCarriesItsFormBodyAndBearerToken) {
  HttpsServer server(HttpsServer::answer(200, R"({"id":"price_1"})"));
  Request request;
  request.method = Method::Post;
  request.url = server.url("/v1/prices");
  request.form = form_encode({{"unit_amount", "1999"}, {"currency", "usd"},
                              {"product_data[name]", "Invoice INV-0042"}});
  request.bearer_token = "sk_test_123";
  auto answer = trusted.send(request);
  ASSERT_TRUE(answer) << answer.error().why;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, R"({"id":"price_1"})");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].starts_with("POST /v1/prices HTTP/1.1\r\n")) << requests[0];
  // The line breaks on both sides pin the whole header line, so an extra character before or after
  // the token would fail.
  EXPECT_NE(requests[0].find("\r\nAuthorization: Bearer sk_test_123\r\n"), std::string::npos);
  EXPECT_NE(requests[0].find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"),
            std::string::npos);
  EXPECT_EQ(body_of(requests[0]),
            "unit_amount=1999&currency=usd&product_data%5Bname%5D=Invoice+INV-0042");
}

TEST_F(Client, AGetAddsItsQueryPairsAndBasicCredentials) {
  HttpsServer server(HttpsServer::answer(200, "[]"));
  Request request;
  // The address already carries a query, so the added pairs must be joined with "&" rather than a
  // second "?".
  request.url = server.url("/sf/accounts?version=2");
  // The value holds a space and an "&". Unencoded, the "&" would cut the account short and begin
  // another pair; it has to arrive as a+b%26c.
  request.query = {{"start-date", "1700000000"}, {"account", "a b&c"}};
  // The password contains a colon on purpose. Basic credentials are split at the first colon, so
  // it travels unescaped and still belongs to the password.
  request.basic = std::pair<std::string, std::string>{"user", "p:ss"};
  auto answer = trusted.send(request);
  ASSERT_TRUE(answer) << answer.error().why;
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].starts_with(
      "GET /sf/accounts?version=2&start-date=1700000000&account=a+b%26c HTTP/1.1\r\n"))
      << requests[0];
  // "user:p:ss" in standard base64.
  EXPECT_NE(requests[0].find("\r\nAuthorization: Basic dXNlcjpwOnNz\r\n"), std::string::npos)
      << requests[0];
  EXPECT_EQ(body_of(requests[0]), "");
}

TEST_F(Client, ErrorStatusesAnswerTheirBodyAndRedirectsAreNotFollowed) {
  {
    // An error status is still an answer: send() succeeds and the caller reads the status and the
    // service's own message from the body.
    HttpsServer server(HttpsServer::answer(400, R"({"error":{"message":"No such price"}})"));
    auto answer = trusted.send(get(server.url("/v1/x")));
    ASSERT_TRUE(answer) << answer.error().why;
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->body, R"({"error":{"message":"No such price"}})");
  }
  HttpsServer::Reply moved;
  // The target is a different port from this server's, so a client that followed the redirect
  // would not come back with the 302 checked below.
  moved.head = "HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:1/elsewhere\r\nContent-Length: 0\r\n\r\n";
  HttpsServer server(moved);
  auto answer = trusted.send(get(server.url("/v1/x")));
  ASSERT_TRUE(answer) << answer.error().why;
  EXPECT_EQ(answer->status, 302);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(Client, AnAnswerOverTheCapIsRefusedWithItsStatus) {
  HttpsServer server(HttpsServer::answer(200, std::string(70'000, 'x')));
  Request request = get(server.url("/big"));
  // The body of 70,000 bytes is over this cap of 65,536. The failure still carries status 200, so
  // a caller can tell an oversized answer from no answer.
  request.max_body = 65'536;
  auto answer = trusted.send(request);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, Failure::Kind::TooLarge);
  EXPECT_EQ(answer.error().status, 200);
  request.max_body = 70'000;  // exactly the cap is still whole
  auto whole = trusted.send(request);
  ASSERT_TRUE(whole) << whole.error().why;
  EXPECT_EQ(whole->body.size(), 70'000u);
}

TEST_F(Client, NoServerAnUntrustedOneOrAForbiddenAddressIsNoAnswerAndNamesNoAddress) {
  std::string closed_url;
  {
    // Started only to obtain a port and then destroyed at the end of the block, which leaves an
    // address on which the server no longer listens.
    HttpsServer gone(HttpsServer::answer(200, "{}"));
    closed_url = gone.url("/x");
  }
  auto closed = trusted.send(get(closed_url));
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().kind, Failure::Kind::NoAnswer);

  HttpsServer server(HttpsServer::answer(200, "{}"));
  // Built without the test certificate, so the server's identity cannot be verified and the
  // connection ends before any HTTP request is sent.
  CurlTransport system_authorities;
  auto untrusted = system_authorities.send(get(server.url("/x")));
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().kind, Failure::Kind::NoAnswer);

  // Plain http where only https is spoken, and a scheme that is not the web's: nothing is sent.
  const std::string port = std::to_string(server.port());
  auto plain = trusted.send(get("http://127.0.0.1:" + port + "/x", Schemes::HttpsOnly));
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().kind, Failure::Kind::Address);
  auto file = trusted.send(get("file:///etc/passwd"));
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind, Failure::Kind::Address);
  // Covers the three sends since this server started: the untrusted one fails before its request
  // goes out, and the other two are refused for their address alone.
  EXPECT_TRUE(server.requests().empty());

  // The reason given must say something, yet name neither the host nor the server's port, so the
  // text can be passed on without revealing which address was asked.
  for (const auto* f : {&closed.error(), &untrusted.error(), &plain.error()}) {
    EXPECT_FALSE(f->why.empty());
    EXPECT_EQ(f->why.find("127.0.0.1"), std::string::npos) << f->why;
    EXPECT_EQ(f->why.find(port), std::string::npos) << f->why;
  }
}

}  // namespace
}  // namespace velquorn::https_client
