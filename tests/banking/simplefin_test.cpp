// The bank feed against a feed server of its own on loopback (tests/fakes/simplefin_fake.py):
// claiming a token, what the server is asked, the strict reading of its answer, the mappings and
// the synchronisation into bank lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/banking/bank_commands.h"
#include "commands/banking/simplefin_commands.h"
#include "common/base64.h"
#include "common/clock.h"
#include "common/https_client.h"
#include "services/banking/simplefin_service.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"
#include "support/loopback_fake.h"

namespace velquorn::test {
namespace {

// Fixture for the feed tests. A test reaches the feature through the command table, checks the
// database behind it and asks the fake what it received. Expected request counts start from zero,
// so they rely on each test having its own fixture object, and with it its own fake.
class FeedTest : public CommandDbTest {
 protected:
  void SetUp() override {
    CommandDbTest::SetUp();
    // A failed ASSERT here skips the test body, but gtest still runs TearDown, which is why
    // TearDown tests db before using it.
    ASSERT_TRUE(db);
    ASSERT_GT(fake.port(), 0);
    // Sync works out its start date from the clock, so the literal dates and seconds expected
    // below hold only while the time is pinned to noon UTC on 15 June 2024.
    pin_clock_to_mid_june_2024();
    // The commands get the same key object the test holds, so locking it from a test takes effect
    // in the next command.
    states.manage(session_key);
    register_bank_commands(table);
    register_simplefin_commands(table);
    table.freeze();
  }
  void TearDown() override {
    // The ledger checks run after each test that got a database, so a test must also leave the
    // books consistent after any rows it edits by hand.
    if (db) {
      EXPECT_TRUE(books_invariants(*db));
    }
    // The fixed time would otherwise outlive this fixture and reach later tests in the same
    // process.
    clock::set_fixed(std::nullopt);
  }

  // A setup token is nothing more than the base64 text of the address the claim is posted to, so a
  // test can make one for any address.
  std::string token_for(const std::string& address) { return base64::encode(address); }
  // The last path part selects how the fake answers: "status-500" gives that status, "blank" an
  // empty address, "bare" an address without credentials. A name can be claimed once per fake, so
  // a second claim needs another name.
  std::string claim_token(const std::string& name) { return token_for(fake.url("/claim/" + name)); }

  // Connects through the fake's claim; the stored address is then "http://u:p@…/sf/".
  void connect() {
    // An ASSERT in a helper returns from the helper alone. The calling test goes on after a failed
    // claim, and its later checks then fail as well.
    ASSERT_TRUE(call("simplefin_claim_token", {{"setupToken", claim_token("main")}}).ok);
  }
  // Stores an access address directly, as a claim would have.
  void store_address(const std::string& address) {
    // An UPDATE without an insert is enough because the connection row exists before any claim.
    // Tests use this for addresses that the fake's claim would not hand out.
    exec("UPDATE simplefin_connection SET access_url = '" + address + "', is_active = 1");
  }

  // What the fake serves for ".../accounts" from now on.
  void serve(const std::string& body, int status = 200) {
    // The status travels in the query and the body is passed as raw text, so the fake can be told
    // to serve text that is not JSON. A 204 confirms that the new answer is in place before the
    // test goes on.
    https_client::CurlTransport t;
    https_client::Request r;
    r.method = https_client::Method::Post;
    r.url = fake.url("/control/accounts?status=" + std::to_string(status));
    r.form = body;
    auto answer = t.send(r);
    ASSERT_TRUE(answer && answer->status == 204);
  }
  // Shorthand for a well-formed set served with status 200. Broken bodies and other statuses go
  // through the overload above.
  void serve(const json& set) { serve(set.dump()); }

  // Every request the fake has had, in order.
  json requests() {
    // Reading the log does not add to it: two reads with no feed call between them give the same
    // size. Counts taken before and after a step can therefore be compared directly.
    https_client::CurlTransport t;
    https_client::Request r;
    r.url = fake.url("/control/requests");
    auto answer = t.send(r);
    // A failed read gives an empty array, so a test that expects requests sees a wrong count
    // instead of an exception from parsing.
    if (!answer) return json::array();
    return json::parse(answer->body);
  }

  // Each account made here shares ledger account 1010 and starts at a balance of 0, so a different
  // balance later comes from the sync or from the test's own SQL.
  std::int64_t bank(const std::string& name) {
    auto stored = ok("create_bank_account", {{"account",
                                              {{"name", name},
                                               {"account_type", "checking"},
                                               {"ledger_account_id", account("1010")},
                                               {"current_balance", 0}}}});
    return stored.value("id", std::int64_t{0});
  }

