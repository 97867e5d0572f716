// The settled dates kept with each write to a document, its payments or the credits applied to it:
// after every step of every way the rows change (in date order or not, edited, moved, deleted,
// reopened) they are what the rows give afresh; and a long run of payments to one document costs
// each payment what it touches, not every payment before it.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/settled_documents.h"
#include "support/books_invariants.h"
#include "support/company_fixture.h"
#include "support/schema_versions.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

// What the settlements of each document add up to, as the kept rows carry it.
constexpr const char* kInvoicesPaid =
    "SELECT v.id, (SELECT TOTAL(amount) FROM payments WHERE invoice_id = v.id AND typeof(payment_date) = 'text') + "
    "(SELECT TOTAL(amount) FROM customer_credit_applications WHERE invoice_id = v.id AND typeof(applied_date) = "
    "'text') AS paid FROM invoices v";
constexpr const char* kBillsPaid =
    "SELECT v.id, (SELECT TOTAL(amount + discount_amount) FROM bill_payments WHERE bill_id = v.id AND "
    "typeof(payment_date) = 'text') + (SELECT TOTAL(amount) FROM vendor_credit_applications WHERE bill_id = v.id "
    "AND typeof(applied_date) = 'text') AS paid FROM bills v";

class SettledDates : public CompanyDbTest {
 protected:
  void SetUp() override {
    CompanyDbTest::SetUp();
    ASSERT_TRUE(db);
    exec_sql(*db, "INSERT INTO customers (company_name) VALUES ('Alder Supply'); "
                  "INSERT INTO vendors (company_name) VALUES ('Birch Wholesale')");
    customer = query_int(*db, "SELECT MAX(id) FROM customers");
    vendor = query_int(*db, "SELECT MAX(id) FROM vendors");
  }

  std::int64_t invoice(const std::string& number, double total) {
    exec_sql(*db, fmt::format("INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, total) "
                              "VALUES ('{}', {}, '2024-03-01', '2024-03-31', 'sent', {})",
                              number, customer, total));
    return query_int(*db, "SELECT MAX(id) FROM invoices");
  }
  std::int64_t bill(const std::string& number, double total) {
    exec_sql(*db, fmt::format("INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, total) "
                              "VALUES ('{}', {}, '2024-03-01', '2024-03-31', 'unpaid', {})",
                              number, vendor, total));
    return query_int(*db, "SELECT MAX(id) FROM bills");
  }

  // Every way the kept rows differ from the rows given afresh, and every kept sum of settlements
  // that is not what they add up to; empty when none.
  std::string differences() {
    std::string out;
    const struct {
      const char* kept;
      std::string_view fresh;
      const char* paid;
    } kinds[] = {{"perf_invoice_settled", db::kFreshSettledInvoices, kInvoicesPaid},
                 {"perf_bill_settled", db::kFreshSettledBills, kBillsPaid}};
    for (const auto& k : kinds) {
      const std::string kept = fmt::format("SELECT {} FROM {}", db::kSettledColumns, k.kept);
      for (const auto& [a, b, what] : {std::tuple{kept, std::string(k.fresh), "kept, not fresh"},
                                       std::tuple{std::string(k.fresh), kept, "fresh, not kept"}})
        for (const auto& row : query_rows(*db, fmt::format("{} EXCEPT {}", a, b)))
          out += fmt::format("{} {}: {}\n", k.kept, what, fmt::join(row, " "));
      for (const auto& row :
           query_rows(*db, fmt::format("SELECT k.id, k.paid, f.paid FROM {} k JOIN ({}) f ON f.id = k.id "
                                       "WHERE k.paid IS NOT NULL AND abs(k.paid - f.paid) > 1e-6",
                                       k.kept, k.paid)))
        out += fmt::format("{} {}: keeps {} paid, its settlements add up to {}\n", k.kept, row[0], row[1], row[2]);
    }
    return out;
  }

  std::int64_t customer = 0;
  std::int64_t vendor = 0;
};

