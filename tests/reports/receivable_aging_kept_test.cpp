// The receivable aging read by the settled dates kept with the invoices: the same figures as the
// aging read from every invoice, through every way an invoice is settled or opened again, on the
// days of each event and around them; and dates kept right when the file was written behind the
// program's back.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/commands.h"
#include "common/clock.h"
#include "common/dates.h"
#include "common/json_writer.h"
#include "common/money.h"
#include "db/month_balances.h"
#include "db/one_row.h"
#include "db/settled_documents.h"
#include "services/reports/report_service.h"
#include "services/security/session_secrets.h"
#include "support/bare_write.h"
#include "support/books_invariants.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/schema_versions.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

namespace rs = report_service;

std::string day_after(const std::string& day, int n) {
  return dates::format(std::chrono::year_month_day{std::chrono::sys_days{*dates::parse(day)} + std::chrono::days{n}});
}

class KeptAging : public CompanyDbTest {
 protected:
  void SetUp() override {
    CompanyDbTest::SetUp();
    ASSERT_TRUE(db);
    reset_states();
    exec_sql(*db, "UPDATE company_settings SET late_fee_enabled = 1, late_fee_type = 'flat', late_fee_value = 25, "
                  "late_fee_grace_days = 0, late_fee_repeat_days = 0");
  }
  void TearDown() override { clock::set_fixed(std::nullopt); }
  void reset_states() {
    states = app::StateRegistry{};
    states.manage(shared_db_view());
    states.manage(std::make_shared<security::SessionKey>());
  }
  json ok(std::string_view name, json args) { return call_ok(table, states, name, std::move(args)); }
  static std::int64_t id_of(const json& made) {
    return made.is_object() ? made["id"].get<std::int64_t>() : made.get<std::int64_t>();
  }
  void on(const std::string& day) { clock::set_fixed(std::chrono::sys_days{*dates::parse(day)} + std::chrono::hours{12}); }

  std::int64_t customer(const std::string& name) {
    return id_of(ok("create_customer", {{"customer", {{"company_name", name}}}}));
  }
  // An invoice of 1,000 dated 2024-03-01, due 2024-03-31.
  std::int64_t invoice(std::int64_t customer_id, const std::string& number) {
    on("2024-03-01");
    return id_of(ok("create_invoice",
                    {{"invoice", {{"invoice_number", number}, {"customer_id", customer_id}, {"invoice_date", "2024-03-01"},
                                  {"due_date", "2024-03-31"}, {"status", "sent"},
                                  {"line_items", {{{"description", "Work"}, {"quantity", 1}, {"unit_price", 1000}}}}}}}));
  }
  std::int64_t pay(std::int64_t invoice_id, const std::string& day, double amount) {
    on(day);
    return id_of(ok("record_payment", {{"payment", {{"invoice_id", invoice_id}, {"payment_date", day}, {"amount", amount},
                                                    {"payment_method", "check"}}}}));
  }
  std::optional<std::string> settled_on(std::int64_t invoice_id) {
    return query_text(*db, "SELECT settled_on FROM perf_invoice_settled WHERE id = ?1", invoice_id);
  }

  // Both ways of reading the aging, on each day around the days given: the same figures.
  void expect_same_agings(const std::set<std::string>& days) {
    {
      auto c = db->lock();
      ASSERT_TRUE(db::settled_documents_kept(c));
    }
    for (const auto& day : days)
      for (const int n : {-1, 0, 1}) {
        const std::string as_of = day_after(day, n);
        auto kept = rs::build_ar_aging(*db, as_of);
        auto every = rs::build_ar_aging_over_every_invoice(*db, as_of);
        ASSERT_TRUE(kept && every) << as_of;
        EXPECT_EQ(json(*kept).dump(), json(*every).dump()) << as_of;
      }
  }

  app::CommandTable table = app::build_command_table();
  app::StateRegistry states;
};

