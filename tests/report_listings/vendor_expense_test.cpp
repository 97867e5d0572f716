// Expense by vendor and a vendor's transactions on both bases, over one month worked out by
// hand: bills with expense and inventory lines paid in parts, a bill voided, a bill paid through
// Pay Bills and voided (its refund), register checks and their void, a card charge, an accrued
// entry, a vendor credit, a bank feed entry, and entries that must give no row.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "report_listings/listings_fixture.h"
#include "services/reports/report_service.h"

namespace velquorn::test {
namespace {

class VendorExpenseTest : public ListingsTest {
 protected:
  void SetUp() override {
    ListingsTest::SetUp();
    lumber = vendor("Lumber Yard");
    office = vendor("Office Mart");
    landlord = vendor("Landlord");
    zero = vendor("Zero Co");
    refunder = vendor("Refunder");
    netzero = vendor("Netzero");
    bank = bank_account("1010");

    // Lumber: 300 of supplies and 100 of stock, half paid in two payments of 100; a bill voided
    // the day it was entered (its own entry taken back is no expense row); a bank-feed line and
    // a vendor credit.
    lumber_bill = enter_bill_lines(lumber, "2024-03-05", "2024-04-04",
                                   {{"6400", 300}, {"1200", 100}}, "Lumber");
    pay_bill(lumber_bill, "2024-03-10", 100);
    pay_bill(lumber_bill, "2024-03-20", 100);
    void_bill(enter_bill(lumber, "2024-03-08", "2024-03-08", 999), "2024-03-08");
    feed = bank_feed_line(bank, "2024-03-05", -20, "6400", lumber);
    credit = id_in(ok("issue_vendor_credit", {{"credit", {{"vendor_id", lumber},
                                                          {"credit_date", "2024-03-18"},
                                                          {"amount", 60},
                                                          {"expense_account_id", account("6400")}}}}));

    // Office: a February bill of supplies paid in March, a card charge, an entry on payables
    // and one below half a cent.
    const auto b2 = enter_bill(office, "2024-02-10", "2024-02-10", 50, "6400");
    pay_bill(b2, "2024-03-03", 50);
    post({.date = "2024-03-15",
          .lines = {{"6400", 30, 0}, {"2100", 0, 30}},
          .description = "Paper",
          .vendor = office});
    post({.date = "2024-03-16",
          .lines = {{"6400", 45, 0}, {"2000", 0, 45}},
          .source_type = "manual",
          .vendor = office});
    // Below half a cent, as a document may leave one (one typed by hand is refused).
    post({.date = "2024-03-17",
          .lines = {{"6400", 0.004, 0}, {"1000", 0, 0.004}},
          .source_type = "sales_receipt",
          .vendor = office});

    // Landlord: March rent paid the day it was billed, an extra check voided two days later,
    // and a bank charge written as a withdrawal with a blank check number.
    rent = enter_bill(landlord, "2024-03-01", "2024-03-01", 1000, "6200");
    pay_bill(rent, "2024-03-01", 1000);
    check = register_entry(landlord, "2024-03-12", 250, "check", "1042", "March extra");
    check_void = reverse(check, "2024-03-14");
    withdrawal = register_entry(landlord, "2024-03-20", 15, "withdrawal", "  ", std::nullopt,
                                "Bank charge");

    enter_bill(zero, "2024-03-07", "2024-03-07", 0);

    // Refunder: a January bill paid in January through Pay Bills and voided in March, which
    // gives the payment back.
    const auto b6 = enter_bill(refunder, "2024-01-15", "2024-01-15", 200, "6200");
    pay_bills(b6, "2024-01-20", 200, bank);
    void_bill(b6, "2024-03-25");

    // Netzero: a check and its void inside the month.
    netzero_void =
        reverse(register_entry(netzero, "2024-03-02", 40, "check", "7", std::nullopt), "2024-03-04");

    // No row: an expense without a vendor.
    post({.date = "2024-03-09", .lines = {{"6200", 10, 0}, {"1000", 0, 10}}});
  }

  // The number of an entry, as a row shows it when it has no check number.
  std::string number_of(std::int64_t entry_id) {
    return text("SELECT entry_number FROM journal_entries WHERE id = ?1", entry_id).value_or("?");
  }
  std::string bill_number(std::int64_t bill_id) {
    return text("SELECT bill_number FROM bills WHERE id = ?1", bill_id).value_or("?");
  }