// Each scenario's steps, run one by one on the company's own connection: after each, the kept
// rows are those the rows give afresh; after the last, the first invoice (or bill) is settled on
// the day given.
TEST_F(SettledDates, EveryWriteKeepsTheDatesTheRowsGiveAfresh) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;  // {a}, {b}: invoices of 100; {x}: a bill of 100; {c}, {v}: credits
    const char* kept;                // "a" or "x"
    std::optional<std::string> settled;
  };
  const auto pay = [](const char* doc, const char* day, double amount) {
    return fmt::format("INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({{{}}}, '{}', {})", doc, day,
                       amount);
  };
  const auto pay_bill = [](const char* day, double amount, double discount) {
    return fmt::format(
        "INSERT INTO bill_payments (bill_id, payment_date, amount, discount_amount) VALUES ({{x}}, '{}', {}, {})", day,
        amount, discount);
  };
  const std::string last_payment = "(SELECT MAX(id) FROM payments)";
  const std::vector<Case> cases = {
      {"paid in date order", {pay("a", "2024-03-01", 40), pay("a", "2024-03-05", 60)}, "a", "2024-03-05"},
      {"paid out of date order", {pay("a", "2024-03-05", 60), pay("a", "2024-03-01", 40)}, "a", "2024-03-05"},
      {"two payments on its last day", {pay("a", "2024-03-04", 50), pay("a", "2024-03-04", 50)}, "a", "2024-03-04"},
      {"a payment dated before the one that settled it, then the overpayment refunded",
       {pay("a", "2024-03-10", 100), pay("a", "2024-03-01", 100), pay("a", "2024-03-20", -100)}, "a", "2024-03-20"},
      {"the settling payment deleted",
       {pay("a", "2024-03-01", 40), pay("a", "2024-03-05", 60), "DELETE FROM payments WHERE id = " + last_payment},
       "a", std::nullopt},
      {"paid, the check back, paid again; then the return deleted, then the second payment",
       {pay("a", "2024-03-01", 100), pay("a", "2024-03-05", -100), pay("a", "2024-03-09", 100),
        "DELETE FROM payments WHERE amount < 0", "DELETE FROM payments WHERE payment_date = '2024-03-09'"},
       "a", "2024-03-01"},
      {"a payment moved later, then earlier than the rest",
       {pay("a", "2024-03-01", 40), pay("a", "2024-03-05", 60),
        "UPDATE payments SET payment_date = '2024-04-01' WHERE amount = 40",
        "UPDATE payments SET payment_date = '2024-02-01' WHERE amount = 40"},
       "a", "2024-03-05"},
      {"a payment moved to another invoice and back",
       {pay("a", "2024-03-01", 100), pay("b", "2024-03-02", 100),
        "UPDATE payments SET invoice_id = {b} WHERE payment_date = '2024-03-01'",
        "UPDATE payments SET invoice_id = {a} WHERE payment_date = '2024-03-01'"},
       "a", "2024-03-01"},
      {"a payment's amount edited down, then up",
       {pay("a", "2024-03-01", 100), "UPDATE payments SET amount = 90", "UPDATE payments SET amount = 100.0004"}, "a",
       "2024-03-01"},
      {"credited, the rest paid, the credit taken off",
       {"INSERT INTO customer_credit_applications (credit_id, invoice_id, amount, applied_date) VALUES ({c}, {a}, 30, "
        "'2024-03-03')",
        pay("a", "2024-03-08", 70), "DELETE FROM customer_credit_applications WHERE invoice_id = {a}"},
       "a", std::nullopt},
      {"credited in full before a payment dated earlier, which is refunded",
       {"INSERT INTO customer_credit_applications (credit_id, invoice_id, amount, applied_date) VALUES ({c}, {a}, "
        "100, '2024-03-09')",
        pay("a", "2024-03-02", 100), pay("a", "2024-03-12", -100)},
       "a", "2024-03-12"},
      {"its total raised after it was paid, then lowered again",
       {pay("a", "2024-03-01", 100), "UPDATE invoices SET total = 150 WHERE id = {a}",
        "UPDATE invoices SET total = 100 WHERE id = {a}"},
       "a", "2024-03-01"},
      {"voided and brought back", {pay("a", "2024-03-01", 40), "UPDATE invoices SET status = 'void' WHERE id = {a}"},
       "a", ""},
      {"voided, then brought back", {pay("a", "2024-03-01", 40), "UPDATE invoices SET status = 'void' WHERE id = {a}",
        "UPDATE invoices SET status = 'sent' WHERE id = {a}", pay("a", "2024-03-06", 60)},
       "a", "2024-03-06"},
      {"owing nothing, then opened and closed again",
       {"UPDATE invoices SET total = 0 WHERE id = {a}", pay("a", "2024-03-01", 5), pay("a", "2024-03-02", -5)}, "a",
       "2024-03-02"},
      {"a payment whose day is not a date of text",
       {pay("a", "2024-03-01", 60), "INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({a}, x'01', 40)"},
       "a", std::nullopt},
      {"its kept sum left unknown by an earlier program, then paid",
       {pay("a", "2024-03-01", 60), "UPDATE perf_invoice_settled SET paid = NULL", pay("a", "2024-03-02", 40)}, "a",
       "2024-03-02"},
      {"deleted with its payments",
       {pay("a", "2024-03-01", 100), "DELETE FROM payments WHERE invoice_id = {a}", "DELETE FROM invoices WHERE id = {a}"},
       "a", std::nullopt},
      {"a bill paid with a discount", {pay_bill("2024-03-04", 98, 2)}, "x", "2024-03-04"},
      {"a bill credited, paid, the payment's discount taken back",
       {"INSERT INTO vendor_credit_applications (credit_id, bill_id, amount, applied_date) VALUES ({v}, {x}, 20, "
        "'2024-03-02')",
        pay_bill("2024-03-06", 78, 2), "UPDATE bill_payments SET discount_amount = 0"},
       "x", std::nullopt},
      {"a bill paid out of order, a refund and a payment deleted at once",
       {pay_bill("2024-03-09", 50, 0), pay_bill("2024-03-01", 50, 0), pay_bill("2024-03-05", -50, 0),
        pay_bill("2024-03-07", 50, 0), "DELETE FROM bill_payments WHERE payment_date IN ('2024-03-05', '2024-03-07')"},
       "x", "2024-03-09"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    const auto a = invoice(fmt::format("SD-A{}", n), 100);
    const auto b = invoice(fmt::format("SD-B{}", n), 100);
    const auto x = bill(fmt::format("SD-X{}", n), 100);
    exec_sql(*db, fmt::format("INSERT INTO customer_credits (credit_number, customer_id, credit_date, amount) VALUES "
                              "('SD-C{0}', {1}, '2024-03-01', 100); "
                              "INSERT INTO vendor_credits (credit_number, vendor_id, credit_date, amount) VALUES "
                              "('SD-V{0}', {2}, '2024-03-01', 100)",
                              n, customer, vendor));
    const auto credit = query_int(*db, "SELECT MAX(id) FROM customer_credits");
    const auto vendor_credit = query_int(*db, "SELECT MAX(id) FROM vendor_credits");
    for (const auto& step : c.steps) {
      SCOPED_TRACE(step);
      exec_sql(*db, fmt::format(fmt::runtime(step), fmt::arg("a", a), fmt::arg("b", b), fmt::arg("x", x),
                                fmt::arg("c", credit), fmt::arg("v", vendor_credit)));
      EXPECT_EQ(differences(), "");
    }
    const bool of_bill = std::string_view(c.kept) == "x";
    EXPECT_EQ(query_text(*db, fmt::format("SELECT settled_on FROM {} WHERE id = ?1",
                                          of_bill ? "perf_bill_settled" : "perf_invoice_settled"),
                         of_bill ? x : a),
              c.settled);
    // The scenario's rows out of the way of the next, through the same triggers.
    exec_sql(*db, "DELETE FROM payments; DELETE FROM customer_credit_applications; DELETE FROM bill_payments; "
                  "DELETE FROM vendor_credit_applications");
  }
  EXPECT_TRUE(books_invariants(*db));
}