// The settled date of one document from its amount and settlements, whatever order they come in:
// the first day from which it owes nothing on every later day.
TEST_F(KeptAging, TheSettledDayIsTheFirstFromWhichNothingIsOwedForGood) {
  struct Case {
    const char* what;
    const char* rows;  // (kind, day, amount): kind 0 the document, 2 one never listed, 1 a settlement
    std::optional<std::string> settled;
  };
  const Case cases[] = {
      {"paid in two parts", "(0, NULL, 100), (1, '2024-03-05', 60), (1, '2024-03-01', 40)", "2024-03-05"},
      {"paid in part", "(0, NULL, 100), (1, '2024-03-01', 40)", std::nullopt},
      {"two payments on its last day", "(0, NULL, 100), (1, '2024-03-01', 50), (1, '2024-03-01', 50)", "2024-03-01"},
      {"paid, then the check came back", "(0, NULL, 100), (1, '2024-03-01', 100), (1, '2024-03-10', -100)",
       std::nullopt},
      {"paid again after the check came back",
       "(0, NULL, 100), (1, '2024-03-01', 100), (1, '2024-03-10', -100), (1, '2024-03-20', 100)", "2024-03-20"},
      {"overpaid, then refunded", "(0, NULL, 100), (1, '2024-03-01', 120), (1, '2024-03-08', -20)", "2024-03-08"},
      {"a fraction of a cent over", "(0, NULL, 100), (1, '2024-03-01', 100.0004)", "2024-03-01"},
      {"half a cent short", "(0, NULL, 100), (1, '2024-03-01', 99.995)", std::nullopt},
      {"a settlement without an amount", "(0, NULL, 100), (1, '2024-03-01', 100), (1, '2024-03-09', NULL)",
       "2024-03-01"},
      {"owing nothing from the start", "(0, NULL, 0)", ""},
      {"owing nothing, then opened and closed again", "(0, NULL, 0), (1, '2024-03-01', 5), (1, '2024-03-02', -5)",
       "2024-03-02"},
      {"never listed", "(2, NULL, 100)", ""},
      {"without an amount", "(0, NULL, NULL), (1, '2024-03-01', 40)", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(query_text(*db, fmt::format("SELECT vq_settled_on(column1, column2, column3) FROM (VALUES {})", c.rows)),
              c.settled)
        << c.what;
}

// Each way an invoice is settled, in part or in full, or opened again: its kept date after each
// step, and the aging read by the kept dates against the aging read from every invoice, on the
// days before, of and after every event.
TEST_F(KeptAging, EveryWayOfSettlingAgesAsTheWholeRead) {
  struct Step {
    std::string day;
    std::function<void(std::int64_t invoice, const std::string& day)> act;
    std::optional<std::string> settled;  // the kept date after the step; none: still owed
  };
  std::int64_t last_payment = 0;
  const auto pay_then_note = [&](double amount) {
    return [&, amount](std::int64_t inv, const std::string& day) { last_payment = pay(inv, day, amount); };
  };
  struct Case {
    std::string what;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"paid in part", {{"2024-03-20", pay_then_note(400), std::nullopt}}},
      {"paid in full, the payment voided",
       {{"2024-03-15", pay_then_note(1000), "2024-03-15"},
        {"2024-04-02", [&](std::int64_t, const std::string& day) {
           on(day);
           ok("delete_payment", {{"paymentId", last_payment}});
         }, std::nullopt}}},
      {"paid in two parts", {{"2024-03-10", pay_then_note(250), std::nullopt}, {"2024-04-05", pay_then_note(750), "2024-04-05"}}},
      {"credited, then the rest paid",
       {{"2024-03-18",
         [&](std::int64_t inv, const std::string& day) {
           on(day);
           const auto cust = query_int(*db, "SELECT customer_id FROM invoices WHERE id = ?1", inv);
           const auto credit = id_of(ok("issue_customer_credit",
                                        {{"credit", {{"customer_id", cust}, {"credit_date", day}, {"amount", 300},
                                                     {"income_account_id", account_id(*db, "4000")}}}}));
           ok("apply_customer_credit", {{"creditId", credit}, {"invoiceId", inv}, {"amount", 300}});
         },
         std::nullopt},
        {"2024-04-20", pay_then_note(700), "2024-04-20"}}},
      {"paid in part, the rest written off",
       {{"2024-03-10", pay_then_note(600), std::nullopt},
        {"2024-04-15", [&](std::int64_t inv, const std::string& day) {
           on(day);
           ok("write_off_invoice", {{"request", {{"invoice_id", inv}, {"write_off_date", day}}}});
         }, "2024-04-15"}}},
      {"paid by a check that came back, then paid again",
       {{"2024-03-12", pay_then_note(1000), "2024-03-12"},
        {"2024-03-20", [&](std::int64_t, const std::string& day) {
           on(day);
           ok("record_returned_check", {{"request", json::array({"payment", last_payment, day, 0, nullptr, 0})}});
         }, std::nullopt},
        {"2024-04-01", pay_then_note(1000), "2024-04-01"}}},
      {"charged a late fee, then paid with it",
       {{"2024-04-10", [&](std::int64_t inv, const std::string& day) {
           on(day);
           ok("apply_invoice_late_fee", {{"invoiceId", inv}, {"asOf", day}});
         }, std::nullopt},
        {"2024-04-25", pay_then_note(1025), std::nullopt}}},
  };
  std::set<std::string> days = {"2024-03-01", "2024-03-31"};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto inv = invoice(customer(fmt::format("Customer {}", ++n)), fmt::format("KA-{}", n));
    EXPECT_EQ(settled_on(inv), std::nullopt);
    for (const auto& step : c.steps) {
      SCOPED_TRACE(step.day);
      step.act(inv, step.day);
      days.insert(step.day);
      if (c.what.starts_with("charged a late fee")) {
        // Its kept date leaves the fee out: it is read with every invoice that carries one.
        EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM journal_entries WHERE source_type = 'late_fee' AND source_id = ?1",
                            inv),
                  1);
      } else {
        EXPECT_EQ(settled_on(inv), step.settled);
      }
      expect_same_agings(days);
      EXPECT_TRUE(books_invariants(*db));
    }
  }
  // Read on a date past every event, the kept dates leave out every settled invoice: those still
  // owed (in part, and the payment voided) and the one that carries a late fee are read.
  auto conn = db->lock();
  auto open = db::query_int64(conn, fmt::format("SELECT COUNT(*) FROM ({})", db::kSettledOpenInvoices),
                              std::string("2024-06-30"));
  ASSERT_TRUE(open && *open);
  EXPECT_EQ(**open, 3);
}