  // Returns the id of the new mapping, which the command gives back as a bare number. An inactive
  // mapping is still stored; what it changes is whether a sync uses it.
  std::int64_t map(const std::string& feed_id, std::int64_t bank_account, bool active = true) {
    return ok("create_simplefin_mapping", {{"mapping",
                                            {{"simplefin_account_id", feed_id},
                                             {"bank_account_id", bank_account},
                                             {"simplefin_account_name", "Feed " + feed_id},
                                             {"simplefin_org_name", "First Bank"},
                                             {"is_active", active}}}})
        .get<std::int64_t>();
  }

  // The amount is text because the reader refuses a JSON number there. The posted time is in whole
  // seconds since 1970, UTC.
  static json line(const std::string& id, const std::string& amount, std::int64_t posted,
                   const std::string& description) {
    return {{"id", id}, {"posted", posted}, {"amount", amount}, {"description", description}};
  }
  // The fixed balance date, 1718409600, is midnight UTC on 15 June 2024 and is listed as
  // "2024-06-15".
  static json feed_account(const std::string& id, const std::string& balance, json transactions) {
    json a = {{"org", {{"name", "First Bank"}, {"domain", "first.example"}}},
              {"id", id},
              {"name", "Checking " + id},
              {"currency", "USD"},
              {"balance", balance},
              {"balance-date", 1718409600}};
    // Passing nullptr leaves the member out altogether, which a sync treats as an account to pass
    // over. An empty array would instead be a present but empty list.
    if (!transactions.is_null()) a["transactions"] = std::move(transactions);
    return a;
  }

