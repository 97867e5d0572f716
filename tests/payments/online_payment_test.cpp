// Online payment of invoices against the payment server's stand-in on loopback: the settings and
// their write-only keys, the link a payment is taken through (its exact requests), and the check
// that records what was paid once and only once.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/sales/customer_commands.h"
#include "commands/sales/invoice_commands.h"
#include "commands/sales/payment_commands.h"
#include "common/clock.h"
#include "payments/stripe_fake.h"
#include "services/sales/invoice_payment_service.h"
#include "services/sales/online_payment_service.h"
#include "services/sales/stripe_service.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"
#include "support/https_server.h"
#include "support/test_certificate.h"

namespace velquorn::test {
namespace {

namespace ops = online_payment_service;
constexpr const char* kSecret = "sk_test_51ExampleSecretKey9xQz";
constexpr const char* kNotEnabled =
    "Online payments are not enabled. Turn on Stripe under Settings \u2192 Payments.";
const std::string kMask(credential_service::kSecretMask);

class OnlinePaymentTest : public CommandDbTest {
 protected:
  void SetUp() override {
    CommandDbTest::SetUp();
    ASSERT_TRUE(db);
    pin_clock_to_mid_june_2024();
    states.manage(session_key);
    register_customer_commands(table);
    register_invoice_commands(table);
    register_payment_commands(table);
    table.freeze();
    auto c = ok("create_customer", {{"customer", {{"company_name", "Acme Supply"}}}});
    acme = c["id"].get<std::int64_t>();
    stripe_service::Endpoint where;
    where.base_url = fake.base();
    stripe_service::set_endpoint(where);
  }
  void TearDown() override {
    if (db) { EXPECT_TRUE(books_invariants(*db)); }
    stripe_service::set_endpoint(std::nullopt);
    clock::set_fixed(std::nullopt);
  }

  void enable(json extra = json::object()) {
    json s = {{"id", 1}, {"stripe_enabled", true}, {"stripe_secret_key", kSecret}};
    s.update(extra);
    ok("update_payment_settings", {{"settings", s}});
  }
  // An invoice numbered `number` of one line, in the currency given.
  std::int64_t invoice(double amount, std::string currency = "USD", std::string number = "INV-0042") {
    json inv = {{"invoice_number", number},       {"customer_id", acme},
                {"invoice_date", "2024-06-01"},   {"due_date", "2024-07-01"},
                {"currency_code", currency},
                {"line_items", {{{"description", "Consulting"}, {"quantity", 1},
                                 {"unit_price", amount}, {"line_order", 0}}}}};
    return ok("create_invoice", {{"invoice", inv}})["id"].get<std::int64_t>();
  }
  json make_link(std::int64_t id) { return ok("create_stripe_payment_link", {{"invoiceId", id}}); }
  json check(std::int64_t id) { return ok("reconcile_invoice_payment", {{"invoiceId", id}}); }
  std::int64_t stripe_payments(std::int64_t id) {
    return integer("SELECT COUNT(*) FROM payments WHERE invoice_id = ?1 AND payment_method = 'Stripe'",
                   id);
  }