// The receivable aging on `as_of` worked out invoice by invoice and credit by credit from their
// rows, with none of the program's reads: by customer, the five buckets then the total.
std::map<std::int64_t, std::array<double, 6>> plain_receivable_aging(db::Database& db, const std::string& as_of) {
  const auto on = std::chrono::sys_days{*dates::parse(as_of)};
  const auto settled_by = [&](const char* table, const char* column, const char* day, const std::string& id) {
    double sum = 0;
    for (const auto& r : query_rows(db, fmt::format("SELECT {}, amount FROM {} WHERE {} = {}", day, table, column, id)))
      if (r[0] <= as_of) sum += std::stod(r[1]);
    return sum;
  };
  std::map<std::int64_t, std::array<double, 6>> out;
  const auto add = [&](const std::string& party, std::optional<std::int64_t> days, double open) {
    if (money::within_half_cent(open)) return;
    open = money::round_cents(open);
    auto& row = out[std::stoll(party)];
    row[5] += open;
    if (!days) return;
    row[*days <= 0 ? 0 : *days <= 30 ? 1 : *days <= 60 ? 2 : *days <= 90 ? 3 : 4] += open;
  };
  for (const auto& r : query_rows(db, "SELECT id, customer_id, invoice_date, due_date, status, total, "
                                      "COALESCE(late_fee_amount, 0) FROM invoices")) {
    if (r[4] == "void" || r[4] == "draft" || r[2] > as_of) continue;
    const double open = std::stod(r[5]) - std::stod(r[6]) - settled_by("payments", "invoice_id", "payment_date", r[0]) -
                        settled_by("customer_credit_applications", "invoice_id", "applied_date", r[0]);
    const auto due = dates::parse(r[3]);
    add(r[1], due ? std::optional<std::int64_t>((on - std::chrono::sys_days{*due}).count()) : std::nullopt, open);
  }
  for (const auto& r : query_rows(db, "SELECT id, customer_id, credit_date, amount, COALESCE(refund_date, ''), "
                                      "COALESCE(refunded_amount, 0), COALESCE(status, '') FROM customer_credits")) {
    if (r[6] == "void" || r[2] > as_of) continue;
    const double held = std::stod(r[3]) - (!r[4].empty() && r[4] <= as_of ? std::stod(r[5]) : 0) -
                        settled_by("customer_credit_applications", "credit_id", "applied_date", r[0]);
    add(r[1], 0, -held);
  }
  std::erase_if(out, [](const auto& kv) { return money::within_half_cent(kv.second[5]); });
  for (auto& [party, row] : out)
    for (double& v : row) v = money::round_cents(v);
  return out;
}

