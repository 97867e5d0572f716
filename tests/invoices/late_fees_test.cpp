// Late fees: which invoices are due one, charging, the run over all of them, and waiving.
#include "invoices/invoices_fixture.h"

#include <fmt/format.h>

namespace velquorn::test {
namespace {

class LateFees : public InvoicesTest {
 protected:
  // Sets all five fields on each call, so a later `settings("flat", 25)` also puts grace and
  // repeat back to 0 and turns fees on again.
  void settings(std::string_view type, double value, int grace = 0, int repeat = 0, bool enabled = true) {
    exec(fmt::format("UPDATE company_settings SET late_fee_enabled = {}, late_fee_type = '{}', late_fee_value = {}, "
                     "late_fee_grace_days = {}, late_fee_repeat_days = {}",
                     enabled ? 1 : 0, type, value, grace, repeat));
  }
  // An invoice already sent, and by default overdue since March 2024. `extra` is merged last and
  // can replace the status or the dates.
  std::int64_t sent(double amount, std::string due = "2024-03-01", json extra = json::object()) {
    json fields = {{"status", "sent"}, {"invoice_date", "2024-02-01"}, {"due_date", due}};
    fields.update(extra);
    return create(invoice({line("Work", 1, amount)}, fields))["id"].get<std::int64_t>();
  }
  // Keeps the order in which the command returns the invoices.
  std::vector<std::int64_t> listed(std::string as_of) {
    std::vector<std::int64_t> ids;
    for (const auto& inv : ok("get_invoices_needing_late_fees", {{"asOf", as_of}})) ids.push_back(inv["id"]);
    return ids;
  }
  // Leaves 0.004 owing, below a cent: still listed (above zero), but nothing to charge on. The
  // invoice is put back in TearDown's order so the books' rules hold.
  void owe_almost_nothing(std::int64_t id) {
    exec(fmt::format("UPDATE invoices SET balance_due = 0.004 WHERE id = {}", id));
    restore.push_back(id);
  }
  // Has to run before the base TearDown, which checks the books. Setting the balance back to the
  // total is right only for invoices with no payment, so `owe_almost_nothing` must not be used on
  // a paid one.
  void TearDown() override {
    for (auto id : restore) exec(fmt::format("UPDATE invoices SET balance_due = total WHERE id = {}", id));
    InvoicesTest::TearDown();
  }
  std::vector<std::int64_t> restore;

