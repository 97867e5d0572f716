// The SOAP client's reading of answers and writing of calls, through a transport that answers
// from a list and keeps what it was given.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "services/web_connector/qbwc_run_service.h"
#include "services/web_connector/qbwc_soap.h"
#include "services/web_connector/qbwc_xml.h"
#include "services/security/session_secrets.h"
#include "support/command_fixture.h"

namespace velquorn::test {
namespace {

using namespace qbwc;

// The fields are owned strings because post receives string_views, which need not outlive the call
// they were passed to.
struct Sent {
  std::string url;
  std::string action;
  std::string body;
};

// Answers are served in order and the last one is kept, so {A, B} gives A, B, B, B however often a
// client calls.
class ListTransport final : public SoapTransport {
 public:
  explicit ListTransport(std::vector<std::string> answers = {}) : answers_(std::move(answers)) {}
  // The call is recorded before an answer is picked, so sent also shows calls made when the list
  // is empty.
  std::expected<std::string, PostFailure> post(std::string_view url, std::string_view action,
                                               std::string_view body) override {
    sent.push_back({std::string(url), std::string(action), std::string(body)});
    // Without answers the reply is an empty string that counts as a success, not a PostFailure.
    if (answers_.empty()) return std::string();
    std::string next = answers_.front();
    if (answers_.size() > 1) answers_.erase(answers_.begin());
    return next;
  }
  std::vector<Sent> sent;