// The aging read by the kept rows on a table of dates equals the figures worked out document by
// document: before the first invoice, inside a month, on the days payments and credits land and
// the day before, after a payment, a credit and a due date moved later, and after everything.
TEST_F(KeptAging, AgesAsTheDocumentsFiguredOneByOne) {
  const auto invoice_on = [&](std::int64_t customer_id, const std::string& number, const std::string& day,
                              const std::string& due, double amount) {
    on(day);
    return id_of(ok("create_invoice",
                    {{"invoice", {{"invoice_number", number}, {"customer_id", customer_id}, {"invoice_date", day},
                                  {"due_date", due}, {"status", "sent"},
                                  {"line_items", {{{"description", "Work"}, {"quantity", 1}, {"unit_price", amount}}}}}}}));
  };
  const auto a = customer("Alder"), b = customer("Birch"), c = customer("Cedar");
  // Paid in two parts, the second after several of the dates read.
  const auto first = invoice_on(a, "PD-1", "2024-03-01", "2024-03-31", 1000);
  pay(first, "2024-03-20", 400);
  pay(first, "2024-05-10", 600);
  // Owed from April, never paid.
  invoice_on(a, "PD-2", "2024-04-15", "2024-05-15", 500);
  // Long past due; a credit issued in March and applied to it in June.
  const auto third = invoice_on(b, "PD-3", "2024-02-10", "2024-02-25", 800);
  on("2024-03-01");
  const auto credit = id_of(ok("issue_customer_credit", {{"credit", {{"customer_id", b}, {"credit_date", "2024-03-01"},
                                                                     {"amount", 300},
                                                                     {"income_account_id", account_id(*db, "4000")}}}}));
  on("2024-06-01");
  ok("apply_customer_credit", {{"creditId", credit}, {"invoiceId", third}, {"amount", 300}});
  // Paid in two parts, the second landing on a date read.
  const auto fourth = invoice_on(c, "PD-4", "2024-03-05", "2024-04-04", 1200);
  pay(fourth, "2024-03-25", 700);
  pay(fourth, "2024-04-12", 500);
  // Voided: listed on no date.
  const auto fifth = invoice_on(c, "PD-5", "2024-03-07", "2024-04-06", 90);
  on("2024-05-01");
  ok("void_invoice", {{"id", fifth}});
  // Its due date moved later after it was written.
  const auto sixth = invoice_on(c, "PD-6", "2024-03-10", "2024-04-09", 250);
  exec_sql(*db, fmt::format("UPDATE invoices SET due_date = '2024-07-31' WHERE id = {}", sixth));
  {
    auto conn = db->lock();
    ASSERT_TRUE(db::settled_documents_kept(conn));
  }
  for (const char* day : {"2024-01-31", "2024-03-01", "2024-03-14", "2024-03-19", "2024-03-20", "2024-03-31",
                          "2024-04-11", "2024-04-12", "2024-05-09", "2024-05-10", "2024-05-31", "2024-06-01",
                          "2024-08-15", "2025-12-31"}) {
    SCOPED_TRACE(day);
    auto aging = rs::build_ar_aging(*db, day);
    ASSERT_TRUE(aging);
    std::map<std::int64_t, std::array<double, 6>> read;
    std::array<double, 6> totals{};
    for (const auto& row : aging->items)
      read[row.id] = {row.current, row.days_1_30, row.days_31_60, row.days_61_90, row.over_90, row.total};
    const auto plain = plain_receivable_aging(*db, day);
    EXPECT_EQ(read, plain);
    for (const auto& [party, row] : plain)
      for (std::size_t i = 0; i < row.size(); ++i) totals[i] = money::round_cents(totals[i] + row[i]);
    EXPECT_EQ((std::array<double, 6>{aging->totals.current, aging->totals.days_1_30, aging->totals.days_31_60,
                                     aging->totals.days_61_90, aging->totals.over_90, aging->totals.total}),
              totals);
  }
  EXPECT_TRUE(books_invariants(*db));
}

