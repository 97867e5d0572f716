// Payments on invoices: the life of an invoice through its payments, where the money lands, the
// exchange difference and what an invoice in another currency leaves owing in the home currency,
// the lists, and removing a payment.
#include "invoices/invoices_fixture.h"

#include "services/reports/dashboard_service.h"
#include "services/reports/report_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/customer_statement_service.h"
#include "services/sales/received_payment_service.h"

#include <fmt/format.h>

namespace velquorn::test {
namespace {

// Most tests here make a payment through the app's commands, then check the invoice as read back,
// the ledger account balances and the stored rows, because a payment has to move all three
// together.
class InvoicePayments : public InvoicesTest {
 protected:
  // Reads the invoice through the command, which recomputes its status and stores an overdue one.
  // A test that needs the stored row as it stands has to query the table instead.
  json state(std::int64_t id) { return ok("get_invoice", {{"id", id}}); }
};

// One invoice of 100 goes up through payments of 40 and 60, then back down as they are removed in
// the opposite order, so each status is reached from both sides.
TEST_F(InvoicePayments, DraftToSentToPartialToPaidThenRemovedBackToSent) {
  auto inv = create(invoice({line("Work", 1, 100)}));
  const auto id = inv["id"].get<std::int64_t>();
  EXPECT_EQ(inv["status"], "draft");

  // A payment on a draft brings it onto the books first.
  const auto first = pay(id, 40);
  auto now = state(id);
  EXPECT_EQ(now["status"], "partial");
  EXPECT_TRUE(now["journal_entry_id"].is_number_integer());
  EXPECT_DOUBLE_EQ(now["amount_paid"].get<double>(), 40);
  EXPECT_DOUBLE_EQ(now["balance_due"].get<double>(), 60);
  // posted() is debits less credits. Booking the draft debits 1100 with the full 100 and the
  // payment credits 40 of it, leaving 60 there and 40 in 1010.
  EXPECT_DOUBLE_EQ(posted("1100"), 60);
  EXPECT_DOUBLE_EQ(posted("1010"), 40);

  const auto second = pay(id, 60);
  now = state(id);
  EXPECT_EQ(now["status"], "paid");
  EXPECT_TRUE(now["paid_at"].is_string());
  EXPECT_DOUBLE_EQ(now["balance_due"].get<double>(), 0);

  // Both payments listed newest first (same date: higher id first).
  const auto listed = ok("get_invoice_payments", {{"invoiceId", id}});
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["id"], second["id"]);
  EXPECT_EQ(ok("get_customer_payments", {{"customerId", acme}}).size(), 2u);