  StripeFake fake;
  std::shared_ptr<security::SessionKey> session_key = std::make_shared<security::SessionKey>();
  std::int64_t acme = 0;
};

TEST_F(OnlinePaymentTest, ALinkChargesTheInvoicesOwnCurrencyInItsSmallestUnit) {
  enable();
  exec("INSERT OR IGNORE INTO currencies (code, name, symbol, decimal_places, is_active) "
       "VALUES ('JPY', 'Japanese Yen', '\u00a5', 0, 1), ('EUR', 'Euro', '\u20ac', 2, 1)");
  exec("INSERT INTO exchange_rates (from_currency_code, to_currency_code, rate, effective_date) "
       "VALUES ('EUR', 'USD', 1.08, '2024-01-01'), ('JPY', 'USD', 0.0064, '2024-01-01')");
  const struct {
    const char* currency;
    double amount;
    const char* body;
    const char* stored_currency;
  } cases[] = {
      {"USD", 19.99, "unit_amount=1999&currency=usd&product_data%5Bname%5D=Invoice+INV-0042", "usd"},
      {"EUR", 19.99, "unit_amount=1999&currency=eur&product_data%5Bname%5D=Invoice+INV-0043", "eur"},
      {"JPY", 1999, "unit_amount=1999&currency=jpy&product_data%5Bname%5D=Invoice+INV-0044", "jpy"},
      {"USD", 0.006, "unit_amount=1&currency=usd&product_data%5Bname%5D=Invoice+INV-0045", "usd"},
  };
  int n = 42;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.currency);
    const auto id = invoice(c.amount, c.currency, fmt::format("INV-{:04}", n++));
    const json link = make_link(id);
    const json sent = fake.requests();
    ASSERT_GE(sent.size(), 2u);
    const json& price = sent[sent.size() - 2];
    EXPECT_EQ(price["method"], "POST");
    EXPECT_EQ(price["path"], "/v1/prices");
    EXPECT_EQ(price["body"], c.body);
    EXPECT_EQ(price["authorization"], std::string("Bearer ") + kSecret);
    EXPECT_EQ(price["content_type"], "application/x-www-form-urlencoded");
    const json& made = sent.back();
    EXPECT_EQ(made["path"], "/v1/payment_links");
    EXPECT_EQ(made["body"], fmt::format("line_items%5B0%5D%5Bprice%5D=price_{}&line_items%5B0%5D%5B"
                                        "quantity%5D=1",
                                        sent.size() / 2));
    EXPECT_EQ(link["currency"], c.stored_currency);
    EXPECT_EQ(link["status"], "active");
    EXPECT_EQ(link["stripe_payment_link_id"], fmt::format("plink_{}", sent.size() / 2));
    const json active = ok("get_active_payment_link", {{"invoiceId", id}});
    EXPECT_EQ(active["id"], link["id"]);
    EXPECT_EQ(active["link_url"], link["link_url"]);
  }
}

TEST_F(OnlinePaymentTest, APaidSessionIsRecordedOnceAtItsAmount) {
  enable();
  const auto id = invoice(80.00);
  const json link = make_link(id);
  EXPECT_EQ(check(id), json({{"paid", false}, {"amount", 0.0}}));  // nothing paid yet

  fake.control({{"pay", {{"link", link["stripe_payment_link_id"]}, {"amount_total", 5000},
                         {"payment_intent", "pi_3Ab"}}}});
  EXPECT_EQ(check(id), json({{"paid", true}, {"amount", 50.0}}));
  EXPECT_EQ(stripe_payments(id), 1);
  EXPECT_EQ(text("SELECT reference_number || '|' || notes || '|' || payment_date || '|' || amount "
                 "FROM payments WHERE invoice_id = ?1",
                 id),
            "pi_3Ab|Paid online via Stripe|2024-06-15|50.0");
  EXPECT_DOUBLE_EQ(real("SELECT balance_due FROM invoices WHERE id = ?1", id), 30.0);
  EXPECT_TRUE(ok("get_active_payment_link", {{"invoiceId", id}}).is_null());
  const json all = ok("get_invoice_payment_links", {{"invoiceId", id}});
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["status"], "completed");

  // The link is done: a second check finds nothing to record.
  EXPECT_EQ(check(id), json({{"paid", false}, {"amount", 0.0}}));
  EXPECT_EQ(stripe_payments(id), 1);
}

TEST_F(OnlinePaymentTest, APaymentAlreadyRecordedByItsReferenceIsNotRecordedAgain) {
  enable();
  const auto id = invoice(80.00);
  const json link = make_link(id);
  // As when the payment was recorded but the link could not be marked.
  invoice_payment_service::Payment earlier;
  earlier.invoice_id = id;
  earlier.payment_date = "2024-06-14";
  earlier.amount = 50;
  earlier.payment_method = "Stripe";
  earlier.reference_number = "pi_3Ab";
  ASSERT_TRUE(invoice_payment_service::record_invoice_payment(*db, earlier));
  fake.control({{"pay", {{"link", link["stripe_payment_link_id"]}, {"amount_total", 5000},
                         {"payment_intent", "pi_3Ab"}}}});
  EXPECT_EQ(check(id), json({{"paid", false}, {"amount", 0.0}}));
  EXPECT_EQ(stripe_payments(id), 1);
}

TEST_F(OnlinePaymentTest, TheBooksRefuseOneCardPaymentRecordedTwice) {
  const auto id = invoice(80.00);
  invoice_payment_service::Payment p;
  p.invoice_id = id;
  p.payment_date = "2024-06-14";
  p.amount = 10;
  p.payment_method = "Stripe";
  p.reference_number = "pi_same";
  ASSERT_TRUE(invoice_payment_service::record_invoice_payment(*db, p));
  auto second = invoice_payment_service::record_invoice_payment(*db, p);
  ASSERT_TRUE(second);
  const auto verdict = books_invariants(*db);
  EXPECT_FALSE(verdict);
  EXPECT_NE(std::string(verdict.message()).find("holds the card payment \"pi_same\" 2 times"),
            std::string::npos)
      << verdict.message();
  ASSERT_TRUE(invoice_payment_service::delete_invoice_payment(*db, *second->id));
}