  std::shared_ptr<security::SessionKey> session_key = std::make_shared<security::SessionKey>();
  LoopbackFake fake{"simplefin_fake.py"};
};

// --- tokens and the claim ----------------------------------------------------------------------------

TEST(SetupToken, DecodesStrictlyAndSaysWhy) {
  const std::string address = "http://127.0.0.1:1/claim/x";  // "aHR0cDovLzEyNy4wLjAuMTox…"
  const std::string good = base64::encode(address);
  // One expected string serves both outcomes, so a case states either the decoded address or the
  // full refusal.
  struct Case {
    std::string token;
    std::string expected;  // the address, or the refusal's text
  };
  // White space around a token is dropped, but inside it is refused with its character code and
  // offset. In "QR==" the R stands for 17, binary 010001; one decoded byte uses just its top two
  // bits, and the four left over are not zero, so the last symbol is refused. The final cases are
  // sound base64 whose bytes are not UTF-8: ff can never start a character, and e2 82 is a
  // three-byte one cut short.
  const std::vector<Case> cases = {
      {good, address},
      {" \n" + good + "\r\n\t", address},
      {good.substr(0, 10) + " " + good.substr(10), "Validation error: Invalid setup token: Invalid symbol 32, offset 10."},
      {good.substr(0, 10) + "\n" + good.substr(10), "Validation error: Invalid setup token: Invalid symbol 10, offset 10."},
      // URL-safe letters: "-" and "_" stand where "+" and "/" belong.
      {"ab-d", "Validation error: Invalid setup token: Invalid symbol 45, offset 2."},
      {"ab_d", "Validation error: Invalid setup token: Invalid symbol 95, offset 2."},
      {base64::encode_unpadded(std::string("ab")), "Validation error: Invalid setup token: Invalid padding"},
      {"QR==", "Validation error: Invalid setup token: Invalid last symbol 82, offset 1."},
      {"", ""},
      {base64::encode(std::string("\xff\x41")),
       "Validation error: Invalid setup token encoding: invalid utf-8 sequence of 1 bytes from index 0"},
      {base64::encode(std::string("ab\xe2\x82")),
       "Validation error: Invalid setup token encoding: incomplete utf-8 byte sequence from index 2"},
  };
  for (const auto& c : cases) {
    // An empty token decodes without error to an empty address. It is turned away later, by the
    // address check in the claim.
    auto decoded = models::decode_setup_token(c.token);
    EXPECT_EQ(decoded ? *decoded : decoded.error().to_string(), c.expected) << c.token;
  }
}

TEST_F(FeedTest, AClaimStoresTheTrimmedAddressAndThePageSeesOnlyThatOneIsThere) {
  // Before any claim the command already answers, with an empty address and an inactive flag, so
  // the page needs no special case for a missing connection.
  auto before = ok("get_simplefin_connection");
  EXPECT_EQ(before["access_url"], "");
  EXPECT_EQ(before["is_active"], false);

  connect();
  EXPECT_EQ(text("SELECT access_url FROM simplefin_connection WHERE id = 1"),
            fake.url("/sf/").insert(7, "u:p@"));
  auto after = ok("get_simplefin_connection");
  EXPECT_EQ(keys_of(after), (std::vector<std::string>{"access_url", "is_active", "last_synced_at",
                                                      "created_at", "updated_at"}));
  // The page gets this fixed word in place of the address, which holds the credentials.
  EXPECT_EQ(after["access_url"], "configured");
  EXPECT_EQ(after["is_active"], true);
  // The search covers the whole reply, so credentials leaking through any other member would fail
  // here too.
  EXPECT_EQ(after.dump().find("u:p"), std::string::npos);

  // The claim was one POST with an empty body.
  auto asked = requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["method"], "POST");
  EXPECT_EQ(asked[0]["path"], "/claim/main");
  EXPECT_EQ(asked[0]["body"], "");
}

TEST_F(FeedTest, AFailedClaimSaysWhyAndKeepsTheStoredAddress) {
  // An address is stored first so that each refusal can be shown to leave it alone. A claim that
  // cleared or replaced it before knowing the outcome would fail in the loop.
  store_address("https://kept.example/sf");
  struct Case {
    std::string token;
    std::string refusal;
  };
  // The first five cases reach the fake and fail on its answer; 201 is refused although it is a
  // success status, because a claim accepts 200. The other five are stopped before any request:
  // four by the address check, where even this machine does not excuse the ftp scheme, and the
  // last while decoding.
  const std::vector<Case> cases = {
      {claim_token("status-500"), "Unexpected response from SimpleFIN (status 500)"},
      {claim_token("status-201"), "Unexpected response from SimpleFIN (status 201)"},
      {claim_token("status-404"), "Unexpected response from SimpleFIN (status 404)"},
      {claim_token("status-403"),
       "Token has already been claimed or is invalid. The token may have been compromised. "
       "Please generate a new token from SimpleFIN Bridge."},
      {claim_token("blank"), "Received empty access URL"},
      {"", "Failed to claim token: the address is not an allowed web address"},
      // The address comes from a pasted token: only https, or http to this machine.
      {token_for("file:///etc/passwd"), "Failed to claim token: the address is not an allowed web address"},
      {token_for("http://example.com/claim/x"),
       "Failed to claim token: the address is not an allowed web address"},
      {token_for("ftp://127.0.0.1/claim"), "Failed to claim token: the address is not an allowed web address"},
      {"not base64!", "Validation error: Invalid setup token: Invalid symbol 32, offset 3."},
  };
  for (const auto& c : cases) {
    // The stored address is read again after each case, so a failure points at the token that
    // caused it.
    EXPECT_EQ(refused("simplefin_claim_token", {{"setupToken", c.token}}), c.refusal) << c.token;
    EXPECT_EQ(text("SELECT access_url FROM simplefin_connection WHERE id = 1"),
              "https://kept.example/sf");
  }
  // Only the fake's own addresses reached it.
  EXPECT_EQ(requests().size(), 5u);
}

TEST_F(FeedTest, ATokenIsClaimedOnceAndAClaimWhileConnectedKeepsTheMappings) {
  connect();
  const auto a = bank("Operating");
  map("acct-1", a);
  // connect() has already spent the "main" token, so the fake refuses it the second time.
  EXPECT_EQ(refused("simplefin_claim_token", {{"setupToken", claim_token("main")}}),
            "Token has already been claimed or is invalid. The token may have been compromised. "
            "Please generate a new token from SimpleFIN Bridge.");
  // A fresh token replaces the address in place. This one yields an address without credentials,
  // so the comparison needs no insert, and a changed value proves that the second claim was
  // stored.
  ASSERT_TRUE(call("simplefin_claim_token", {{"setupToken", claim_token("bare")}}).ok);
  EXPECT_EQ(text("SELECT access_url FROM simplefin_connection WHERE id = 1"), fake.url("/sf/"));
  // Claiming again keeps the mappings, unlike disconnecting, which removes them.
  EXPECT_EQ(count("simplefin_account_mappings"), 1);
}

TEST_F(FeedTest, WithEncryptionOnTheAddressIsStoredEncryptedAndLockedCallsAskToUnlock) {
  // Encryption has to be on before the claim, since the test is about how the claim itself writes
  // the address.
  ASSERT_TRUE(credential_service::enable_encryption(*db, *session_key, "correct horse"));
  connect();
  const auto stored = text("SELECT access_url FROM simplefin_connection WHERE id = 1").value_or("");
  EXPECT_TRUE(stored.starts_with("ENC:")) << stored;
  EXPECT_EQ(ok("get_simplefin_connection")["access_url"], "configured");

  serve(json{{"accounts", json::array({feed_account("acct-1", "10.00", nullptr)})}});
  auto listed = ok("simplefin_get_accounts");
  ASSERT_EQ(listed.size(), 1u);
  // The request went to the fake with the claimed credentials, so the stored text was decrypted on
  // the way out.
  EXPECT_EQ(requests().back()["authorization"], "Basic dTpw");

  // Locked: no "ENC:" text goes out as an address, and no token is spent.
  credential_service::clear_session_password(*session_key);
  // Taken after the lock, so that the comparison at the end covers the listing, the sync and the
  // claim together.
  const auto asked = requests().size();
  const std::string unlock =
      "The SimpleFIN access address is encrypted, and the encryption password has not been "
      "entered since Velquorn started. Unlock encryption first (Settings \u2192 Encryption), then "
      "try again.";
  EXPECT_EQ(refused("simplefin_get_accounts"), unlock);
  const auto a = bank("Operating");
  // With a mapping in place, the refusal of the sync cannot be put down to missing mappings.
  map("acct-1", a);
  EXPECT_EQ(refused("simplefin_sync"), unlock);
  // A token works once, so the lock has to be noticed before the claim is posted; otherwise the
  // token would be spent with no way to store its address encrypted.
  EXPECT_NE(refused("simplefin_claim_token", {{"setupToken", claim_token("second")}})
                .find("Unlock encryption first"),
            std::string::npos);
  EXPECT_EQ(requests().size(), asked);
  // The encrypted text is compared as a whole, so rewriting or re-encrypting it during the refused
  // calls would be noticed.
  EXPECT_EQ(text("SELECT access_url FROM simplefin_connection WHERE id = 1"), stored);
}

// --- what the server is asked and how its answer is read -------------------------------------------

TEST_F(FeedTest, TheAccountsRequestCarriesBasicCredentialsAndOneSlashBeforeAccounts) {
  serve(json{{"accounts", json::array()}});
  struct Case {
    std::string address;
    std::string path;
    std::string authorization;
  };
  // However many slashes the stored address ends with, one stands before "accounts": "/sf///" and
  // "/sf" both give "/sf/accounts", and a bare "/" gives "/accounts". An empty password still
  // sends its header.
  const std::vector<Case> cases = {
      {fake.url("/sf/").insert(7, "u:p@"), "/sf/accounts", "Basic dTpw"},
      {fake.url("/sf///").insert(7, "user:p%40ss@"), "/sf/accounts", "Basic dXNlcjpwJTQwc3M="},
      {fake.url("/sf"), "/sf/accounts", "Basic Og=="},  // no credentials: a lone ":"
      {fake.url("/").insert(7, "u:@"), "/accounts", "Basic dTo="},
  };
  for (const auto& c : cases) {
    store_address(c.address);
    ASSERT_TRUE(call("simplefin_get_accounts").ok) << c.address;
    // The call just made is the last one logged, so back() belongs to the current case.
    auto last = requests().back();
    EXPECT_EQ(last["path"], c.path) << c.address;
    EXPECT_EQ(last["authorization"], c.authorization) << c.address;
    EXPECT_EQ(last["query"], "") << c.address;  // the listing asks for no dates
  }
}

TEST_F(FeedTest, TheFetchSendsTheDatesAsGiven) {
  serve(json{{"accounts", json::array()}});
  https_client::CurlTransport transport;
  struct Case {
    // An empty optional leaves its parameter out of the query altogether.
    std::optional<std::int64_t> start, end;
    std::string query;
  };
  // 0 and -1 are real dates here, not signs for "no date". A plain truth test on the value would
  // drop the first case.
  for (const auto& c : std::vector<Case>{{0, std::nullopt, "start-date=0"},
                                         {-1, std::nullopt, "start-date=-1"},
                                         {std::nullopt, 1718452800, "end-date=1718452800"},
                                         {5, 6, "start-date=5&end-date=6"}}) {
    // The service is called directly because the listing command sends no dates and a sync works
    // out its own.
    ASSERT_TRUE(simplefin_service::fetch_account_set(transport, fake.url("/sf/"), c.start, c.end));
    EXPECT_EQ(requests().back()["query"], c.query);
  }
}

TEST_F(FeedTest, RefusedAndUnreadableAnswersGiveTheirTexts) {
  connect();
  struct Case {
    std::string body;
    int status;
    std::string refusal;
  };
  // The one fault in this set is an amount given as a number. The refusal names the exact path,
  // accounts[0].transactions[0].amount, and the value it found.
  const json tx_number = {{"accounts", json::array({feed_account(
                                           "a", "1", json::array({{{"id", "t"},
                                                                   {"posted", 1},
                                                                   {"amount", -12.5},
                                                                   {"description", "x"}}}))})}};
  const json posted_text = {{"accounts", json::array({feed_account(
                                             "a", "1", json::array({line("t", "1", 0, "x")}))})}};
  json posted_as_text = posted_text;
  // The set is sound until this line changes a single member, so the refusal can come from nothing
  // else.
  posted_as_text["accounts"][0]["transactions"][0]["posted"] = "1700000000";
  // Any status but 200 is refused, whatever the body says. The character positions count from one:
  // in "not json" the reader starts on "null" and stops at the "o", character 2; after the closed
  // object, "trailing" starts like "true" and breaks at its "a", character 20. A repeated key is
  // refused instead of letting one of the two values win.
  const std::vector<Case> cases = {
      {"{}", 402,
       "SimpleFIN subscription payment required. Please check your SimpleFIN Bridge account."},
      {"{}", 403, std::string(simplefin_service::kAccessDenied)},
      {"{}", 500, "SimpleFIN returned an error (status 500)"},
      {"{}", 201, "SimpleFIN returned an error (status 201)"},
      {"{}", 200, "Failed to parse response: accounts: missing"},
      {"not json", 200, "Failed to parse response: the text is not valid JSON (at character 2)"},
      {tx_number.dump(), 200,
       "Failed to parse response: accounts[0].transactions[0].amount: expected a string, found "
       "the number -12.5"},
      {posted_as_text.dump(), 200,
       "Failed to parse response: accounts[0].transactions[0].posted: expected a whole number of "
       "seconds, found the string \"1700000000\""},
      {R"({"accounts": [{"org": {}, "id": "a", "id": "b", "name": "n", "currency": "USD",
           "balance": "1", "balance-date": 0}]})",
       200, "Failed to parse response: the text repeats the key \"id\" in one object"},
      {R"({"accounts": []} trailing)", 200,
       "Failed to parse response: the text is not valid JSON (at character 20)"},
  };
  for (const auto& c : cases) {
    // The connection stays in place across the cases; just the served answer changes.
    serve(c.body, c.status);
    EXPECT_EQ(refused("simplefin_get_accounts"), c.refusal) << c.body;
  }
}