  EXPECT_TRUE(ok("delete_payment", {{"paymentId", second["id"]}}).is_null());
  now = state(id);
  EXPECT_EQ(now["status"], "partial");
  ok("delete_payment", {{"paymentId", first["id"]}});
  now = state(id);
  // With no payment left the status falls back to sent, not to the draft the invoice began as.
  EXPECT_EQ(now["status"], "sent");
  EXPECT_DOUBLE_EQ(now["balance_due"].get<double>(), 100);
  EXPECT_DOUBLE_EQ(posted("1010"), 0);
  // Removing the same payment again is an error that names its id, not a silent success.
  EXPECT_EQ(refused("delete_payment", {{"paymentId", first["id"]}}),
            fmt::format("Not found: Payment {} not found", first["id"].get<std::int64_t>()));
}

TEST_F(InvoicePayments, AmountRulesAtTheBalance) {
  const auto id = create(invoice({line("Work", 1, 50)}, {{"status", "sent"}}))["id"].get<std::int64_t>();
  struct Case {
    double amount;
    // The whole message expected, or nothing when the payment must be accepted.
    std::optional<std::string> refusal;
  };
  // The cases share one invoice and run in order. The refused ones must leave the balance at 50.00
  // for the next, so the accepted amount comes last: once it is taken there is nothing left to
  // measure against.
  const std::vector<Case> cases = {
      {0, "Validation error: Payment amount must be greater than zero"},
      {-5, "Validation error: Payment amount must be greater than zero"},
      {50.02, "Validation error: Payment amount 50.02 exceeds balance due 50.00"},
      {50.01, std::nullopt},  // a cent over is taken
  };
  for (const auto& c : cases) {
    // Counted afresh for each case, so that a refusal is shown to have written neither a payment
    // row nor a ledger entry.
    const auto payments = count("payments"), entries = count("journal_entries");
    auto r = call("record_payment", {{"payment", {{"invoice_id", id}, {"payment_date", "2024-06-10"}, {"amount", c.amount}}}});
    if (c.refusal) {
      EXPECT_EQ(r.text, *c.refusal) << c.amount;
      EXPECT_EQ(count("payments"), payments);
      EXPECT_EQ(count("journal_entries"), entries);
    } else {
      EXPECT_TRUE(r.ok) << r.text;
    }
  }
  // 50.00 less 50.01. The extra cent stays visible as a negative balance, and the invoice still
  // counts as paid.
  EXPECT_DOUBLE_EQ(state(id)["balance_due"].get<double>(), -0.01);
  EXPECT_EQ(state(id)["status"], "paid");
  // A month of 13 is caught while the arguments are being read, before any invoice is looked up,
  // which is why the message starts with "invalid args" and not "Validation error".
  EXPECT_EQ(refused("record_payment", {{"payment", {{"invoice_id", id}, {"payment_date", "2024-13-01"}, {"amount", 1}}}}),
            "invalid args `payment` for command `record_payment`: Payment date must be a date written "
            "YYYY-MM-DD, not \"2024-13-01\".");
  EXPECT_EQ(refused("record_payment", {{"payment", {{"invoice_id", 999}, {"payment_date", "2024-06-01"}, {"amount", 1}}}}),
            "Not found: Invoice 999 not found");
}

TEST_F(InvoicePayments, TinyPaymentLeavesInvoiceSent) {
  const auto id = create(invoice({line("Work", 1, 50)}, {{"status", "sent"}}))["id"].get<std::int64_t>();
  // This leaves 49.99 of 50.00 owing. A difference of one cent is within the same slack that lets
  // a payment run a cent over, so it does not make the invoice partial.
  pay(id, 0.01);
  EXPECT_EQ(state(id)["status"], "sent");
}

// A partly paid invoice past its due date is overdue as soon as it is read, and the refresh
// that stores it is due on every load. A refused payment loads it too, and must store nothing:
// not the payment, not its audit row, not the status.
TEST_F(InvoicePayments, ARefusedPaymentStoresNothingNotEvenTheOverdueStatus) {
  // Due on 2024-06-14, one day before the date the fixture treats as today, so the invoice is
  // already late while its stored status can still say something else.
  const auto id = create(invoice({line("Work", 1, 100)}, {{"status", "sent"},
                                                         {"invoice_date", "2024-05-01"},
                                                         {"due_date", "2024-06-14"}}))["id"]
                      .get<std::int64_t>();
  pay(id, 30);
  // Closed only after the May invoice is booked, to give the second case below a payment date
  // inside a closed period.
  close_books("2024-05-31");
  // Read straight from the table: going through state() would store the overdue status and spoil
  // the starting point.
  ASSERT_EQ(text("SELECT status FROM invoices WHERE id = ?1", id), "partial");
  // Joins the status, the update time, the version and the balance into one string, so that a
  // rewrite of the row shows up even when the status and the balance come out the same.
  const auto row = [&] {
    return text("SELECT status || ' ' || updated_at || ' ' || row_version || ' ' || balance_due "
                "FROM invoices WHERE id = ?1",
                id);
  };
  const auto before = row();
  const auto audit_rows = count("audit_log"), payments = count("payments");
  struct Case {
    json payment;
    std::string refusal;  // its start
  };
  // After the payment of 30 the balance is 70.00, so 70.02 is two cents over, one more than the
  // slack allows. 1e308 still fits in a double but would overflow if multiplied by 100, so it must
  // be turned away without upsetting the arithmetic.
  const std::vector<Case> cases = {
      {{{"invoice_id", id}, {"payment_date", "2024-06-15"}, {"amount", 70.02}},
       "Validation error: Payment amount 70.02 exceeds balance due 70.00"},
      {{{"invoice_id", id}, {"payment_date", "2024-05-20"}, {"amount", 10}},
       "Validation error: The books are closed through 2024-05-31, so a customer payment"},
      {{{"invoice_id", id}, {"payment_date", "2024-06-15"}, {"amount", 1e308}},
       "Validation error: Payment amount"},
  };
  for (const auto& c : cases) {
    const auto refusal = refused("record_payment", {{"payment", c.payment}});
    // rfind with position 0 matches only at the start of the text, so this tests for a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
    EXPECT_EQ(row(), before) << c.payment.dump();
    EXPECT_EQ(count("audit_log"), audit_rows) << c.payment.dump();
    EXPECT_EQ(count("payments"), payments) << c.payment.dump();
  }
  // Read on its own, the invoice shows the status time gave it and stores it; a payment that is
  // taken stores its own refresh.
  EXPECT_EQ(state(id)["status"], "overdue");
  EXPECT_EQ(text("SELECT status FROM invoices WHERE id = ?1", id), "overdue");
  pay(id, 20, {{"payment_date", "2024-06-15"}});
  EXPECT_EQ(text("SELECT status FROM invoices WHERE id = ?1", id), "partial");
}

TEST_F(InvoicePayments, MoneyLandsInUndepositedFundsABankOrChecking) {
  const auto id = create(invoice({line("Work", 1, 300)}, {{"status", "sent"}}))["id"].get<std::int64_t>();
  const auto bank = bank_account("1019");
  // Both destinations are given on purpose: undeposited funds wins, and the row must not keep the
  // bank account, or the payment would point to two places at once.
  auto held = pay(id, 100, {{"to_undeposited_funds", true}, {"bank_account_id", bank}});
  EXPECT_TRUE(held["to_undeposited_funds"].get<bool>());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM payments WHERE id = ?1 AND bank_account_id IS NULL",
                    held["id"].get<std::int64_t>()),
            1);
  // A bank account alone sends the money to that account's ledger account, 1019. The next payment
  // names no destination and falls to 1010.
  pay(id, 100, {{"bank_account_id", bank}});
  pay(id, 100);
  EXPECT_DOUBLE_EQ(posted("1050"), 100);
  EXPECT_DOUBLE_EQ(posted("1019"), 100);
  EXPECT_DOUBLE_EQ(posted("1010"), 100);
  // Three payments of 100 clear the 300 receivable, wherever each one landed.
  EXPECT_DOUBLE_EQ(posted("1100"), 0);
}