// Writes drawn at random over a few documents (payments added, deleted, moved between days and
// documents, their amounts changed, a document's total changed or voided), with amounts that
// often settle a document exactly and then open it again: the kept rows equal the fresh ones
// after every write.
TEST_F(SettledDates, RandomWritesKeepTheDatesTheRowsGiveAfresh) {
  std::vector<std::int64_t> docs;
  for (int i = 0; i < 3; ++i) docs.push_back(invoice(fmt::format("RW-{}", i), 100));
  std::mt19937 rng(20241218);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const double amounts[] = {100, 50, 25, -50, -100, 33.33, 66.67, 0.01};
  const auto day = [&] { return fmt::format("2024-03-{:02}", 1 + pick(12)); };
  const auto doc = [&] { return docs[static_cast<std::size_t>(pick(3))]; };
  const std::string some_payment = "(SELECT id FROM payments ORDER BY (id * 7919) % 101 LIMIT 1)";
  for (int i = 0; i < 300; ++i) {
    std::string step;
    switch (pick(8)) {
      case 0:
      case 1:
      case 2:
        step = fmt::format("INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({}, '{}', {})", doc(),
                           day(), amounts[pick(8)]);
        break;
      case 3:
        step = "DELETE FROM payments WHERE id = " + some_payment;
        break;
      case 4:
        step = fmt::format("UPDATE payments SET payment_date = '{}' WHERE id = {}", day(), some_payment);
        break;
      case 5:
        step = fmt::format("UPDATE payments SET amount = {}, invoice_id = {} WHERE id = {}", amounts[pick(8)], doc(),
                           some_payment);
        break;
      case 6:
        step = fmt::format("UPDATE invoices SET total = {} WHERE id = {}", 50 * pick(4), doc());
        break;
      default:
        step = fmt::format("UPDATE invoices SET status = CASE status WHEN 'void' THEN 'sent' ELSE 'void' END "
                           "WHERE id = {}",
                           doc());
        break;
    }
    exec_sql(*db, step);
    const auto found = differences();
    ASSERT_EQ(found, "") << "after write " << i << ": " << step;
  }
}