TEST_F(FeedTest, UnknownMembersAndAbsentOptionalsAreReadAsNothing) {
  json tx = line("t1", "-3.50", 1718400000, "Coffee");
  // A null optional must read the same as a missing one, so nulls are put at all three levels: the
  // transaction, the account and the set.
  tx["pending"] = nullptr;
  tx["payee"] = nullptr;
  tx["surprise"] = {{"deep", json::array({1, 2})}};
  json account = feed_account("a", "12.5", json::array({tx}));
  account["org"] = {{"sfin-url", "https://x"}, {"unknown", 1}};
  account["extra"] = {{"anything", true}};
  account["available-balance"] = nullptr;
  json body = {{"errors", nullptr}, {"accounts", json::array({account})}, {"more", "x"}};
  // The reader is called on the text itself, with no request, so a failure here lies in the
  // reading.
  auto set = models::read_account_set(body.dump());
  ASSERT_TRUE(set) << set.error().message;
  EXPECT_FALSE(set->errors.has_value());
  ASSERT_EQ(set->accounts.size(), 1u);
  EXPECT_FALSE(set->accounts[0].org.name.has_value());
  ASSERT_TRUE(set->accounts[0].transactions.has_value());
  // The amount keeps its text exactly, trailing zero included. Turning it into a number is left to
  // the sync, which can then report one bad amount without losing the rest.
  EXPECT_EQ((*set->accounts[0].transactions)[0].amount, "-3.50");
  EXPECT_FALSE((*set->accounts[0].transactions)[0].pending.has_value());
}