  std::int64_t register_entry(std::int64_t vendor_id, std::string_view date, double amount,
                              std::string_view type, std::optional<std::string> check_number,
                              std::optional<std::string> memo,
                              std::optional<std::string> description = std::nullopt) {
    const auto id = post({.date = std::string(date),
                          .lines = {{"6200", amount, 0}, {"1010", 0, amount}},
                          .source_type = "bank_register",
                          .source_id = bank,
                          .description = description,
                          .vendor = vendor_id});
    insert(
        "INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type, "
        "check_number, memo) VALUES (?1, ?2, ?3, ?4, ?5)",
        id, bank, type, check_number, memo);
    return id;
  }

  json by_vendor(std::optional<std::string> basis, std::string start = "2024-03-01",
                 std::string end = "2024-03-31") {
    json args = {{"startDate", start}, {"endDate", end}};
    if (basis) args["basis"] = *basis;
    return ok("get_expense_by_vendor", args);
  }
  json transactions(std::int64_t vendor_id, std::string basis) {
    return ok("get_vendor_expense_transactions", {{"vendorId", vendor_id},
                                                  {"startDate", "2024-03-01"},
                                                  {"endDate", "2024-03-31"},
                                                  {"basis", basis}});
  }

  // "name|bills|total|paid|outstanding|others|other amount"
  static std::vector<std::string> vendors_of(const json& r) {
    std::vector<std::string> out;
    for (const auto& v : r["vendors"]) {
      out.push_back(fmt::format("{}|{}|{:.2f}|{:.2f}|{:.2f}|{}|{:.2f}",
                                v["vendor_name"].get<std::string>(),
                                v["bill_count"].get<std::int64_t>(),
                                v["total_amount"].get<double>(), v["paid_amount"].get<double>(),
                                v["outstanding"].get<double>(), v["other_count"].get<std::int64_t>(),
                                v["other_amount"].get<double>()));
    }
    return out;
  }
  // "date|kind|number|memo|amount"
  static std::vector<std::string> rows_of(const json& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
      out.push_back(fmt::format("{}|{}|{}|{}|{:.2f}", r["date"].get<std::string>(),
                                r["kind"].get<std::string>(),
                                r["number"].is_null() ? "-" : r["number"].get<std::string>(),
                                r["memo"].is_null() ? "-" : r["memo"].get<std::string>(),
                                r["amount"].get<double>()));
    }
    return out;
  }
  static double sum_of(const json& rows, const char* key) {
    double s = 0;
    for (const auto& r : rows) s += r[key].get<double>();
    return s;
  }