// Thousands of payments to one invoice, in one statement as an import writes them, out of date
// order: the invoice stays open until the last and is settled on the latest day. Each payment's
// write reads the few payments of the days it needs, so this takes a fraction of a second where
// making the date again from every payment took minutes.
// A file whose kept tables an earlier program made, with fewer columns: the opening adds what
// each lacks and makes the rows again, and the writes after it keep them.
TEST_F(SettledDates, TablesOfAnEarlierProgramAreCompletedAtTheOpening) {
  const auto a = invoice("SD-A", 100);
  const auto x = bill("SD-X", 100);
  exec_sql(*db, fmt::format("INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({}, '2024-03-04', 40); "
                            "INSERT INTO bill_payments (bill_id, payment_date, amount, discount_amount) VALUES "
                            "({}, '2024-03-05', 100, 0)",
                            a, x));
  const struct {
    const char* what;
    const char* columns;  // those the earlier table had
  } shapes[] = {
      {"the first shape", "id INTEGER PRIMARY KEY, day, settled_on, span INTEGER NOT NULL"},
      {"with what is paid", "id INTEGER PRIMARY KEY, day, settled_on, span INTEGER NOT NULL, paid REAL"},
      {"all but the last day", "id INTEGER PRIMARY KEY, day, settled_on, span INTEGER NOT NULL, paid REAL, party, due, owes"},
  };
  const auto file = db->path();
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.what);
    for (const char* kept : {"perf_invoice_settled", "perf_bill_settled"})
      exec_sql(*db, fmt::format("DROP TABLE {0}; CREATE TABLE {0} ({1}); INSERT INTO {0} (id, day, settled_on, span) "
                                "VALUES (999, '2020-01-01', NULL, -1)",
                                kept, shape.columns));
    db.reset();
    auto opened = db::Database::open(file);
    ASSERT_TRUE(opened) << opened.error().message;
    db = std::move(*opened);
    for (const char* kept : {"perf_invoice_settled", "perf_bill_settled"})
      EXPECT_EQ(query_int(*db, fmt::format("SELECT COUNT(*) FROM pragma_table_info('{}')", kept)), 9) << kept;
    EXPECT_EQ(differences(), "");
    {
      auto c = db->lock();
      EXPECT_TRUE(db::settled_documents_kept(c));
    }
    exec_sql(*db, fmt::format("INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({}, '2024-03-09', 60)", a));
    EXPECT_EQ(query_text(*db, "SELECT settled_on FROM perf_invoice_settled WHERE id = ?1", a), "2024-03-09");
    EXPECT_EQ(differences(), "");
    exec_sql(*db, "DELETE FROM payments WHERE payment_date = '2024-03-09'");
  }
}

TEST_F(SettledDates, ManyPaymentsToOneInvoice) {
  constexpr int kPayments = 5'100;
  const auto inv = invoice("MANY-1", kPayments * 10.0);
  // Each hundred runs back over its days; the last row written is not the latest day.
  const auto pay = [&](int from, int to) {
    exec_sql(*db, fmt::format("WITH RECURSIVE n(i) AS (SELECT {1} UNION ALL SELECT i + 1 FROM n WHERE i < {2}) "
                              "INSERT INTO payments (invoice_id, payment_date, amount) "
                              "SELECT {0}, date('2024-01-01', '+' || ((i / 100) * 100 + 99 - i % 100) || ' days'), 10 "
                              "FROM n",
                              inv, from, to));
  };
  pay(0, kPayments - 2);
  EXPECT_EQ(query_text(*db, "SELECT settled_on FROM perf_invoice_settled WHERE id = ?1", inv), std::nullopt);
  pay(kPayments - 1, kPayments - 1);
  const std::string last = *query_text(*db, "SELECT MAX(payment_date) FROM payments WHERE invoice_id = ?1", inv);
  EXPECT_EQ(query_text(*db, "SELECT settled_on FROM perf_invoice_settled WHERE id = ?1", inv), last);
  // A refund dated after it opens it again; the payment of the first day taken back does too.
  exec_sql(*db, fmt::format("INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({}, '2039-01-01', -10)",
                            inv));
  EXPECT_EQ(query_text(*db, "SELECT settled_on FROM perf_invoice_settled WHERE id = ?1", inv), std::nullopt);
  exec_sql(*db, fmt::format("UPDATE payments SET amount = 0 WHERE invoice_id = {} AND payment_date = '2024-01-01'",
                            inv));
  EXPECT_EQ(query_text(*db, "SELECT settled_on FROM perf_invoice_settled WHERE id = ?1", inv), std::nullopt);
  exec_sql(*db, fmt::format("INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({}, '2039-02-01', 20)",
                            inv));
  EXPECT_EQ(query_text(*db, "SELECT settled_on FROM perf_invoice_settled WHERE id = ?1", inv), "2039-02-01");
  EXPECT_EQ(differences(), "");
}

}  // namespace
}  // namespace velquorn::test
