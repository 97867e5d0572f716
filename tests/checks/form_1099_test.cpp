// 1099 amounts against hand-computed books: which payments count in which year, the card and
// void rules, the threshold, the "selected accounts" mode with a prepayment split by the bill it
// paid, and the subcontractor summary on top.
#include <fmt/format.h>

#include "checks/checks_fixture.h"
#include "services/ledger/ledger_service.h"
#include "services/purchases/vendor_1099_service.h"

namespace velquorn::test {
namespace {

class Form1099 : public ChecksTest {
 protected:
  void SetUp() override {
    ChecksTest::SetUp();
    bank = bank_account("Operating");
    card = bank_account("Company card", "credit_card");
  }
  std::int64_t pay_one(std::int64_t bill_id, double amount, std::string_view date, json extra = json::object()) {
    json p = {{"bill_id", bill_id}, {"payment_date", date}, {"amount", amount}, {"payment_method", "check"},
              {"bank_account_id", bank}};
    p.update(extra);
    auto id = ok("record_bill_payment", {{"payment", p}});
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  }
  json report(int year, double threshold) {
    auto r = vendor_1099_service::compute_1099_vendor_amounts(*db, year, threshold);
    EXPECT_TRUE(r) << (r ? "" : r.error().to_string());
    return r ? json(*r) : json::object();
  }
  static json vendor_in(const json& report, std::string_view name) {
    for (const auto& v : report["vendors"])
      if (v["company_name"] == name) return v;
    return nullptr;
  }
  // A prepayment as the credits part writes it: its credit row and its posting (prepaid asset
  // debited, the bank credited), with applications to bills as given.
  std::int64_t prepayment(std::int64_t vendor_id, double amount, std::string_view date,
                          std::vector<std::pair<std::int64_t, double>> applied) {
    exec(fmt::format("INSERT INTO vendor_credits (credit_number, vendor_id, credit_date, amount, applied_amount, "
                     "is_prepayment, paid_from_bank_account_id, status) VALUES ('PRE-{}', {}, '{}', {}, 0, 1, {}, 'open')",
                     1001 + count("vendor_credits"), vendor_id, date, amount, bank));
    const auto credit = integer("SELECT MAX(id) FROM vendor_credits");
    models::JournalEntry e;
    e.entry_date = std::string(date);
    e.description = "Vendor prepayment";
    e.source_type = "vendor_prepayment";
    e.source_id = credit;
    e.is_posted = true;
    const auto line = [&](std::int64_t account, double debit, double credit_amount) {
      models::JournalEntryLine l;
      l.account_id = account;
      l.debit_amount = debit;
      l.credit_amount = credit_amount;
      return l;
    };
    e.lines = {line(ledger("1300"), amount, 0), line(bank_ledger(), 0, amount)};
    auto posted = ledger_service::post(*db, e, ledger_service::kDocumentEntry);
    EXPECT_TRUE(posted) << (posted ? "" : posted.error().to_string());
    exec(fmt::format("UPDATE journal_entries SET vendor_id = {} WHERE id = {}", vendor_id, posted ? *posted : 0));
    for (const auto& [bill_id, part] : applied) {
      exec(fmt::format("INSERT INTO vendor_credit_applications (credit_id, bill_id, amount, applied_date) "
                       "VALUES ({}, {}, {}, '{}')",
                       credit, bill_id, part, date));
      exec(fmt::format("UPDATE vendor_credits SET applied_amount = applied_amount + {} WHERE id = {}", part, credit));
    }
    // Applying a prepayment also moves it through payables, which is the credits part's posting
    // and not written here: the books' own checks are left out for these rows.
    check_books = false;
    return credit;
  }
  std::int64_t bank_ledger() { return integer("SELECT ledger_account_id FROM bank_accounts WHERE id = ?1", bank); }
  void choose_accounts(std::vector<std::string_view> numbers) {
    exec("INSERT OR REPLACE INTO form_1099_settings (id, counts) VALUES (1, 'selected')");
    for (const auto n : numbers)
      exec(fmt::format("INSERT INTO form_1099_accounts (account_id) VALUES ({})", ledger(n)));
  }