// --- mappings and the account listing ----------------------------------------------------------------

TEST_F(FeedTest, MappingsAreKeptListedAndEndedWithTheConnection) {
  const auto a = bank("Operating");
  const auto b = bank("Savings");
  const auto first = map("acct-1", a);
  map("acct-2", a);  // two feed accounts may feed one bank account

  // A feed account can be mapped once. The bank account differs from the first mapping's, so the
  // repeated feed id is what gets refused.
  EXPECT_NE(refused("create_simplefin_mapping", {{"mapping",
                                                  {{"simplefin_account_id", "acct-1"},
                                                   {"bank_account_id", b},
                                                   {"is_active", true}}}}),
            "");
  // Here the feed id is new and the bank account does not exist.
  EXPECT_NE(refused("create_simplefin_mapping", {{"mapping",
                                                  {{"simplefin_account_id", "acct-9"},
                                                   {"bank_account_id", 999},
                                                   {"is_active", true}}}}),
            "");
  // is_active has no default in the command. Leaving it out is refused, and the message names it.
  EXPECT_NE(refused("create_simplefin_mapping",
                    {{"mapping", {{"simplefin_account_id", "acct-9"}, {"bank_account_id", b}}}})
                .find("is_active"),
            std::string::npos);
  // No currency given: none stored (the column's default is not taken).
  EXPECT_FALSE(text("SELECT simplefin_currency FROM simplefin_account_mappings WHERE id = ?1", first)
                   .has_value());

  auto listed = ok("get_simplefin_mappings");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["bank_account_name"], "Operating");
  EXPECT_EQ(keys_of(listed[0]).back(), "bank_account_name");

  // The listed row is sent back whole, old bank account name included. The next listing says
  // "Savings", so the name is looked up from the bank account id and not taken from what was sent.
  auto changed = listed[0];
  changed["bank_account_id"] = b;
  changed["is_active"] = false;
  ok("update_simplefin_mapping", {{"mapping", changed}});
  changed.erase("id");
  EXPECT_EQ(refused("update_simplefin_mapping", {{"mapping", changed}}),
            "Validation error: Mapping ID required");
  listed = ok("get_simplefin_mappings");
  EXPECT_EQ(listed[0]["bank_account_name"], "Savings");
  EXPECT_EQ(listed[0]["is_active"], false);

  // The listing marks mapped accounts, inactive ones too, and reads balances and dates.
  connect();
  // Three oddities in one account: a balance with a thousands comma, a date before 1970 and an
  // organisation without a name. They are listed as 0, "1969-12-31" and null, so one odd account
  // does not fail the listing.
  json odd = feed_account("acct-3", "1,000.00", nullptr);
  odd["balance-date"] = -86400;
  odd["org"] = json::object();
  serve(json{{"accounts", json::array({feed_account("acct-1", "-42.10", nullptr), odd})}});
  auto accounts = ok("simplefin_get_accounts");
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(keys_of(accounts[0]),
            (std::vector<std::string>{"id", "name", "org_name", "currency", "balance",
                                      "balance_date", "is_mapped", "mapped_bank_account_id",
                                      "mapped_bank_account_name"}));
  EXPECT_EQ(accounts[0]["is_mapped"], true);
  // The account shown is the one the update moved the mapping to, not the one it was created with.
  EXPECT_EQ(accounts[0]["mapped_bank_account_id"], b);
  EXPECT_EQ(accounts[0]["balance"], -42.10);
  EXPECT_EQ(accounts[0]["balance_date"], "2024-06-15");
  EXPECT_EQ(accounts[1]["is_mapped"], false);
  EXPECT_TRUE(accounts[1]["org_name"].is_null());
  EXPECT_EQ(accounts[1]["balance"], 0);
  EXPECT_EQ(accounts[1]["balance_date"], "1969-12-31");

  ok("delete_simplefin_mapping", {{"id", first}});
  // Deleting an id that does not exist succeeds and removes nothing.
  ok("delete_simplefin_mapping", {{"id", 12345}});
  EXPECT_EQ(count("simplefin_account_mappings"), 1);

  // Set by hand because no sync runs in this test. The value has to survive the disconnect below.
  exec("UPDATE simplefin_connection SET last_synced_at = '2024-06-01 10:00:00'");
  ok("simplefin_disconnect");
  EXPECT_EQ(ok("get_simplefin_mappings"), json::array());
  auto gone = ok("get_simplefin_connection");
  EXPECT_EQ(gone["access_url"], "");
  EXPECT_EQ(gone["is_active"], false);
  EXPECT_EQ(gone["last_synced_at"], "2024-06-01 10:00:00");
  // Once disconnected, the listing is refused before anything is sent.
  const auto asked = requests().size();
  EXPECT_EQ(refused("simplefin_get_accounts"), simplefin_service::kNotConnected);
  EXPECT_EQ(requests().size(), asked);
}