  json charge(std::int64_t id, std::string as_of) {
    return ok("apply_invoice_late_fee", {{"invoiceId", id}, {"asOf", as_of}});
  }
};

TEST_F(LateFees, PercentFeeIsChargedOnWhatIsOwedLessEarlierFees) {
  settings("percent", 1.5, 0, 30);
  const auto id = sent(197);
  charge(id, "2024-03-10");  // 2.955 -> 2.96 on 197.00
  EXPECT_DOUBLE_EQ(real("SELECT late_fee_amount FROM invoices WHERE id = ?1", id), 2.96);
  EXPECT_EQ(text("SELECT status FROM invoices WHERE id = ?1", id), "overdue");
  // Receivable is 197.00 + 2.96. Fee income is a credit, so it reads as negative below.
  EXPECT_DOUBLE_EQ(posted("1100"), 199.96);
  EXPECT_DOUBLE_EQ(posted("4200"), -2.96);
  // 30 days on, again on 197.00 and not on the earlier fee.
  const auto second = charge(id, "2024-04-09");
  EXPECT_DOUBLE_EQ(second["late_fee_amount"].get<double>(), 2.96);
  // 197.00 + 2.96 + 2.96. Had the second fee been taken on 199.96 it would have been 3.00.
  EXPECT_DOUBLE_EQ(second["new_balance_due"].get<double>(), 202.92);
  EXPECT_EQ(second["customer_name"], "Acme Supply");
}

TEST_F(LateFees, GracePeriodAndRepeatIntervalDecideWhatIsListed) {
  settings("flat", 25, 5, 30);
  const auto id = sent(100, "2024-03-01");
  // Due on the 1st with 5 days of grace: the 6th is still within grace and the 7th is the first
  // day listed.
  EXPECT_EQ(listed("2024-03-06"), std::vector<std::int64_t>{});
  EXPECT_EQ(listed("2024-03-07"), std::vector<std::int64_t>{id});
  charge(id, "2024-04-10");
  // 30 days from the charge on 2024-04-10 is 2024-05-10, so the 9th is one day short for both the
  // list and the charge.
  EXPECT_EQ(listed("2024-05-09"), std::vector<std::int64_t>{});
  EXPECT_EQ(refused("apply_invoice_late_fee", {{"invoiceId", id}, {"asOf", "2024-05-09"}}),
            "Validation error: The next late fee on invoice INV-1000 can be charged from 2024-05-10.");
  EXPECT_EQ(listed("2024-05-10"), std::vector<std::int64_t>{id});
  settings("flat", 25, -3, 30);
  EXPECT_EQ(listed("2024-12-31"), std::vector<std::int64_t>{});  // a negative grace lists nothing
}

// Numbers follow the order of creation: `owing` is INV-1000, `tiny` INV-1001 and `draft` INV-1002.
// The messages below depend on that order.
TEST_F(LateFees, RefusalsWriteNothing) {
  settings("flat", 25);
  const auto owing = sent(100);
  const auto tiny = sent(100);
  owe_almost_nothing(tiny);
  // Past its due date with 10.00 on it, yet refused because it is still a draft.
  const auto draft = create(invoice({line("Work", 1, 10)}, {{"due_date", "2024-03-01"}}))["id"].get<std::int64_t>();
  struct Case {
    std::int64_t id;
    std::string as_of;
    std::string message;
  };
  const std::vector<Case> cases = {
      {draft, "2024-06-01", "Validation error: Invoice INV-1002 has nothing overdue to charge a late fee on."},
      {tiny, "2024-06-01", "Validation error: Invoice INV-1001 has nothing overdue to charge a late fee on."},
      {owing, "2024-01-15", "Validation error: A late fee can't be dated before the invoice (2024-02-01)."},
      {owing, "June 1st", "Validation error: 'June 1st' isn't a date (YYYY-MM-DD)."},
      {4040, "2024-06-01", "Not found: Invoice 4040 not found"},
  };
  for (const auto& c : cases) {
    // Counted afresh for each case, so a refusal that still posted an entry is pinned to its own
    // case.
    const auto entries = count("journal_entries");
    EXPECT_EQ(refused("apply_invoice_late_fee", {{"invoiceId", c.id}, {"asOf", c.as_of}}), c.message);
    EXPECT_EQ(count("journal_entries"), entries);
  }
  // The date is accepted with spaces around it and without leading zeros, and is stored in the
  // full form.
  charge(owing, " 2024-5-7 ");
  EXPECT_EQ(text("SELECT late_fee_applied_at FROM invoices WHERE id = ?1", owing), "2024-05-07");
  // With a repeat of 0 an invoice takes one fee, however much later the next attempt is.
  EXPECT_EQ(refused("apply_invoice_late_fee", {{"invoiceId", owing}, {"asOf", "2024-06-01"}}),
            "Validation error: Late fee already applied to this invoice");
  // An unknown fee type works out to a fee of zero. A new invoice is needed, as `owing` would be
  // refused for the fee it already has.
  settings("weekly", 25);
  const auto other = sent(100);
  EXPECT_EQ(refused("apply_invoice_late_fee", {{"invoiceId", other}, {"asOf", "2024-06-01"}}),
            "Validation error: Late fee amount is zero");
  settings("flat", 25, 0, 0, false);
  EXPECT_EQ(refused("apply_invoice_late_fee", {{"invoiceId", other}, {"asOf", "2024-06-01"}}),
            "Validation error: Late fees are not enabled");
}

TEST_F(LateFees, FeeInAClosedPeriodIsRolledBackWhole) {
  settings("flat", 25);
  const auto id = sent(100);
  close_books("2024-04-30");
  // Joins status, total and row version into one text, so even a write that changed nothing but
  // the version would show.
  const auto row = [&] {
    return text("SELECT status || ' ' || total || ' ' || row_version FROM invoices WHERE id = ?1", id);
  };
  const auto before = row();
  // `rfind` with position 0 matches at the very start or not at all, so this compares the
  // beginning of the message and leaves its ending open.
  EXPECT_EQ(refused("apply_invoice_late_fee", {{"invoiceId", id}, {"asOf", "2024-04-01"}})
                .rfind("Validation error: The books are closed through 2024-04-30, so a late fee", 0),
            0u);
  EXPECT_DOUBLE_EQ(real("SELECT total FROM invoices WHERE id = ?1", id), 100);
  EXPECT_EQ(row(), before);
}

TEST_F(LateFees, RunChargesEachEligibleInvoiceAndReportsTheRest) {
  settings("flat", 25);
  const auto a = sent(100, "2024-03-01");
  const auto b = sent(100, "2024-02-15");
  const auto tiny = sent(100, "2024-03-05");
  owe_almost_nothing(tiny);
  // All three are overdue and listed, `tiny` included, as its 0.004 is above zero. Two are charged
  // 25 each, and the third is counted as processed but reported under `skipped`.
  const auto run = ok("process_pending_late_fees", {{"asOf", "2024-06-01"}});
  EXPECT_EQ(run["processed"], 3);
  EXPECT_EQ(run["applied"], 2);
  EXPECT_DOUBLE_EQ(run["total_fees_applied"].get<double>(), 50);
  ASSERT_EQ(run["results"].size(), 2u);
  EXPECT_EQ(run["results"][0]["invoice_id"], b);  // due first
  EXPECT_EQ(run["results"][1]["invoice_id"], a);
  ASSERT_EQ(run["skipped"].size(), 1u);
  EXPECT_EQ(run["skipped"][0], "INV-1002: Validation error: Invoice INV-1002 has nothing overdue to charge a late fee on.");

  settings("flat", 25, 0, 0, false);
  // With fees turned off the run returns an empty report, with all its keys present, and doesn't
  // complain about the bad date.
  const auto off = ok("process_pending_late_fees", {{"asOf", "not a date"}});
  EXPECT_EQ(off, json({{"processed", 0}, {"applied", 0}, {"total_fees_applied", 0.0},
                       {"results", json::array()}, {"skipped", json::array()}}));
}

TEST_F(LateFees, WaiverReversesStandingFeesAndSettlesWhatIsLeft) {
  settings("flat", 10, 0, 30);
  const auto id = sent(100);
  charge(id, "2024-03-10");
  // 31 days after the first fee, so past the 30-day repeat. The invoice now stands at 120.
  charge(id, "2024-04-10");
  // Pays the original 100 and leaves 20, exactly the two fees. Waiving them therefore brings the
  // balance to 0 and turns the invoice from partial to paid.
  pay(id, 100);
  EXPECT_EQ(text("SELECT status FROM invoices WHERE id = ?1", id), "partial");
  const auto waived = ok("waive_invoice_late_fees", {{"invoiceId", id}, {"date", "2024-06-12"}});
  EXPECT_DOUBLE_EQ(waived["amount_waived"].get<double>(), 20);
  EXPECT_DOUBLE_EQ(waived["new_balance_due"].get<double>(), 0);
  EXPECT_EQ(text("SELECT status FROM invoices WHERE id = ?1", id), "paid");
  EXPECT_TRUE(text("SELECT paid_at FROM invoices WHERE id = ?1", id).has_value());
  // One reversing entry for each of the two fees, both dated on the day of the waiver.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE description = 'Late fee waived - Invoice INV-1000' "
                    "AND entry_date = '2024-06-12'"),
            2);
  EXPECT_DOUBLE_EQ(posted("4200"), 0);
  EXPECT_EQ(refused("waive_invoice_late_fees", {{"invoiceId", id}}),
            "Validation error: Invoice INV-1000 has no late fee to waive.");
}