  std::int64_t bank = 0, card = 0;
};

TEST_F(Form1099, AllModeCountsWhatLeftTheBankInTheYearItLeft) {
  // Alpha: paid by check in December 2025, the check voided in January 2026.
  const auto alpha = vendor("Alpha Labs");
  const auto paid = pay_bills({{{"bill_id", bill(alpha, {{"6400", 1000}}, "2025-11-01")}, {"amount", 1000}}},
                              "2025-12-20", {{"bank_account_id", bank}, {"first_check_number", "501"}});
  ok("void_check", {{"request", {{"kind", "vendor_payment"}, {"id", paid[0]["id"]}, {"void_date", "2026-01-05"}}}});
  // Bravo: cash counts; PayPal, a card method and a check from a card account do not.
  const auto bravo = vendor("Bravo Build");
  pay_one(bill(bravo, {{"6400", 500}}), 500, "2025-05-01", {{"payment_method", "cash"}, {"bank_account_id", nullptr}});
  pay_one(bill(bravo, {{"6400", 300}}), 300, "2025-05-02", {{"payment_method", "PayPal"}});
  pay_one(bill(bravo, {{"6400", 250}}), 250, "2025-05-03", {{"payment_method", "card"}});
  pay_one(bill(bravo, {{"6400", 200}}), 200, "2025-05-04", {{"bank_account_id", card}});
  // Charlie: a register check counts; a voided one neither counts nor does its reversal.
  const auto charlie = vendor("Charlie Crew");
  register_check(bank, charlie, "2025-04-01", 650);
  const auto spoiled = register_check(bank, charlie, "2025-04-02", 100);
  ok("void_check", {{"request", {{"kind", "register"}, {"id", spoiled}, {"void_date", "2025-04-03"}}}});
  // Delta at the threshold, Echo a cent below, Golf's bill voided after payment, Foxtrot no 1099.
  const auto delta = vendor("Delta Design");
  pay_one(bill(delta, {{"6400", 600}}), 600, "2025-07-01");
  const auto echo = vendor("echo electric");  // lower case sorts after upper case
  pay_one(bill(echo, {{"6400", 599.99}}), 599.99, "2025-07-01");
  const auto golf = vendor("Golf Grounds");
  const auto golf_bill = bill(golf, {{"6400", 900}});
  pay_one(golf_bill, 900, "2025-08-01");
  ok("void_bill", {{"id", golf_bill}});
  const auto foxtrot = vendor("Foxtrot Freight", {{"is_1099_eligible", false}});
  pay_one(bill(foxtrot, {{"6400", 5000}}), 5000, "2025-07-01");
  // An inactive 1099 vendor still counts.
  vendor("Hotel Haulers", {{"is_active", false}});

  const auto y2025 = report(2025, vendor_1099_service::default_1099_threshold(2025));
  EXPECT_DOUBLE_EQ(y2025["threshold"].get<double>(), 600);
  EXPECT_EQ(y2025["counts"], "all");
  EXPECT_EQ(y2025["total_vendors"], 7);  // every 1099 vendor, those below the threshold too; not Foxtrot
  json names = json::array();
  for (const auto& v : y2025["vendors"]) names.push_back(v["company_name"]);
  EXPECT_EQ(names, json({"Alpha Labs", "Charlie Crew", "Delta Design"}));
  struct Expect {
    const char* name;
    double total;
    int count;
  };
  const auto zero = report(2025, 0);
  for (const auto& e : {Expect{"Alpha Labs", 1000, 1}, Expect{"Bravo Build", 500, 1}, Expect{"Charlie Crew", 650, 1},
                        Expect{"Delta Design", 600, 1}, Expect{"echo electric", 599.99, 1}, Expect{"Golf Grounds", 0, 0},
                        Expect{"Hotel Haulers", 0, 0}}) {
    const auto v = vendor_in(zero, e.name);
    ASSERT_TRUE(v.is_object()) << e.name;
    EXPECT_DOUBLE_EQ(v["total_payments"].get<double>(), e.total) << e.name;
    EXPECT_DOUBLE_EQ(v["paid_total"].get<double>(), e.total) << e.name;
    EXPECT_EQ(v["payment_count"], e.count) << e.name;
    EXPECT_DOUBLE_EQ(v["not_counted"].get<double>(), 0) << e.name;
  }
  EXPECT_EQ(zero["vendors"].back()["company_name"], "echo electric");
  EXPECT_DOUBLE_EQ(y2025["total_reportable_payments"].get<double>(), 2250);

  // 2026: Alpha's void takes the check back (count 0), and the 2000 threshold applies.
  const auto y2026 = report(2026, -5000);
  const auto a = vendor_in(y2026, "Alpha Labs");
  EXPECT_DOUBLE_EQ(a["total_payments"].get<double>(), -1000);
  EXPECT_EQ(a["payment_count"], 0);
  EXPECT_DOUBLE_EQ(vendor_1099_service::default_1099_threshold(2026), 2000);
  EXPECT_EQ(report(2026, 0)["vendors_above_threshold"], 6);  // Alpha's −1000 falls below zero
}

TEST_F(Form1099, SelectedModeCountsOnlyTheChosenAccountsShare) {
  // A bill debiting two expense accounts 700 and 300, paid in full.
  const auto hotel = vendor("Hotel Haulers");
  const auto two_lines = bill(hotel, {{"6400", 700}, {"6300", 300}});
  pay_one(two_lines, 1000, "2025-03-10");
  // A prepayment of 1000 of which 400 went to a bill charged to 6400.
  const auto india = vendor("India Inks");
  const auto india_bill = bill(india, {{"6400", 400}});
  prepayment(india, 1000, "2025-02-01", {{india_bill, 400}});
  // A bill with no account at all goes to payables, which is never chosen.
  const auto juliet = vendor("Juliet Joinery");
  exec(fmt::format("INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, total, amount_paid, balance_due, "
                   "status) VALUES ('OLD-1', {}, '2025-01-01', '2025-01-31', 250, 0, 250, 'unpaid')",
                   juliet));
  const auto bare = integer("SELECT MAX(id) FROM bills");
  pay_one(bare, 250, "2025-03-01");

  // "all" while the settings row says anything else.
  exec("INSERT INTO form_1099_settings (id, counts) VALUES (1, 'Selected')");
  EXPECT_EQ(report(2025, 0)["counts"], "all");
  exec("DELETE FROM form_1099_settings");

  choose_accounts({"6400"});
  const auto r = report(2025, 0);
  EXPECT_EQ(r["counts"], "selected");
  EXPECT_EQ(r["counted_accounts"],
            json({fmt::format("6400 {}", *text("SELECT name FROM accounts WHERE account_number = '6400'"))}));
  struct Expect {
    const char* name;
    double counted, paid, not_counted;
  };
  for (const auto& e : {Expect{"Hotel Haulers", 700, 1000, 300}, Expect{"India Inks", 400, 1000, 600},
                        Expect{"Juliet Joinery", 0, 250, 250}}) {
    const auto v = vendor_in(r, e.name);
    ASSERT_TRUE(v.is_object()) << e.name;
    EXPECT_DOUBLE_EQ(v["total_payments"].get<double>(), e.counted) << e.name;
    EXPECT_DOUBLE_EQ(v["paid_total"].get<double>(), e.paid) << e.name;
    EXPECT_DOUBLE_EQ(v["not_counted"].get<double>(), e.not_counted) << e.name;
  }
  // The prepayment's unapplied 600 falls on its own non-bank account.
  auto c = db->lock();
  auto split = vendor_1099_service::split_1099_payments_by_account(c, 2025);
  ASSERT_TRUE(split);
  const auto part = [&](std::int64_t vendor_id, std::string_view account) {
    return (*split)[std::pair{vendor_id, ledger(account)}];
  };
  EXPECT_NEAR(part(india, "1300"), 600, 1e-9);
  EXPECT_NEAR(part(india, "6400"), 400, 1e-9);
  EXPECT_NEAR(part(hotel, "6300"), 300, 1e-9);
  EXPECT_NEAR(part(juliet, "2000"), 250, 1e-9);
}

TEST_F(Form1099, SubcontractorSummaryJoinsVendorsBillsAndTheYearsAmounts) {
  const auto low = vendor("Low Paid", {{"tax_id", "12-3456789"}, {"w9_received", true}, {"email", "a@b.test"}});
  const auto high = vendor("High Paid");
  const auto tie_a = vendor("Tie A");
  const auto tie_b = vendor("Tie B");
  vendor("Gone Away", {{"is_active", false}});
  vendor("Not 1099", {{"is_1099_eligible", false}});
  pay_one(bill(low, {{"6400", 100}}), 100, "2025-02-01");
  pay_one(bill(high, {{"6400", 3000}}), 3000, "2025-02-01");
  bill(high, {{"6400", 40}});  // open, no payment
  pay_one(bill(tie_a, {{"6400", 50}}), 50, "2025-02-01");
  pay_one(bill(tie_b, {{"6400", 50}}), 50, "2025-02-01");
  const auto rows = ok("get_subcontractor_summary", {{"year", 2025}});
  json names = json::array();
  for (const auto& r : rows) names.push_back(r["company_name"]);
  EXPECT_EQ(names, json({"High Paid", "Low Paid", "Tie A", "Tie B"}));
  EXPECT_DOUBLE_EQ(rows[0]["ytd_payments"].get<double>(), 3000);
  EXPECT_DOUBLE_EQ(rows[0]["amount_1099"].get<double>(), 3000);
  EXPECT_EQ(rows[0]["total_bills"], 2);
  EXPECT_DOUBLE_EQ(rows[0]["unpaid_balance"].get<double>(), 40);
  EXPECT_EQ(rows[0]["has_tax_id"], false);
  EXPECT_EQ(rows[1]["has_tax_id"], true);
  EXPECT_EQ(rows[1]["w9_received"], true);
  EXPECT_EQ(rows[1]["email"], "a@b.test");
  // Another year: every row at zero, bills of any date still counted.
  const auto y2024 = ok("get_subcontractor_summary", {{"year", 2024}});
  EXPECT_DOUBLE_EQ(y2024[0]["ytd_payments"].get<double>(), 0);
  EXPECT_EQ(y2024[0]["vendor_id"], low);  // all equal: vendor id order
  EXPECT_EQ(ok("get_subcontractor_summary").size(), 4u);  // the local year, 2026
  EXPECT_NE(refused("get_subcontractor_summary", {{"year", "2025"}}), "");
}

}  // namespace
}  // namespace velquorn::test