// Both invoices are booked at 1.10. A payment takes the latest rate in effect on its own date, and
// the receivable is always cleared at the invoice's rate, so the gap between the two goes to 4900.
TEST_F(InvoicePayments, ExchangeDifferenceGoesToGainOrLoss) {
  exec("INSERT INTO exchange_rates (from_currency_code, to_currency_code, rate, effective_date) VALUES "
       "('EUR', 'USD', 1.10, '2024-05-01'), ('EUR', 'USD', 1.15, '2024-06-05'), ('EUR', 'USD', 1.05, '2024-06-12')");
  const auto gain = create(invoice({line("Work", 1, 100)}, {{"status", "sent"}, {"currency_code", "EUR"}}))["id"].get<std::int64_t>();
  const auto loss = create(invoice({line("Work", 1, 100)}, {{"status", "sent"}, {"currency_code", "EUR"}}))["id"].get<std::int64_t>();
  pay(gain, 100, {{"payment_date", "2024-06-10"}});
  // On 2024-06-10 the rate of 2024-06-05 applies, as the one of 2024-06-12 has not started. 100
  // EUR brings in 115.00 and clears 110.00 of receivables, and the 5.00 between them is a credit,
  // hence the minus sign.
  EXPECT_DOUBLE_EQ(posted("1010"), 115);
  EXPECT_DOUBLE_EQ(posted("4900"), -5);
  // Checked before the second payment, while 4900 still has a single line for the query to find.
  EXPECT_EQ(text("SELECT description FROM journal_entry_lines WHERE account_id = (SELECT id FROM accounts "
                 "WHERE account_number = '4900')"),
            "Exchange difference on Payment for Invoice INV-1000 (EUR at 1.100000, settled at 1.150000)");
  // By 2024-06-13 the rate is 1.05: 105.00 comes in against 110.00 cleared, a debit of 5.00 that
  // cancels the earlier credit.
  pay(loss, 100, {{"payment_date", "2024-06-13"}});
  EXPECT_DOUBLE_EQ(posted("4900"), 0);  // 5.00 gained, 5.00 lost
  EXPECT_DOUBLE_EQ(posted("1100"), 0);
}