// The invoices open on a date are found by the kept dates' index, a range per span, never by a
// walk through the kept rows or the invoices, and read from the index alone; the late fees by
// their source.
TEST_F(KeptAging, TheOpenInvoicesAreFoundThroughTheirIndex) {
  for (const std::string_view sql : {db::kSettledOpenInvoices, db::kSettledOpenBills}) {
    std::string plan;
    for (const auto& row : query_rows(*db, fmt::format("EXPLAIN QUERY PLAN {}", sql))) plan += row.back() + "\n";
    const std::string kept = sql == db::kSettledOpenInvoices ? "perf_invoice_settled" : "perf_bill_settled";
    EXPECT_EQ(plan.find("SCAN s\n"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN " + kept), std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN journal_entries"), std::string::npos) << plan;
    EXPECT_NE(plan.find("COVERING INDEX " + kept + "_open (span=? AND day>? AND day<?)"), std::string::npos)
        << plan;
    EXPECT_NE(plan.find("COVERING INDEX " + kept + "_open (span=? AND day<?)"), std::string::npos) << plan;
  }
}

// Payments and invoices changed with a bare SQLite connection, which keeps no settled dates: the
// next opening, or a hosted session's start, finds the documents noted and makes the dates
// again, and the aging is read right.
TEST_F(KeptAging, RowsChangedBehindTheProgramsBackAreCaught) {
  struct Case {
    std::string what;
    std::string sql;  // {paid}: the invoice paid in full on 2024-03-15; {owed}: the one never paid
    std::optional<std::string> paid, owed;  // their kept dates after
  };
  const std::vector<Case> cases = {
      {"a payment removed", "DELETE FROM payments WHERE invoice_id = {paid}", std::nullopt, std::nullopt},
      {"a payment added",
       "INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({owed}, '2024-03-20', 1000)", "2024-03-15",
       "2024-03-20"},
      {"a payment moved", "UPDATE payments SET payment_date = '2024-05-01' WHERE invoice_id = {paid}", "2024-05-01",
       std::nullopt},
      {"an invoice's total changed", "UPDATE invoices SET total = 1200 WHERE id = {paid}", std::nullopt, std::nullopt},
      {"an invoice voided", "UPDATE invoices SET status = 'void' WHERE id = {owed}", "2024-03-15", ""},
  };
  int n = 0;
  for (const bool reopen : {true, false})
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("{} ({})", c.what, reopen ? "reopened" : "a hosted session starting"));
      ++n;
      const auto paid = invoice(customer(fmt::format("Paid {}", n)), fmt::format("BB-P{}", n));
      pay(paid, "2024-03-15", 1000);
      const auto owed = invoice(customer(fmt::format("Owed {}", n)), fmt::format("BB-O{}", n));
      write_behind_the_back(db->path(), fmt::format(fmt::runtime(c.sql), fmt::arg("paid", paid), fmt::arg("owed", owed)));
      if (reopen) {
        const auto path = db->path();
        db.reset();
        db = db::Database::open(path).value();
        reset_states();
      } else {
        auto conn = db->lock();
        ASSERT_TRUE(db::check_month_balances(conn));
      }
      {
        auto conn = db->lock();
        auto stand = db::settled_documents_stand(conn);
        ASSERT_TRUE(stand);
        EXPECT_TRUE(*stand);
      }
      EXPECT_EQ(settled_on(paid), c.paid);
      EXPECT_EQ(settled_on(owed), c.owed);
      expect_same_agings({"2024-03-15", "2024-03-20", "2024-05-01", "2024-06-30"});
    }
}