 private:
  std::vector<std::string> answers_;
};

// The method name builds both the Response and the Result element. inner goes in unescaped, so it
// can be plain text such as 100 or child elements such as the strings of authenticate.
std::string wrap(const std::string& method, const std::string& inner) {
  return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><" +
         method + "Response xmlns=\"http://developer.intuit.com/\"><" + method + "Result>" + inner +
         "</" + method + "Result></" + method + "Response></soap:Body></soap:Envelope>";
}

TEST(QbwcSoap, ValuesAreEscapedInTheirElementsAndLineBreaksKept) {
  ListTransport t({wrap("receiveResponseXML", "100")});
  // The client has to post through this very t, since the checks below read t.sent.
  const soap::Client client{"https://shop.example/qbwc", t};
  ASSERT_TRUE(soap::receive_response_xml(client, "t", "<a>x & \"y\"\n'z'</a>", "", ""));
  // Stops the test here if nothing was posted, because sent[0] would then be out of range.
  ASSERT_EQ(t.sent.size(), 1u);
  EXPECT_EQ(t.sent[0].url, "https://shop.example/qbwc");
  EXPECT_EQ(t.sent[0].action, "http://developer.intuit.com/receiveResponseXML");
  // The searched text runs from response to message, so it also fixes the order of the elements
  // and shows that empty arguments are still written as empty elements. The line break stays a raw
  // newline between the escaped quotes.
  EXPECT_NE(t.sent[0].body.find("<response>&lt;a&gt;x &amp; &quot;y&quot;\n&apos;z&apos;&lt;/a&gt;"
                                "</response><hresult></hresult><message></message>"),
            std::string::npos)
      << t.sent[0].body;
}

// Child names match without regard to letter case, texts are trimmed and other elements are
// skipped: " t1 " and the STRING element give t1 and nvu.
TEST(QbwcSoap, AuthenticateTakesTheStringChildrenInOrder) {
  struct Case {
    std::string answer;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {wrap("authenticate", "<string> t1 </string><STRING>nvu</STRING><other>x</other>"),
       {"t1", "nvu"}},
      {wrap("authenticate", "<other>x</other><string>only</string>"), {"only"}},
      {wrap("authenticate", ""), {}},
      {"<Envelope><Body/></Envelope>", {}},  // no Result at all reads as an empty answer
  };
  for (const auto& c : cases) {
    ListTransport t({c.answer});
    const auto texts = soap::authenticate({"https://x.example/", t}, "u", "p");
    // error() is evaluated only when the assertion fails, which matters because calling it on an
    // expected that holds a value is undefined.
    ASSERT_TRUE(texts) << texts.error();
    EXPECT_EQ(*texts, c.texts) << c.answer;
  }
}

TEST(QbwcSoap, PercentagesAndFaults) {
  struct Case {
    std::string answer;
    // Left empty when the call must fail; error then holds the start of the expected message.
    std::optional<int> percent;
    std::string error;
  };
  const auto pct = [](const std::string& text) { return wrap("receiveResponseXML", text); };
  // Spaces and a leading plus sign are accepted, and -1 is returned as a number like any other.
  // 99999999999 has only digits but exceeds a 32-bit int, so it is refused with the same message
  // as 5%.
  const std::vector<Case> cases = {
      {pct(" 100 "), 100, ""},
      {pct("+5"), 5, ""},
      {pct("-1"), -1, ""},
      {pct("0"), 0, ""},
      {pct("5%"), {}, "The program answered \"5%\" where a percentage was expected."},
      {pct("99999999999"), {}, "The program answered \"99999999999\" where a percentage was expected."},
      {pct(""), {}, "The program answered \"\" where a percentage was expected."},
      {"<Envelope/>", {}, "The program answered \"\" where a percentage was expected."},
      {"<s:Envelope xmlns:s=\"x\"><s:Body><s:Fault><faultstring> Ticket expired </faultstring>"
       "</s:Fault></s:Body></s:Envelope>",
       {}, "The program refused receiveResponseXML: Ticket expired"},
      {"<Envelope><Body><Fault><detail>x</detail></Fault></Body></Envelope>", {},
       "The program refused receiveResponseXML: no reason given"},
      {"not xml", {}, "The program's answer to receiveResponseXML couldn't be read: "},
  };
  for (const auto& c : cases) {
    ListTransport t({c.answer});
    const auto got = soap::receive_response_xml({"https://x.example/", t}, "t", "r", "", "");
    if (c.percent) {
      ASSERT_TRUE(got) << c.answer << ": " << got.error();
      EXPECT_EQ(*got, *c.percent);
    } else {
      ASSERT_FALSE(got) << c.answer;
      // Only the start is compared, because the message for unreadable XML goes on after its colon
      // with detail that the table doesn't spell out.
      EXPECT_TRUE(got.error().starts_with(c.error)) << got.error();
    }
  }
}

TEST(QbwcSoap, TheReasonPhrasesOfStatuses) {
  EXPECT_EQ(http_reason_phrase(404), "Not Found");
  EXPECT_EQ(http_reason_phrase(401), "Unauthorized");
  EXPECT_EQ(http_reason_phrase(302), "Found");
  EXPECT_EQ(http_reason_phrase(299), "");
}

class QbwcBypassTest : public CompanyDbTest {};

TEST_F(QbwcBypassTest, AnAddressThatHidesAnotherHostIsNeverConnectedTo) {
  ASSERT_TRUE(db);
  security::SessionKey key;
  for (const std::string url : {"http://localhost:80@evil.example/", "http://[::1]@evil.example/"}) {
    // Clearing the table leaves one row per round, so the SELECT without a WHERE below finds the
    // id just inserted.
    exec_sql(*db, "DELETE FROM qbwc_connections");
    exec_sql(*db,
             "INSERT INTO qbwc_connections (app_name, app_url, username, password, "
             "run_every_minutes) VALUES ('Shop', '" +
                 url + "', 'u', 'p', 5)");
    const auto id = query_int(*db, "SELECT id FROM qbwc_connections");
    ListTransport t;
    const auto result = run_connection(t, *db, key, id);
    // The refusal arrives as a result with status "error", not as a failed call, so the result
    // itself must be present.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, "error");
    EXPECT_EQ(result->message,
              url + " isn't secure (http://). The Web Connector only connects over https:// except "
                    "on this computer, and so does Velquorn.");
    // The message alone wouldn't show that the refusal came before any post; the empty list does.
    EXPECT_TRUE(t.sent.empty()) << url;
  }
}

}  // namespace
}  // namespace velquorn::test