TEST_F(InvoicePayments, NoRateForThePaymentDateSettlesAtTheInvoiceRate) {
  exec("INSERT INTO exchange_rates (from_currency_code, to_currency_code, rate, effective_date) VALUES "
       "('EUR', 'USD', 1.10, '2024-06-01')");
  const auto id = create(invoice({line("Work", 1, 100)}, {{"status", "sent"}, {"currency_code", "EUR"}}))["id"].get<std::int64_t>();
  // The rate is removed only after the invoice has been booked with it, so the payment finds none
  // for its date and has to fall back on the 1.10 kept with the invoice.
  exec("DELETE FROM exchange_rates");
  pay(id, 100);
  EXPECT_DOUBLE_EQ(posted("1010"), 110);
  // Counts lines instead of summing the account, because a line of zero would leave the sum at 0
  // as well. No difference means no line at all.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entry_lines l JOIN accounts a ON a.id = l.account_id "
                    "WHERE a.account_number = '4900'"),
            0);
}

TEST_F(InvoicePayments, VoidInvoiceAndClosedDatesTakeNoPayment) {
  const auto id = create(invoice({line("Work", 1, 100)}, {{"status", "sent"}}))["id"].get<std::int64_t>();
  close_books("2024-05-31");
  const auto entries = count("journal_entries");
  EXPECT_EQ(refused("record_payment", {{"payment", {{"invoice_id", id}, {"payment_date", "2024-05-20"}, {"amount", 10}}}})
                .rfind("Validation error: The books are closed through 2024-05-31, so a customer payment", 0),
            0u);
  EXPECT_EQ(count("payments"), 0);
  EXPECT_EQ(count("journal_entries"), entries);
  // The next payment is dated after the closing date, so the void status is the only reason left
  // to refuse it.
  ok("void_invoice", {{"id", id}});
  EXPECT_EQ(refused("record_payment", {{"payment", {{"invoice_id", id}, {"payment_date", "2024-06-10"}, {"amount", 10}}}}),
            "Validation error: Cannot record a payment against a void invoice");
}

// Three payments are each tied to something that must be undone first: a deposit, a receipt over
// several invoices, and a returned check. The links are written straight into the tables, without
// the entries that the real operations would post.
TEST_F(InvoicePayments, PaymentsUndoneElsewhereAreNotRemovedHere) {
  const auto id = create(invoice({line("Work", 1, 100)}, {{"status", "sent"}}))["id"].get<std::int64_t>();
  const auto a = pay(id, 30)["id"].get<std::int64_t>();
  const auto b = pay(id, 30)["id"].get<std::int64_t>();
  const auto c = pay(id, 30)["id"].get<std::int64_t>();
  const auto bank = bank_account("1019");
  exec(fmt::format("INSERT INTO deposits (deposit_number, bank_account_id, deposit_date, total) VALUES "
                   "('DEP-7', {}, '2024-06-11', 30)",
                   bank));
  exec(fmt::format("UPDATE payments SET deposit_id = (SELECT id FROM deposits) WHERE id = {}", a));
  exec(fmt::format("INSERT INTO received_payments (receipt_number, customer_id, payment_date, amount) VALUES "
                   "('PMT-3', {}, '2024-06-10', 30)",
                   acme));
  exec(fmt::format("UPDATE payments SET received_payment_id = (SELECT id FROM received_payments) WHERE id = {}", b));
  // A returned check is a payment of its own with a negative amount, and returns_payment_id points
  // to the payment it takes back.
  exec(fmt::format("INSERT INTO payments (invoice_id, payment_date, amount, returns_payment_id) VALUES ({}, '2024-06-12', -30, {})",
                   id, c));
  // The row just inserted has the highest id.
  const auto ret = integer("SELECT MAX(id) FROM payments");

  EXPECT_EQ(refused("delete_payment", {{"paymentId", a}}),
            "Validation error: This payment was taken to the bank in deposit DEP-7. Delete that deposit "
            "first, then remove the payment.");
  EXPECT_EQ(refused("delete_payment", {{"paymentId", b}}),
            "Validation error: This is part of payment PMT-3, which paid more than one invoice. Remove "
            "PMT-3 from Receive Payment instead.");
  EXPECT_EQ(refused("delete_payment", {{"paymentId", c}}),
            "Validation error: This check was returned by the bank. Undo the return first if the payment "
            "itself was entered wrong.");
  // The return row is refused as well as the payment it reverses, so neither half of the pair can
  // be removed alone.
  EXPECT_EQ(refused("delete_payment", {{"paymentId", ret}}),
            "Validation error: This records a returned check. Undo the return from the payment it took back.");
  EXPECT_EQ(count("payments"), 4);
  const auto listed = ok("get_invoice_payments", {{"invoiceId", id}});
  // Newest first: the return of 2024-06-12 leads, then the three earlier payments by descending
  // id, c, b and a. That puts the returned check at 1 and the deposited payment at 3.
  EXPECT_EQ(listed[0]["returns_payment_id"], c);
  EXPECT_TRUE(listed[1]["returned"].get<bool>());
  EXPECT_EQ(listed[3]["deposit_number"], "DEP-7");
  // The return row was written without its entry; take it out so the books' rules hold.
  exec(fmt::format("DELETE FROM payments WHERE id = {}", ret));
  // So were the deposit and the received payment: the payments go back to standing alone.
  exec(fmt::format("UPDATE payments SET deposit_id = NULL, received_payment_id = NULL WHERE id IN ({}, {})", a, b));
  // The payments were unlinked above before these rows go, so that no payment is left pointing to
  // a deposit or receipt that does not exist.
  exec("DELETE FROM deposits");
  exec("DELETE FROM received_payments");
}