TEST_F(OnlinePaymentTest, TwoChecksAtOnceRecordOnePayment) {
  enable();
  const auto id = invoice(80.00);
  const json link = make_link(id);
  fake.control({{"pay", {{"link", link["stripe_payment_link_id"]}, {"amount_total", 5000},
                         {"payment_intent", "pi_twice"}}}});
  fake.control({{"delay", 0.4}});  // both checks are waiting on the server together
  Reply first, second;
  std::thread a([&] { first = call("reconcile_invoice_payment", {{"invoiceId", id}}); });
  std::thread b([&] { second = call("reconcile_invoice_payment", {{"invoiceId", id}}); });
  a.join();
  b.join();
  ASSERT_TRUE(first.ok) << first.text;
  ASSERT_TRUE(second.ok) << second.text;
  EXPECT_NE(first.value["paid"], second.value["paid"]);
  EXPECT_EQ(stripe_payments(id), 1);
}

TEST_F(OnlinePaymentTest, APaymentOverTheBalanceIsRefusedAndTheLinkStaysActive) {
  enable();
  const auto id = invoice(19.99);
  const json link = make_link(id);
  fake.control({{"pay", {{"link", link["stripe_payment_link_id"]}, {"amount_total", 99900},
                         {"payment_intent", "pi_over"}}}});
  EXPECT_EQ(refused("reconcile_invoice_payment", {{"invoiceId", id}}),
            "Validation error: Payment amount 999.00 exceeds balance due 19.99");
  EXPECT_EQ(stripe_payments(id), 0);
  EXPECT_EQ(ok("get_active_payment_link", {{"invoiceId", id}})["status"], "active");
}

TEST_F(OnlinePaymentTest, TheLinkIdIsPercentEncodedInTheAddress) {
  enable();
  const auto id = invoice(80.00);
  ops::InvoicePaymentLink odd;
  odd.invoice_id = id;
  odd.stripe_payment_link_id = "plink 7&limit=1";
  odd.link_url = "https://pay.example/odd";
  odd.amount = 80;
  ASSERT_TRUE(ops::insert_payment_link(*db, odd));
  fake.control({{"pay", {{"link", "plink 7&limit=1"}, {"amount_total", 8000}, {"payment_intent", "pi_odd"}}}});
  EXPECT_EQ(check(id), json({{"paid", true}, {"amount", 80.0}}));
  EXPECT_EQ(fake.requests().back()["path"],
            "/v1/checkout/sessions?payment_link=plink+7%26limit%3D1&limit=10");
}

TEST_F(OnlinePaymentTest, TheServersRefusalsReachThePageAndNothingIsWritten) {
  enable();
  const auto id = invoice(19.99);
  const struct {
    const char* path;
    int status;
    const char* body;
    const char* content_type;
    std::string expected;
  } cases[] = {
      {"/v1/prices", 400, R"({"error": {"message": "Invalid API Key provided: sk_test_****"}})",
       "application/json", "Invalid API Key provided: sk_test_****"},
      {"/v1/prices", 402, R"({"error": {"type": "card_error"}})", "application/json",
       "Stripe request failed"},
      {"/v1/prices", 502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html",
       "Unexpected Stripe response: "},
      {"/v1/prices", 200, R"({"object": "price"})", "application/json",
       "Stripe did not return a price id"},
      {"/v1/payment_links", 200, R"({"object": "payment_link", "url": "https://x"})",
       "application/json", "Stripe did not return a payment link id"},
      {"/v1/payment_links", 200, R"({"id": "plink_9"})", "application/json",
       "Stripe did not return a payment URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    fake.control({{"reply", {{"path", c.path}, {"status", c.status}, {"body", c.body},
                             {"content_type", c.content_type}}}});
    const std::string why = refused("create_stripe_payment_link", {{"invoiceId", id}});
    if (c.expected.ends_with(": "))
      EXPECT_TRUE(why.starts_with(c.expected) && why.size() > c.expected.size()) << why;
    else
      EXPECT_EQ(why, c.expected);
    fake.control({{"reply", {{"path", c.path}, {"clear", true}}}});
  }
  EXPECT_EQ(count("invoice_payment_links"), 0);

  // A session list that cannot be read records nothing either.
  const json link = make_link(id);
  fake.control({{"reply", {{"path", "/v1/checkout/sessions"}, {"status", 200}, {"body", "{\"data\": [tru"}}}});
  EXPECT_TRUE(refused("reconcile_invoice_payment", {{"invoiceId", id}})
                  .starts_with("Unexpected Stripe response: "));
  EXPECT_EQ(stripe_payments(id), 0);
  EXPECT_EQ(ok("get_active_payment_link", {{"invoiceId", id}})["id"], link["id"]);
}