  std::int64_t lumber = 0, office = 0, landlord = 0, zero = 0, refunder = 0, netzero = 0;
  std::int64_t lumber_bill = 0, bank = 0, feed = 0, credit = 0, rent = 0, check = 0, check_void = 0, withdrawal = 0;
  std::int64_t netzero_void = 0;
};

TEST_F(VendorExpenseTest, AccrualCountsWholeBillsAndTheTiedEntries) {
  const json r = by_vendor("accrual");
  // Landlord 1000 + 250 - 250 + 15; Lumber 400 + 20 - 60; Office 30 + 45; Zero and Netzero stay
  // with nothing, in vendor order.
  EXPECT_EQ(vendors_of(r), (std::vector<std::string>{
                               "Landlord|1|1015.00|1015.00|0.00|3|15.00",
                               "Lumber Yard|1|360.00|160.00|200.00|2|-40.00",
                               "Office Mart|0|75.00|75.00|0.00|2|75.00",
                               "Zero Co|1|0.00|0.00|0.00|0|0.00",
                               "Netzero|0|0.00|0.00|0.00|2|0.00",
                           }));
  EXPECT_NEAR(r["total_expenses"].get<double>(), 1450, 1e-9);
  EXPECT_EQ(r["basis"], "accrual");
}

TEST_F(VendorExpenseTest, CashCountsTheExpensePartOfWhatWasPaid) {
  const json r = by_vendor("cash");
  // Lumber: each payment of 100 on a bill of 400 with 300 of expense is 75; plus the feed's 20.
  // Office: its February bill of supplies paid in March; plus the card charge of 30.
  // Landlord: the rent's payment and the register's 15. Refunder: the refund of the whole 200
  // only. Netzero nets to nothing.
  EXPECT_EQ(vendors_of(r), (std::vector<std::string>{
                               "Landlord|1|1015.00|1015.00|0.00|3|15.00",
                               "Lumber Yard|2|170.00|170.00|0.00|1|20.00",
                               "Office Mart|1|80.00|80.00|0.00|1|30.00",
                               "Refunder|0|-200.00|-200.00|0.00|0|0.00",
                           }));
  EXPECT_NEAR(r["total_expenses"].get<double>(), 1065, 1e-9);
  EXPECT_EQ(r["basis"], "cash");
}

TEST_F(VendorExpenseTest, AVendorsTransactionsAddUpToItsLineOnBothBases) {
  for (const std::string basis : {"accrual", "cash"}) {
    const json report = by_vendor(basis);
    for (const auto& line : report["vendors"]) {
      const json rows = transactions(line["vendor_id"].get<std::int64_t>(), basis);
      EXPECT_NEAR(sum_of(rows, "amount"), line["total_amount"].get<double>(), 1e-9)
          << basis << " " << line["vendor_name"];
      EXPECT_NEAR(sum_of(rows, "paid"), line["paid_amount"].get<double>(), 1e-9);
      EXPECT_NEAR(sum_of(rows, "outstanding"), line["outstanding"].get<double>(), 1e-9);
      // The counts: bills and their payments apart from the entries, which are also summed
      // on their own; settled bills and refunds count in neither.
      std::int64_t bills = 0, others = 0;
      double other_amount = 0;
      for (const auto& row : rows) {
        const auto kind = row["kind"].get<std::string>();
        if (kind == "Bill" || kind == "Bill payment") ++bills;
        if (row["bill_id"].is_null()) {
          ++others;
          other_amount += row["amount"].get<double>();
        }
      }
      EXPECT_EQ(bills, line["bill_count"].get<std::int64_t>()) << basis << " " << line["vendor_name"];
      EXPECT_EQ(others, line["other_count"].get<std::int64_t>()) << basis << " " << line["vendor_name"];
      EXPECT_NEAR(other_amount, line["other_amount"].get<double>(), 1e-9);
    }
  }
  // Left off the cash report, Netzero's rows are still there to open.
  EXPECT_EQ(rows_of(transactions(netzero, "cash")),
            (std::vector<std::string>{"2024-03-02|Check|7|-|40.00",
                                      "2024-03-04|Void|" + number_of(netzero_void) + "|-|-40.00"}));
}

TEST_F(VendorExpenseTest, TransactionsComeByDateThenKindWithTheirNumbersAndMemos) {
  EXPECT_EQ(rows_of(transactions(landlord, "cash")),
            (std::vector<std::string>{
                "2024-03-01|Bill payment|" + bill_number(rent) + "|-|1000.00",
                "2024-03-12|Check|1042|March extra|250.00",
                "2024-03-14|Void|" + number_of(check_void) + "|-|-250.00",
                "2024-03-20|Withdrawal|" + number_of(withdrawal) + "|Bank charge|15.00",
            }));
  // On one date the kinds come in byte order: "Bank feed" before "Bill". Without a register
  // memo an entry's row shows its description.
  const auto credit_entry = integer("SELECT journal_entry_id FROM vendor_credits WHERE id = ?1", credit);
  const auto description = [&](std::int64_t entry) {
    return text("SELECT description FROM journal_entries WHERE id = ?1", entry).value_or("-");
  };
  EXPECT_EQ(rows_of(transactions(lumber, "accrual")),
            (std::vector<std::string>{
                "2024-03-05|Bank feed|" + number_of(feed) + "|" + description(feed) + "|20.00",
                "2024-03-05|Bill|" + bill_number(lumber_bill) + "|Lumber|400.00",
                "2024-03-18|Vendor credit|" + number_of(credit_entry) + "|" + description(credit_entry) +
                    "|-60.00",
            }));
  const json check_row = transactions(landlord, "cash")[1];
  EXPECT_EQ(check_row["journal_entry_id"], check);
  EXPECT_EQ(check_row["bank_account_id"], bank);
  EXPECT_EQ(check_row["register_entry_type"], "check");
  EXPECT_TRUE(check_row["bill_id"].is_null());
  const json bill_row = transactions(lumber, "accrual")[1];
  EXPECT_EQ(bill_row["paid"], 200.0);
  EXPECT_EQ(bill_row["outstanding"], 200.0);
  EXPECT_TRUE(bill_row["journal_entry_id"].is_null());
  EXPECT_EQ(transactions(refunder, "cash")[0]["kind"], "Refund");
}

TEST_F(VendorExpenseTest, OnlyTheExactWordCashSelectsTheCashBasis) {
  for (const auto& [basis, used] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {std::nullopt, "accrual"}, {"accrual", "accrual"}, {"Cash", "accrual"},
           {"", "accrual"}, {"cash", "cash"}}) {
    const json r = by_vendor(basis);
    EXPECT_EQ(r["basis"], used) << basis.value_or("(absent)");
    EXPECT_EQ(r["vendors"].size(), used == "cash" ? 4u : 5u);
  }
}