TEST_F(InvoicePayments, PaymentInClosedPeriodCannotBeRemoved) {
  const auto id = create(invoice({line("Work", 1, 100)}, {{"status", "sent"}}))["id"].get<std::int64_t>();
  const auto p = pay(id, 50, {{"payment_date", "2024-05-20"}})["id"].get<std::int64_t>();
  // Closed through the payment's own date, the edge of the rule: the closing day itself belongs to
  // the closed period.
  close_books("2024-05-20");
  EXPECT_EQ(refused("delete_payment", {{"paymentId", p}}).rfind(
                "Validation error: The books are closed through 2024-05-20, so deleting a payment dated 2024-05-20", 0),
            0u);
  EXPECT_EQ(count("payments"), 1);
}


TEST_F(InvoicePayments, AFailureAfterThePaymentRowIsGoneTakesTheWholeRemovalBack) {
  const auto id = create(invoice({line("Work", 1, 100)}, {{"status", "sent"}}))["id"].get<std::int64_t>();
  const auto p = pay(id, 40)["id"].get<std::int64_t>();
  // The invoice's refresh is the last step of the removal, after the row and its entry are gone.
  exec("CREATE TRIGGER refuse_refresh BEFORE UPDATE OF balance_due ON invoices "
       "BEGIN SELECT RAISE(ABORT, 'refresh refused'); END");
  // Taken with the trigger already in place, so the comparison below covers only what the
  // attempted removal did.
  const std::string before = stored_rows(*db);
  const auto logged = count("audit_log");
  // The trigger aborts the invoice update after the payment row has been deleted. Unless all the
  // steps share one transaction, the deletion would survive the error.
  EXPECT_FALSE(call("delete_payment", {{"paymentId", p}}).ok);
  EXPECT_EQ(stored_rows(*db), before) << "the row, its entry and the balances as they were";
  EXPECT_EQ(count("audit_log"), logged);
  exec("DROP TRIGGER refuse_refresh");
  // With the trigger gone the same call succeeds, so the earlier failure came from the refresh and
  // left nothing behind that blocks a retry.
  EXPECT_TRUE(ok("delete_payment", {{"paymentId", p}}).is_null());
  EXPECT_EQ(count("payments"), 0);
}