TEST_F(OnlinePaymentTest, ARefusedConnectionSaysSoWithoutTheKey) {
  enable();
  const auto id = invoice(19.99);
  stripe_service::Endpoint closed;
  closed.base_url = "http://127.0.0.1:1/v1";
  stripe_service::set_endpoint(closed);
  const std::string why = refused("create_stripe_payment_link", {{"invoiceId", id}});
  EXPECT_TRUE(why.starts_with("Could not reach Stripe (")) << why;
  EXPECT_TRUE(why.ends_with("). Check your internet connection and try again.")) << why;
  EXPECT_EQ(why.find(kSecret), std::string::npos);
  EXPECT_EQ(why.find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(count("invoice_payment_links"), 0);
}

TEST_F(OnlinePaymentTest, TlsIsVerifiedAgainstTheAuthorityGiven) {
  enable();
  const auto id = invoice(19.99);
  HttpsServer server(HttpsServer::answer(200, R"({"id": "obj_1", "url": "https://pay.example/l"})"));
  ::setenv("no_proxy", "127.0.0.1", 1);
  stripe_service::Endpoint where;
  where.base_url = server.url("/v1");
  where.trusted_certificates = test_certificate().certificate;
  auto trusted = stripe_service::transport_for(where);
  auto made = ops::issue_stripe_payment_link(*db, *session_key, trusted, where, id);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(made->link_url, "https://pay.example/l");
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_NE(server.requests()[0].find("Authorization: Bearer sk_test_51ExampleSecretKey9xQz"),
            std::string::npos);

  // The same self-signed server without its authority is refused before anything is sent.
  where.trusted_certificates.reset();
  auto system = stripe_service::transport_for(where);
  auto refused_link = ops::issue_stripe_payment_link(*db, *session_key, system, where, id);
  ASSERT_FALSE(refused_link);
  EXPECT_TRUE(refused_link.error().message.starts_with("Could not reach Stripe (")) << refused_link.error().message;
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(count("invoice_payment_links"), 1);
}

TEST_F(OnlinePaymentTest, WhatIsAskedBeforeAnyRequest) {
  const auto id = invoice(19.99);
  EXPECT_EQ(refused("create_stripe_payment_link", {{"invoiceId", id}}), kNotEnabled);
  // The link is looked up before the settings.
  EXPECT_EQ(check(id), json({{"paid", false}, {"amount", 0.0}}));
  exec("UPDATE payment_settings SET stripe_enabled = 2, stripe_secret_key = 'sk_x'");
  EXPECT_EQ(refused("create_stripe_payment_link", {{"invoiceId", id}}), kNotEnabled);
  exec("UPDATE payment_settings SET stripe_enabled = 1, stripe_secret_key = ' \n '");
  EXPECT_EQ(refused("create_stripe_payment_link", {{"invoiceId", id}}),
            "Stripe secret key is not configured. Add it under Settings \u2192 Payments.");
  enable();
  exec("UPDATE invoices SET balance_due = 0.005 WHERE id = " + std::to_string(id));
  EXPECT_EQ(refused("create_stripe_payment_link", {{"invoiceId", id}}), "This invoice has no balance due.");
  EXPECT_EQ(refused("create_stripe_payment_link", {{"invoiceId", 999}}), "Not found: Invoice 999 not found");
  // A link recorded by hand is never reported paid, and asks the server nothing.
  exec("UPDATE invoices SET balance_due = 19.99 WHERE id = " + std::to_string(id));
  ok("create_payment_link", {{"invoiceId", id}, {"linkUrl", "https://pay.example/manual"}, {"amount", 19.99}});
  EXPECT_EQ(check(id), json({{"paid", false}, {"amount", 0.0}}));
  EXPECT_TRUE(fake.requests().empty());
  // An amount past what the books hold is refused before anything is stored.
  const auto links = count("invoice_payment_links");
  EXPECT_NE(refused("create_payment_link",
                    {{"invoiceId", id}, {"linkUrl", "https://pay.example/huge"}, {"amount", 1e15}})
                .find("Amount"),
            std::string::npos);
  // Customers are sent the link: only a secure web page is one.
  for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,<b>pay</b>",
                          "http://pay.example/x", "https://", "pay.example/x", ""})
    EXPECT_EQ(refused("create_payment_link", {{"invoiceId", id}, {"linkUrl", url}, {"amount", 1}}),
              "Validation error: A payment link must be a web address beginning with https://")
        << url;
  EXPECT_EQ(count("invoice_payment_links"), links);
}

TEST_F(OnlinePaymentTest, TheKeysAreWriteOnly) {
  enable({{"stripe_webhook_secret", "whsec_short"}, {"stripe_publishable_key", "pk_test_123"}});
  json shown = ok("get_payment_settings");
  EXPECT_EQ(shown["stripe_secret_key"], kMask + "9xQz");
  EXPECT_EQ(shown["stripe_webhook_secret"], kMask);  // under twelve: the bare mask
  EXPECT_EQ(shown["stripe_publishable_key"], "pk_test_123");
  EXPECT_TRUE(shown["stripe_enabled"].get<bool>());

  // The form sent back as shown, and with the key left blank, keeps the stored keys.
  for (const json& sent : {shown["stripe_secret_key"], json("")}) {
    json form = shown;
    form["stripe_secret_key"] = sent;
    form["payment_instructions"] = "Wire to account 1234";
    const json answer = ok("update_payment_settings", {{"settings", form}});
    EXPECT_EQ(answer["stripe_secret_key"], kMask + "9xQz");
    EXPECT_EQ(text("SELECT stripe_secret_key FROM payment_settings"), kSecret);
    EXPECT_EQ(text("SELECT stripe_webhook_secret FROM payment_settings"), "whsec_short");
  }
  // A new key replaces it.
  json form = shown;
  form["stripe_secret_key"] = "sk_test_another_key_0042";
  EXPECT_EQ(ok("update_payment_settings", {{"settings", form}})["stripe_secret_key"], kMask + "0042");
  EXPECT_EQ(text("SELECT stripe_secret_key FROM payment_settings"), "sk_test_another_key_0042");

  // An argument without its flag or id is refused before anything is written.
  for (const char* missing : {"id", "stripe_enabled"}) {
    json bad = shown;
    bad.erase(missing);
    EXPECT_NE(call("update_payment_settings", {{"settings", bad}}).ok, true) << missing;
  }
  // A payout account that names no bank account is refused by the database.
  form["stripe_payout_account_id"] = 9999;
  EXPECT_TRUE(refused("update_payment_settings", {{"settings", form}}).starts_with("Validation error: "));
}

TEST_F(OnlinePaymentTest, AnEncryptedKeyIsNeverSentWhileLocked) {
  ASSERT_TRUE(credential_service::enable_encryption(*db, *session_key, "correct horse battery"));
  enable();
  const auto stored = text("SELECT stripe_secret_key FROM payment_settings").value_or("");
  EXPECT_TRUE(stored.starts_with("ENC:")) << stored;
  EXPECT_EQ(ok("get_payment_settings")["stripe_secret_key"], kMask + "9xQz");
  const auto id = invoice(19.99);

  credential_service::clear_session_password(*session_key);  // as after a restart
  EXPECT_EQ(ok("get_payment_settings")["stripe_secret_key"], kMask);
  const std::string why = refused("create_stripe_payment_link", {{"invoiceId", id}});
  EXPECT_NE(why.find("Unlock encryption first"), std::string::npos) << why;
  EXPECT_TRUE(fake.requests().empty());
  // Saving the form as shown keeps the encrypted key; a new key is refused rather than stored plain.
  json form = ok("get_payment_settings");
  ok("update_payment_settings", {{"settings", form}});
  EXPECT_EQ(text("SELECT stripe_secret_key FROM payment_settings"), stored);
  form["stripe_secret_key"] = "sk_test_plain_while_locked";
  EXPECT_NE(call("update_payment_settings", {{"settings", form}}).ok, true);
  EXPECT_EQ(text("SELECT stripe_secret_key FROM payment_settings"), stored);
}

}  // namespace
}  // namespace velquorn::test