// --- synchronisation ----------------------------------------------------------------------------------

TEST_F(FeedTest, ASyncStoresNewLinesReplacesBalancesRunsRulesAndASecondRunSkipsEverything) {
  connect();
  const auto a = bank("Operating");
  const auto b = bank("Savings");
  map("acct-1", a);
  map("acct-2", b);
  map("acct-off", b, false);  // inactive: ignored although the server returns it
  // 77 differs from the starting balance and from the served "$9", so finding it after the sync
  // shows that the stored balance was kept.
  exec("UPDATE bank_accounts SET current_balance = 77 WHERE id = " + std::to_string(b));
  // The rule text is lower case and the feed's description upper case. The payee is "Cafe" and the
  // memo "latte", so the match can come only from the description.
  ok("save_bank_rule", {{"rule", {{"name", "Coffee"},
                                   {"match_text", "coffee"},
                                   {"category_account_id", account("6000")},
                                   {"auto_post", true}}}});

  json coffee = line("c1", "-4.50", 1718409600 + 1800, "COFFEE SHOP");  // 00:30 UTC on the 15th
  coffee["transacted_at"] = 1718323200;                                  // the 14th
  coffee["payee"] = "Cafe";
  coffee["memo"] = "latte";
  // Five entries, two of which count as synced: the first acct-1 and acct-2. Their sound lines are
  // c1, d1, zero and s1, which gives the 4 imported; "bad" becomes an error without stopping the
  // lines after it.
  json set = {{"accounts",
               json::array({feed_account("acct-1", "1500.25",
                                         json::array({coffee, line("d1", "250", 1718409600, "Deposit"),
                                                      line("bad", "12,34", 1718409600, "Comma"),
                                                      line("zero", "0.00", 1718409600, "Zero")})),
                            // an unreadable balance keeps the stored one
                            feed_account("acct-2", "$9", json::array({line("s1", "-1e2", 0, "Fee")})),
                            feed_account("acct-off", "5", json::array({line("o1", "1", 0, "Off")})),
                            feed_account("unmapped", "5", json::array({line("u1", "1", 0, "U")})),
                            feed_account("acct-1", "1", nullptr)})}};  // no transactions: passed over
  serve(set);

  auto r = ok("simplefin_sync");
  EXPECT_EQ(keys_of(r), (std::vector<std::string>{"accounts_synced", "transactions_imported",
                                                  "transactions_skipped", "errors", "rules"}));
  EXPECT_EQ(r["accounts_synced"], 2);
  EXPECT_EQ(r["transactions_imported"], 4);
  EXPECT_EQ(r["transactions_skipped"], 0);
  EXPECT_EQ(r["errors"], json::array({"Failed to import transaction bad: the amount \"12,34\" is not a number"}));
  EXPECT_EQ(r["rules"]["categorized"], 1);
  // The pinned noon is 1718452800; 90 days are 7776000 seconds, and the difference is 1710676800.
  EXPECT_EQ(requests().back()["query"], "start-date=1710676800");  // 90 days before the 15th, noon

  // The second acct-1 entry carries a balance of "1" but no transactions. Had it not been passed
  // over, it would have overwritten 1500.25.
  EXPECT_EQ(real("SELECT current_balance FROM bank_accounts WHERE id = ?1", a), 1500.25);
  EXPECT_EQ(real("SELECT current_balance FROM bank_accounts WHERE id = ?1", b), 77);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bank_transactions WHERE transaction_id = 'bad'"), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bank_transactions WHERE transaction_id = 'o1'"), 0);
  // The transaction date comes from transacted_at and the post date from posted, which is why they
  // are a day apart here.
  EXPECT_EQ(text("SELECT transaction_date || '|' || post_date || '|' || amount || '|' || "
                 "transaction_type || '|' || payee || '|' || memo || '|' || original_description "
                 "FROM bank_transactions WHERE transaction_id = 'c1'"),
            "2024-06-14|2024-06-15|-4.5|DEBIT|Cafe|latte|COFFEE SHOP");
  // Without transacted_at both dates come from posted, where 0 is a real date, the first day of
  // 1970. The exponent form "-1e2" is read as -100.
  EXPECT_EQ(text("SELECT transaction_date || '|' || post_date || '|' || amount || '|' || transaction_type "
                 "FROM bank_transactions WHERE transaction_id = 's1'"),
            "1970-01-01|1970-01-01|-100.0|DEBIT");
  // Zero counts as money in: an amount has to be below zero to become a DEBIT.
  EXPECT_EQ(text("SELECT transaction_type FROM bank_transactions WHERE transaction_id = 'zero'"), "CREDIT");
  // One batch per account.
  EXPECT_EQ(integer("SELECT COUNT(DISTINCT import_batch_id) FROM bank_transactions"), 2);
  EXPECT_TRUE(text("SELECT last_synced_at FROM simplefin_connection WHERE id = 1").has_value());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM simplefin_account_mappings WHERE last_synced_at IS NOT NULL"), 2);
  EXPECT_TRUE(books_invariants(*db));

  // The same answer again: nothing new, the balance written again.
  exec("UPDATE bank_accounts SET current_balance = 0 WHERE id = " + std::to_string(a));
  r = ok("simplefin_sync");
  EXPECT_EQ(r["transactions_imported"], 0);
  EXPECT_EQ(r["transactions_skipped"], 4);
  // The bad line was never stored, so it is not among the 4 skipped and is reported again on each
  // run.
  EXPECT_EQ(r["errors"].size(), 1u);
  EXPECT_EQ(r["rules"]["categorized"], 0);
  EXPECT_EQ(real("SELECT current_balance FROM bank_accounts WHERE id = ?1", a), 1500.25);
  EXPECT_EQ(count("bank_transactions"), 4);
}