TEST_F(LateFees, PaidFeesCannotBeWaivedAndVoidReversesThem) {
  settings("flat", 10);
  const auto id = sent(100);
  charge(id, "2024-03-10");
  // 110 less 105 leaves 5.00 owing, less than the 10.00 fee, so waiving the whole fee would take
  // the balance below zero.
  pay(id, 105);
  EXPECT_EQ(refused("waive_invoice_late_fees", {{"invoiceId", id}}),
            "Validation error: Invoice INV-1000 owes 5.00 but carries 10.00 of late fees \u2014 some of the "
            "fees have been paid. Refund or credit the customer for those instead.");
  ok("void_invoice", {{"id", id}});
  EXPECT_DOUBLE_EQ(posted("4200"), 0);
  // The void reverses the fee in an entry of its own, which brings fee income back to 0.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE description = 'Void Invoice INV-1000 - late fee'"), 1);
  EXPECT_EQ(refused("waive_invoice_late_fees", {{"invoiceId", id}}),
            "Validation error: A void invoice's late fees were reversed with it.");
}

TEST_F(LateFees, ForeignInvoiceFeeIsBookedAtItsRate) {
  settings("flat", 10);
  exec("INSERT INTO exchange_rates (from_currency_code, to_currency_code, rate, effective_date) VALUES "
       "('EUR', 'USD', 1.2, '2024-01-01')");
  // The rate is already in the table when the invoice is created, and is in effect before the
  // invoice date.
  const auto id = sent(100, "2024-03-01", {{"currency_code", "EUR"}});
  charge(id, "2024-03-10");
  // The flat 10 is in the invoice's currency: 10 EUR at 1.2 is 12 USD of income, and 110 EUR is
  // 132 USD receivable.
  EXPECT_DOUBLE_EQ(posted("4200"), -12);
  EXPECT_DOUBLE_EQ(posted("1100"), 132);
}

}  // namespace
}  // namespace velquorn::test