// Invoices in another currency in the home-currency totals of what is owed: the receivable
// agings, the customer list's balance, the customer's statement and the home screen all count
// each invoice at the rate it was booked at, and so agree with the receivable account.
class ForeignOpenTotals : public InvoicesTest {
 protected:
  // This is the only rate stored, so invoices and payments alike convert at 1.10 and no exchange
  // difference gets into the totals being compared.
  void SetUp() override {
    InvoicesTest::SetUp();
    exec("INSERT INTO exchange_rates (from_currency_code, to_currency_code, rate, effective_date) VALUES "
         "('EUR', 'USD', 1.10, '2024-05-01')");
  }
  // The invoice is created as sent, so it is on the receivable account before a figure is read.
  std::int64_t invoice_for(std::int64_t customer_id, double amount, const char* currency) {
    return create(invoice({line("Work", 1, amount)},
                          {{"customer_id", customer_id}, {"status", "sent"}, {"currency_code", currency}}))["id"]
        .get<std::int64_t>();
  }

  // Every home-currency figure of what is owed, by where it is shown: those of the whole company,
  // and those of the one customer.
  struct Figure {
    std::string where;
    double amount;
    // Tells the caller what to compare with: the balance of the whole receivable account, or this
    // one customer's share of it.
    bool whole_company;
  };
  // Asks each report directly, all as of 2024-06-30 where a date is taken. A report that fails is
  // recorded as a test failure and skipped, so the figures of the others are still returned and
  // checked.
  std::vector<Figure> owed_figures(std::int64_t customer_id) {
    std::vector<Figure> out;
    for (const bool every : {false, true}) {
      const std::string kind = every ? "aging over every invoice" : "aging";
      auto aging = every ? report_service::build_ar_aging_over_every_invoice(*db, "2024-06-30")
                         : report_service::build_ar_aging(*db, "2024-06-30");
      // error() is read only when the result holds one, which is why the message is chosen by the
      // same condition.
      EXPECT_TRUE(aging) << (aging ? "" : aging.error().to_string());
      if (!aging) continue;
      out.push_back({kind + ": total", aging->totals.total, true});
      // This equals the total only while nothing is past due on the aging date. A test with a late
      // invoice has to expect a different amount here.
      out.push_back({kind + ": current", aging->totals.current, true});
      // Starts at zero so that a customer with no row in the aging, as after paying in full,
      // counts as owing nothing.
      double row = 0;
      for (const auto& r : aging->items)
        if (r.id == customer_id) row = r.total;
      out.push_back({kind + ": the customer's row", row, false});
    }
    auto customers = customer_service::query_customers(*db, {});
    EXPECT_TRUE(customers);
    if (customers)
      for (const auto& c : *customers)
        if (c.id == customer_id) out.push_back({"customer list balance", c.balance_due, false});
    auto statement =
        customer_statement_service::build_customer_statement(*db, customer_id, "2024-06-01", "2024-06-30");
    EXPECT_TRUE(statement) << (statement ? "" : statement.error().to_string());
    if (statement) {
      out.push_back({"statement closing balance", statement->closing_balance, false});
      // The five age buckets are added up, because together they must account for the whole
      // balance.
      const auto& a = statement->aging;
      out.push_back({"statement aging", a.current + a.days_1_30 + a.days_31_60 + a.days_61_90 + a.over_90, false});
    }
    auto stats = dashboard_service::compute_dashboard_stats(*db, 2024, false);
    EXPECT_TRUE(stats) << (stats ? "" : stats.error().to_string());
    if (stats) out.push_back({"dashboard receivables", stats->accounts_receivable, true});
    return out;
  }
};