TEST_F(VendorExpenseTest, EmptyPeriodsAndUnknownVendorsGiveNothing) {
  for (const auto& [start, end] : std::vector<std::pair<std::string, std::string>>{
           {"2030-01-01", "2030-01-31"}, {"2024-03-31", "2024-03-01"}}) {
    for (const char* basis : {"accrual", "cash"}) {
      const json r = by_vendor(basis, start, end);
      EXPECT_TRUE(r["vendors"].empty());
      EXPECT_EQ(r["total_expenses"], 0.0);
      EXPECT_EQ(r["start_date"], start);
    }
  }
  EXPECT_EQ(transactions(987654, "cash"), json::array());
}

TEST_F(VendorExpenseTest, AnUnpostedEntryGivesNoRow) {
  exec(fmt::format("UPDATE journal_entries SET is_posted = 0 WHERE id = {}", withdrawal));
  EXPECT_EQ(transactions(landlord, "cash").size(), 3u);
  exec(fmt::format("UPDATE journal_entries SET is_posted = 1 WHERE id = {}", withdrawal));
}

TEST_F(VendorExpenseTest, AVendorsEntryWithoutExpenseLinesGivesNoRow) {
  // Money moved between two bank accounts for the landlord: no expense line, so no row on either
  // basis, and the vendor's figures stay as they were.
  const json before_accrual = by_vendor("accrual"), before_cash = by_vendor("cash");
  const auto before_cash_rows = transactions(landlord, "cash").size();
  const auto before_accrual_rows = transactions(landlord, "accrual").size();
  post({.date = "2024-03-20", .lines = {{"1010", 75, 0}, {"1000", 0, 75}}, .vendor = landlord});
  EXPECT_EQ(vendors_of(by_vendor("accrual")), vendors_of(before_accrual));
  EXPECT_EQ(vendors_of(by_vendor("cash")), vendors_of(before_cash));
  EXPECT_EQ(transactions(landlord, "cash").size(), before_cash_rows);
  EXPECT_EQ(transactions(landlord, "accrual").size(), before_accrual_rows);
}

// An entry that names no vendor finds one through its vendor credit, or, reversing, through the
// entry it takes back or that entry's credit; a reversal of an entry of another source (a bill's)
// is no row, and neither is that entry. Each way is counted on both bases, in the vendor's line as
// in its transactions.
TEST_F(VendorExpenseTest, AnEntryFindsItsVendorThroughItsCreditOrTheEntryItReverses) {
  const auto paths = vendor("Paths");
  auto spend = [&](double amount, std::optional<std::int64_t> party,
                   std::optional<std::string> source = std::nullopt) {
    return post({.date = "2024-03-11",
                 .lines = {{"6400", amount, 0}, {"1010", 0, amount}},
                 .source_type = source,
                 .vendor = party});
  };
  const auto through_credit = spend(12, std::nullopt);
  // Only the link is read: the credit holds nothing of its own, so the payables stand as they were.
  insert("INSERT INTO vendor_credits (credit_number, vendor_id, credit_date, journal_entry_id) "
         "VALUES ('VC-PATHS', ?1, '2024-03-11', ?2)",
         paths, through_credit);
  reverse(through_credit, "2024-03-13");              // the credit of the entry it reverses
  reverse(spend(7, paths, "manual"), "2024-03-13");   // the vendor of the entry it reverses
  reverse(spend(500, paths, "bill"), "2024-03-13");   // neither is a row
  spend(100, paths);
  const std::string line = "Paths|0|100.00|100.00|0.00|5|100.00";
  for (const char* basis : {"accrual", "cash"}) {
    std::vector<std::string> found;
    for (const auto& v : vendors_of(by_vendor(basis)))
      if (v.starts_with("Paths|")) found.push_back(v);
    EXPECT_EQ(found, std::vector<std::string>{line}) << basis;
    std::vector<double> amounts;
    for (const auto& row : transactions(paths, basis)) amounts.push_back(row["amount"].get<double>());
    EXPECT_EQ(amounts, (std::vector<double>{12, 7, 100, -12, -7})) << basis;
  }
}