TEST_F(FeedTest, OneBankAccountsSyncTakesOnlyItsMappings) {
  connect();
  const auto a = bank("Operating");
  const auto b = bank("Savings");
  const auto c = bank("Unlinked");
  map("acct-1", a);
  map("acct-2", b);
  // A line already on another bank account is still new to this one.
  serve(json{{"accounts", json::array({feed_account("acct-1", "1", json::array({line("x", "1", 0, "X")})),
                                       feed_account("acct-2", "2", json::array({line("x", "1", 0, "X")}))})}});
  auto r = ok("simplefin_sync_account", {{"bankAccountId", b}});
  EXPECT_EQ(r["accounts_synced"], 1);
  EXPECT_EQ(r["transactions_imported"], 1);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bank_transactions WHERE bank_account_id = ?1", a), 0);
  r = ok("simplefin_sync");
  // The full run imports x for the first account and skips it for the second, which already has it
  // from the run before.
  EXPECT_EQ(r["transactions_imported"], 1);
  EXPECT_EQ(r["transactions_skipped"], 1);

  const auto asked = requests().size();
  // An account without a mapping is refused before any request, as the count at the end confirms.
  EXPECT_EQ(refused("simplefin_sync_account", {{"bankAccountId", c}}),
            "This bank account is not linked to a SimpleFIN account.");
  ok("simplefin_disconnect");
  EXPECT_EQ(refused("simplefin_sync"), simplefin_service::kNotConnected);
  // Disconnecting removed the mappings, so this new connection starts with none and the sync has
  // nothing to fetch for.
  ASSERT_TRUE(call("simplefin_claim_token", {{"setupToken", claim_token("again")}}).ok);
  EXPECT_EQ(refused("simplefin_sync"),
            "No account mappings configured. Please map your SimpleFIN accounts to local bank "
            "accounts first.");
  EXPECT_EQ(requests().size(), asked + 1);  // only the second claim
  // Lines imported earlier stay when the connection they came from is ended.
  EXPECT_EQ(count("bank_transactions"), 2);
}