TEST_F(ForeignOpenTotals, EveryTotalOfWhatIsOwedEqualsTheReceivableAccount) {
  invoice_for(acme, 1'000, "EUR");
  invoice_for(acme, 338.01, "USD");
  // 1,000.00 EUR at 1.10 is booked to receivables as 1,100.00.
  ASSERT_NEAR(posted("1100"), 1'438.01, 1e-9);
  // acme is the only customer with invoices, so the company figures and the customer figures must
  // both be 1,100.00 + 338.01, and whole_company makes no difference.
  for (const auto& f : owed_figures(acme)) {
    SCOPED_TRACE(f.where);
    EXPECT_NEAR(f.amount, 1'438.01, 1e-9);
  }
}

TEST_F(ForeignOpenTotals, APartPaidInvoiceCountsWhatIsLeftAtItsOwnRate) {
  struct Case {
    const char* customer;
    double invoiced;  // EUR
    double paid;      // EUR, on a day of the same rate
    double owed;      // USD
  };
  // The first leaves 600 EUR, or 660.00. In the second, 333.33 at 1.10 is 366.663, booked as
  // 366.66, and the payment takes off 110.00, which leaves 256.66. The name of the case is also
  // the customer's name.
  const Case cases[] = {
      {"Four hundred of a thousand paid", 1'000, 400, 660},
      {"A third of a cent each way", 333.33, 100, 256.66},
      {"Paid in full", 250, 250, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.customer);
    const auto who = customer({{"company_name", c.customer}});
    // The cases share one database and earlier customers still owe, so the account is measured as
    // a change. After the second case it stands at 660.00 + 256.66 = 916.66, which is what the
    // company figures must show.
    const double before = posted("1100");
    pay(invoice_for(who, c.invoiced, "EUR"), c.paid, {{"payment_date", "2024-06-10"}});
    ASSERT_NEAR(posted("1100") - before, c.owed, 1e-9);
    for (const auto& f : owed_figures(who)) {
      SCOPED_TRACE(f.where);
      EXPECT_NEAR(f.amount, f.whole_company ? posted("1100") : c.owed, 1e-9);
    }
  }
}

// A late fee is booked at the invoice's rate like the rest of it, and a payment spread over several
// invoices takes them in the home currency only: both count once, so every figure stays the account's.
TEST_F(ForeignOpenTotals, ALateFeeAndAPaymentOverSeveralInvoicesCountAsTheyWereBooked) {
  exec("UPDATE company_settings SET late_fee_enabled = 1, late_fee_type = 'flat', late_fee_value = 25, "
       "late_fee_grace_days = 0 WHERE id = 1");
  const auto euro = create(invoice({line("Work", 1, 1'000)}, {{"status", "sent"},
                                                             {"currency_code", "EUR"},
                                                             {"invoice_date", "2024-05-01"},
                                                             {"due_date", "2024-05-31"}}))["id"]
                        .get<std::int64_t>();
  // The flat fee of 25 is in the invoice's currency, so it adds 27.50 to receivables. With no
  // grace days it can be charged on 2024-06-05 for an invoice due on 2024-05-31.
  ok("apply_invoice_late_fee", {{"invoiceId", euro}, {"asOf", "2024-06-05"}});
  // 1,000.00 + 25.00 EUR at 1.10.
  ASSERT_NEAR(posted("1100"), 1'127.50, 1e-9);
  pay(euro, 100, {{"payment_date", "2024-06-10"}});

  const auto first = invoice_for(acme, 200, "USD");
  const auto second = invoice_for(acme, 300.50, "USD");
  // Calls the service directly with one share for each invoice. The amount is passed separately,
  // and the calls below keep it equal to the sum of the shares.
  const auto received = [&](std::vector<models::PaymentApplication> shares, double amount) {
    models::NewReceivedPayment p;
    p.customer_id = acme;
    p.payment_date = Date("2024-06-12");
    p.amount = amount;
    p.payment_method = "check";
    p.applications = std::move(shares);
    return received_payment_service::record_customer_payment(*db, p);
  };
  // A payment over several invoices cannot take one in another currency: its entry is in dollars.
  EXPECT_FALSE(received({{first, 50}, {euro, 50}}, 100));
  // This settles the first invoice and leaves 300.50 - 200 = 100.50 on the second.
  auto spread = received({{first, 200}, {second, 200}}, 400);
  ASSERT_TRUE(spread) << spread.error().to_string();

  // The euro invoice with its fee, less 100 EUR at 1.10, plus what is left in dollars: 1,118.00 in
  // all.
  const double owed = 1'127.50 - 110 + 100.50;
  ASSERT_NEAR(posted("1100"), owed, 1e-9);
  // The current buckets are picked out by the end of their label, so the wording in owed_figures
  // and the test below have to change together.
  for (const auto& f : owed_figures(acme)) {
    SCOPED_TRACE(f.where);
    // The euro invoice is past due on the day the agings are read: only the dollar one is current.
    EXPECT_NEAR(f.amount, f.where.ends_with(": current") ? 100.50 : owed, 1e-9);
  }
}

}  // namespace
}  // namespace velquorn::test