TEST_F(VendorExpenseTest, ABillWithoutATotalFailsTheReport) {
  const double total = real("SELECT total FROM bills WHERE id = ?1", rent);
  exec(fmt::format("UPDATE bills SET total = NULL WHERE id = {}", rent));
  for (const char* basis : {"accrual", "cash"}) {
    const std::string why = refused(
        "get_expense_by_vendor",
        {{"startDate", "2024-03-01"}, {"endDate", "2024-03-31"}, {"basis", basis}});
    EXPECT_TRUE(why.starts_with("Database error: ")) << basis << ": " << why;
  }
  // The damage is the books' too (a figure that is NULL); undone for the rules after the test.
  exec(fmt::format("UPDATE bills SET total = {} WHERE id = {}", total, rent));
}


// The cash rows read every bill's cost in one go; each share must be the one a bill read alone
// gives, to the last bit, whichever way the bill's cost is kept and however it was settled.
TEST_F(VendorExpenseTest, BillCostsReadTogetherShareAsEachBillReadAlone) {
  // Lumber's bill gets the credit applied, a payment on the period's last day and one the day
  // after, and loses its 20 March payment; the rent's bill is made one kept by its own lines.
  ok("apply_vendor_credit", {{"creditId", credit}, {"billId", lumber_bill}, {"amount", 60}});
  pay_bill(lumber_bill, "2024-03-31", 30);
  pay_bill(lumber_bill, "2024-04-01", 20);
  ok("delete_bill_payment",
     {{"paymentId", integer("SELECT id FROM bill_payments WHERE bill_id = ?1 AND "
                            "payment_date = '2024-03-20'",
                            lumber_bill)}});
  const std::int64_t rent_entry = integer("SELECT journal_entry_id FROM bills WHERE id = ?1", rent);
  exec(fmt::format("UPDATE bills SET journal_entry_id = NULL WHERE id = {}", rent));

  std::vector<std::int64_t> ids;
  for (std::int64_t id = 1; id <= integer("SELECT MAX(id) FROM bills"); ++id)
    if (integer("SELECT COUNT(*) FROM bills WHERE id = ?1", id)) ids.push_back(id);
  ids.push_back(ids.front());  // a bill listed twice
  ids.push_back(987654);       // and one that does not exist
  {
    auto c = db->lock();
    auto costs = report_service::bill_costs(c, ids);
    ASSERT_TRUE(costs.has_value()) << costs.error().message;
    // Both ways of keeping a cost were read: the lumber bill's expense part of its entry and the
    // rent's own line.
    ASSERT_TRUE(costs->contains(lumber_bill));
    ASSERT_TRUE(costs->contains(rent));
    EXPECT_FALSE(costs->contains(987654));
    for (std::int64_t id : ids) {
      const double total = id == 987654 ? 100 : real("SELECT total FROM bills WHERE id = ?1", id);
      const std::int64_t one[] = {id};
      auto read_alone = report_service::bill_costs(c, one);
      ASSERT_TRUE(read_alone.has_value()) << read_alone.error().message;
      for (double amount : {total, 0.01, 33.33, 100.0 / 3, -12.5, 0.0}) {
        const double alone = report_service::payment_expense_share(*read_alone, id, amount, total);
        EXPECT_EQ(report_service::payment_expense_share(*costs, id, amount, total), alone)
            << "bill " << id << " paying " << amount << " of " << total;
      }
    }
  }
  // Lumber: 75 of the 10 March payment and 22.50 of the 31 March one, nothing of the April
  // payment nor of the applied credit (it lowers what is owed, pays nothing). Landlord: the rent
  // read from its own line, the same 1000.
  EXPECT_EQ(vendors_of(by_vendor("cash")), (std::vector<std::string>{
                                               "Landlord|1|1015.00|1015.00|0.00|3|15.00",
                                               "Lumber Yard|2|117.50|117.50|0.00|1|20.00",
                                               "Office Mart|1|80.00|80.00|0.00|1|30.00",
                                               "Refunder|0|-200.00|-200.00|0.00|0|0.00",
                                           }));
  exec(fmt::format("UPDATE bills SET journal_entry_id = {} WHERE id = {}", rent_entry, rent));
}

}  // namespace
}  // namespace velquorn::test