TEST_F(FeedTest, AFailedFetchWritesNothing) {
  connect();
  const auto a = bank("Operating");
  map("acct-1", a);
  // The mapping is sound and the server refuses, so the sync fails at the fetch, before it has
  // anything to store.
  serve("{}", 403);
  EXPECT_EQ(refused("simplefin_sync"), simplefin_service::kAccessDenied);
  EXPECT_EQ(count("bank_transactions"), 0);
  // Neither the connection nor the bank account may be stamped, or a failed run would look like a
  // successful one.
  EXPECT_FALSE(text("SELECT last_synced_at FROM simplefin_connection WHERE id = 1").has_value());
  EXPECT_FALSE(text("SELECT last_synced_at FROM bank_accounts WHERE id = ?1", a).has_value());
}

TEST_F(FeedTest, NoReplyOrErrorCarriesTheAccessAddress) {
  // The password and the user name are distinctive words, so finding either in a reply means that
  // it came from the address.
  const std::string secret = "s3cr3t-pw";
  store_address("http://feeduser:" + secret + "@127.0.0.1:1/sf/");  // nothing listens on port 1
  const auto a = bank("Operating");
  map("acct-1", a);
  // These cover a failed listing, a failed sync and a successful read of the connection, so both
  // error texts and reply values are searched.
  for (const char* command : {"simplefin_get_accounts", "simplefin_sync", "get_simplefin_connection"}) {
    auto reply = call(command);
    const std::string seen = reply.ok ? reply.value.dump() : reply.text;
    EXPECT_EQ(seen.find(secret), std::string::npos) << command << ": " << seen;
    EXPECT_EQ(seen.find("feeduser"), std::string::npos) << command << ": " << seen;
  }
  EXPECT_TRUE(refused("simplefin_sync").starts_with("Failed to fetch accounts: "));
  // Each address below fails at a different stage: one has a form that cannot be used, one is no
  // address at all, and the last is well formed but plain http to another machine, which is
  // refused like the claim's.
  store_address("file:///tmp/x");
  EXPECT_EQ(refused("simplefin_sync"), "Failed to parse access URL");
  store_address("not an address");
  EXPECT_TRUE(refused("simplefin_sync").starts_with("Invalid access URL: "));
  store_address("http://u:p@192.0.2.1/sf/");
  EXPECT_EQ(refused("simplefin_sync"),
            "Failed to fetch accounts: the address is not an allowed web address");
}

}  // namespace
}  // namespace velquorn::test