// The bills' dates the same way: kept with the company's own writes, made again at the opening
// after a bare connection changed what paid them.
TEST_F(KeptAging, BillsPaidBehindTheProgramsBackAreCaught) {
  exec_sql(*db, "INSERT INTO vendors (company_name) VALUES ('Birch Wholesale')");
  const auto vendor = query_int(*db, "SELECT MAX(id) FROM vendors");
  exec_sql(*db, fmt::format("INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, total) VALUES "
                            "('B-1', {0}, '2024-02-01', '2024-03-01', 'unpaid', 500), "
                            "('B-2', {0}, '2024-02-05', '2024-03-05', 'unpaid', 800)",
                            vendor));
  const auto first = query_int(*db, "SELECT id FROM bills WHERE bill_number = 'B-1'");
  const auto second = query_int(*db, "SELECT id FROM bills WHERE bill_number = 'B-2'");
  exec_sql(*db, fmt::format("INSERT INTO bill_payments (bill_id, payment_date, amount, discount_amount) VALUES "
                            "({}, '2024-02-20', 490, 10), ({}, '2024-03-10', 300, 0)",
                            first, second));
  const auto bill_settled = [&](std::int64_t id) {
    return query_text(*db, "SELECT settled_on FROM perf_bill_settled WHERE id = ?1", id);
  };
  EXPECT_EQ(bill_settled(first), "2024-02-20");  // paid with its discount
  EXPECT_EQ(bill_settled(second), std::nullopt);
  write_behind_the_back(db->path(), fmt::format("UPDATE bill_payments SET discount_amount = 0 WHERE bill_id = {0}; "
                                                "INSERT INTO bill_payments (bill_id, payment_date, amount) VALUES "
                                                "({1}, '2024-04-01', 500)",
                                                first, second));
  const auto path = db->path();
  db.reset();
  db = db::Database::open(path).value();
  reset_states();
  EXPECT_EQ(bill_settled(first), std::nullopt);
  EXPECT_EQ(bill_settled(second), "2024-04-01");
  for (const char* day : {"2024-02-19", "2024-02-20", "2024-03-31", "2024-04-01", "2024-06-30"}) {
    auto kept = rs::build_ap_aging(*db, day);
    auto every = rs::build_ap_aging_over_every_bill(*db, day);
    ASSERT_TRUE(kept && every) << day;
    EXPECT_EQ(json(*kept).dump(), json(*every).dump()) << day;
  }
  auto late = rs::build_ap_aging(*db, "2024-06-30");
  ASSERT_TRUE(late);
  EXPECT_EQ(late->totals.total, 10);  // the discount no longer taken
}

}  // namespace
}  // namespace velquorn::test
