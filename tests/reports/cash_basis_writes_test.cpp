// The cash-basis figures kept between reports follow the writes: after each kind of write, on a
// day inside and a day outside the reported periods, every period reads the same from what is
// kept as from the settlements worked out afresh. A rolled-back write leaves nothing behind, and
// a company file opened again (a restore of an older copy) is read afresh.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/commands.h"
#include "common/clock.h"
#include "common/dates.h"
#include "db/cash_marks.h"
#include "services/reports/cash_days_filing.h"
#include "services/reports/report_service.h"
#include "services/security/session_secrets.h"
#include "db/month_balances.h"
#include "support/bare_write.h"
#include "support/books_invariants.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/report_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

namespace rs = report_service;

struct ReportPeriod {
  const char* start;
  const char* end;
};

// A month and a quarter with the fixture's documents, the year, a month with none, the whole
// books.
const ReportPeriod kReportPeriods[] = {{"2024-03-01", "2024-03-31"}, {"2024-01-01", "2024-03-31"}, {"2024-01-01", "2024-12-31"},
                           {"2023-11-01", "2023-11-30"}, {"2000-01-01", "2099-12-31"}};
// A day within the March reports, and one outside every period but the whole books.
constexpr const char* kInside = "2024-03-14";
constexpr const char* kOutside = "2022-06-08";

using Figures = std::map<std::tuple<bool, std::string, std::optional<std::int64_t>>, double>;

// Its helpers are public: the table of writes below drives them.
class CashBasisWrites : public CompanyDbTest {
 public:
  void SetUp() override {
    start_from = report_company_file();
    CompanyDbTest::SetUp();
    co = report_company(*db);
    states.manage(shared_db_view());
    states.manage(std::make_shared<security::SessionKey>());
    checking = query_int(*db, "SELECT id FROM bank_accounts ORDER BY id LIMIT 1");
  }
  void TearDown() override { clock::set_fixed(std::nullopt); }

  db::Database& books() { return *db; }
  json ok(std::string_view name, json args) { return call_ok(table, states, name, std::move(args)); }
  std::int64_t id_of(std::string_view name, json args) {
    const json r = ok(name, std::move(args));
    if (r.is_number_integer()) return r.get<std::int64_t>();
    if (r.is_object() && r.contains("id")) return r["id"].get<std::int64_t>();
    ADD_FAILURE() << name << " answered no id: " << r.dump();
    return 0;
  }
  void on(const std::string& day) {
    auto d = dates::parse(day);
    ASSERT_TRUE(d) << day;
    clock::set_fixed(std::chrono::sys_days{*d} + std::chrono::hours{12});
  }
  std::int64_t invoice(const char* number) {
    return query_int(*db, fmt::format("SELECT id FROM invoices WHERE invoice_number = '{}'", number));
  }
  std::int64_t bill(const char* number) {
    return query_int(*db, fmt::format("SELECT id FROM bills WHERE bill_number = '{}'", number));
  }

  // Every account, side and location of a period, as the report would file them.
  std::optional<Figures> figures(const ReportPeriod& p) {
    auto c = db->lock();
    auto t = rs::compute_cash_basis_pl_totals(c, p.start, p.end);
    EXPECT_TRUE(t) << t.error().to_string();
    if (!t) return std::nullopt;
    Figures out;
    for (const auto& [key, v] : t->revenue) out[{true, key.first, key.second}] += v.second;
    for (const auto& [key, v] : t->expenses) out[{false, key.first, key.second}] += v.second;
    out[{true, "undated", std::nullopt}] = static_cast<double>(t->undated_settlement_count);
    return out;
  }
  std::vector<std::optional<Figures>> every_period() {
    std::vector<std::optional<Figures>> out;
    for (const auto& p : kReportPeriods) out.push_back(figures(p));
    return out;
  }
  std::vector<std::optional<Figures>> every_period_afresh() {
    std::vector<std::optional<Figures>> out;
    for (const auto& p : kReportPeriods) {
      rs::forget_kept_cash_basis();
      out.push_back(figures(p));
    }
    return out;
  }
  static void expect_same(const std::vector<std::optional<Figures>>& kept,
                          const std::vector<std::optional<Figures>>& fresh) {
    for (std::size_t i = 0; i < std::size(kReportPeriods); ++i) {
      SCOPED_TRACE(fmt::format("{} to {}", kReportPeriods[i].start, kReportPeriods[i].end));
      ASSERT_TRUE(kept[i] && fresh[i]);
      std::map<Figures::key_type, std::pair<double, double>> both;
      for (const auto& [k, v] : *kept[i]) both[k].first = v;
      for (const auto& [k, v] : *fresh[i]) both[k].second = v;
      for (const auto& [k, v] : both)
        EXPECT_NEAR(v.first, v.second, 0.005) << (std::get<0>(k) ? "revenue " : "expense ") << std::get<1>(k);
    }
  }
  // A paid-later invoice of its own for a case on `day`: dated early in that year.
  std::int64_t new_invoice(const std::string& day, double amount) {
    const std::string year = day.substr(0, 4);
    return id_of("create_invoice",
                 {{"invoice", {{"invoice_number", fmt::format("W-{}-{}", day, ++invoices_made)},
                               {"customer_id", co.dana},
                               {"invoice_date", year + "-01-03"},
                               {"due_date", year + "-02-02"},
                               {"status", "sent"},
                               {"line_items", {{{"description", "Consulting"}, {"quantity", 1}, {"unit_price", amount},
                                                {"service_id", query_int(*db, "SELECT id FROM services WHERE code = 'CONS'")},
                                                {"location_id", co.downtown}}}}}}});
  }
  void pay(std::int64_t invoice_id, const std::string& day, double amount) {
    ok("record_payment", {{"payment", {{"invoice_id", invoice_id}, {"payment_date", day}, {"amount", amount},
                                       {"payment_method", "check"}, {"bank_account_id", checking}}}});
  }
  // A pay run of Pat's, paid on `day`, approved and processed.
  std::int64_t pay_run(const std::string& day) {
    const auto pat = query_int(*db, "SELECT id FROM employees WHERE first_name = 'Pat'");
    const auto run = id_of("create_pay_run", {{"payPeriodStart", day.substr(0, 8) + "01"}, {"payPeriodEnd", day},
                                              {"payDate", day}, {"employeeIds", {pat}}});
    ok("approve_pay_run", {{"id", run}});
    ok("process_pay_run", {{"id", run}});
    return run;
  }
  // Money received straight into the bank for consulting, entered in the journal.
  std::int64_t cash_entry(const std::string& day) {
    return id_of("create_journal_entry",
                 {{"entry", {{"entry_number", fmt::format("JE-{}-{}", day, ++invoices_made)},
                             {"entry_date", day},
                             {"description", "Cash sale"},
                             {"is_posted", true},
                             {"lines", {{{"account_id", account_id(*db, "1010")}, {"debit_amount", 90},
                                         {"credit_amount", 0}, {"line_order", 1}},
                                        {{"account_id", account_id(*db, "4100")}, {"debit_amount", 0},
                                         {"credit_amount", 90}, {"line_order", 2}}}}}}});
  }
  // Cash received for consulting on `day`, written straight to the tables (a day of a closed
  // period too): the file's triggers mark it.
  void cash_entry_by_hand(const std::string& day, double amount) {
    const std::string number = fmt::format("HAND-{}-{}", day, ++invoices_made);
    sql(*db, fmt::format("INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) "
                         "VALUES ('{}', '{}', 'Cash received', 1)",
                         number, day));
    for (const auto& [account, debit, credit, order] :
         {std::tuple{"1010", amount, 0.0, 1}, std::tuple{"4100", 0.0, amount, 2}})
      sql(*db, fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, "
                           "credit_amount, line_order) SELECT id, {}, {}, {}, {} FROM journal_entries "
                           "WHERE entry_number = '{}'",
                           account_id(*db, account), debit, credit, order, number));
  }
  // Another program's commit (`write`) while the company is open, after the file's days were
  // written: a day it does not touch is altered by hand in the file's kept days, and read back
  // altered after the notice, so the report read it as kept rather than gather it again. Every
  // period then equals a fresh gathering.
  void expect_untouched_day_read_as_kept(const std::function<void()>& write) {
    const ReportPeriod untouched{"2023-03-01", "2023-03-31"};
    const char* kept_day = "2023-03-15";
    ASSERT_TRUE(rs::file_cash_basis_days(*db));
    ASSERT_EQ(query_int(*db, fmt::format("SELECT COUNT(*) FROM perf_cash_days WHERE day = '{}'", kept_day)), 1);
    const auto undated = [&](const std::optional<Figures>& f) {
      return f ? f->at({true, "undated", std::nullopt}) : -1.0;
    };
    const double untouched_before = undated(figures(untouched));
    every_period();  // what the session keeps in memory before the commit
    const auto alter = [&](int by) {
      sql(*db, fmt::format("UPDATE perf_cash_days SET undated_settlements = undated_settlements + {} WHERE day = '{}'",
                           by, kept_day));
    };
    alter(1000);
    write();
    db::notice_outside_writes(*db);
    EXPECT_NEAR(undated(figures(untouched)), untouched_before + 1000, 0.5) << "every day was gathered again";
    alter(-1000);
    rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
    const auto read = every_period();
    expect_same(read, every_period_afresh());
  }
  // The number of the last mark a write left.
  std::int64_t marks() { return query_int(*db, "SELECT COALESCE(MAX(seq), 0) FROM temp.cash_marks"); }
  // How many marks numbered up to `through` are still held.
  std::int64_t held_through(std::int64_t through) {
    return query_int(*db, fmt::format("SELECT COUNT(*) FROM temp.cash_marks WHERE seq <= {}", through));
  }
  // Payments until the writes have made more than a look's worth of marks past `after`.
  void pay_past(std::int64_t after) {
    while (marks() <= after + db::kCashMarksPruneEvery) pay(invoice("INV-3"), kInside, 1);
  }
  std::int64_t rows_changed() { return sqlite3_total_changes64(db->lock().raw()); }
  // The company file closed and opened again, as the next opening of the company finds it.
  void reopen() {
    db.reset();
    auto opened = db::Database::open(dir / "accounting.db");
    ASSERT_TRUE(opened);
    db = std::move(*opened);
  }

  app::CommandTable table = app::build_command_table();
  app::StateRegistry states;
  ReportCompany co;
  std::int64_t checking = 0;
  int invoices_made = 0;
  std::int64_t made = 0;  // what a case's first step made, for its write
};

using Step = std::function<void(CashBasisWrites&, const std::string& day)>;
struct WriteCase {
  const char* name;
  // Whether the figures move (a credit applied brings no money, a name is no figure).
  bool moves;
  Step write;
  Step before = nullptr;  // what the write acts on, written and reported before it
};

const std::vector<WriteCase>& write_cases() {
  using T = CashBasisWrites;
  static const std::vector<WriteCase> cases = {
      {"a customer payment", true,
       [](T& t, const std::string& day) {
         t.ok("record_payment", {{"payment", {{"invoice_id", t.invoice("INV-3")}, {"payment_date", day},
                                              {"amount", 100}, {"payment_method", "check"},
                                              {"bank_account_id", t.checking}}}});
       }},
      {"a payment moved to the day", true,
       [](T& t, const std::string& day) {
         sql(t.books(), fmt::format("UPDATE payments SET payment_date = '{}' WHERE invoice_id = {}", day, t.invoice("INV-2")));
       }},
      {"a payment deleted", true,
       [](T& t, const std::string&) {
         t.ok("delete_payment", {{"paymentId", query_int(t.books(), "SELECT MAX(id) FROM payments")}});
       },
       [](T& t, const std::string& day) { t.pay(t.invoice("INV-3"), day, 40); }},
      {"a credit applied", false,
       [](T& t, const std::string& day) {
         t.on(day);
         const auto credit = t.id_of("issue_customer_credit",
                                     {{"credit", {{"customer_id", t.co.nameless}, {"credit_date", day}, {"amount", 30},
                                                  {"income_account_id", account_id(t.books(), "4100")}}}});
         t.ok("apply_customer_credit", {{"creditId", credit}, {"invoiceId", t.invoice("INV-3")}, {"amount", 30}});
       }},
      {"an invoice voided after its payment: the refund", true,
       [](T& t, const std::string& day) {
         t.on(day);
         t.ok("void_invoice", {{"id", t.made}});
       },
       [](T& t, const std::string& day) {
         t.made = t.new_invoice(day, 240);
         t.pay(t.made, day, 240);
       }},
      {"a late fee on an invoice paid on the day", true,
       [](T& t, const std::string& day) {
         t.ok("apply_invoice_late_fee", {{"invoiceId", t.made}, {"asOf", day.substr(0, 4) + "-12-01"}});
       },
       [](T& t, const std::string& day) {
         t.made = t.new_invoice(day, 500);
         t.pay(t.made, day, 350);
       }},
      {"a bill payment", true,
       [](T& t, const std::string& day) {
         t.ok("record_bill_payment", {{"payment", {{"bill_id", t.bill("B-2")}, {"payment_date", day}, {"amount", 300},
                                                   {"payment_method", "check"}, {"reference_number", "201"},
                                                   {"bank_account_id", t.checking}}}});
       }},
      {"a bill payment deleted", true,
       [](T& t, const std::string&) {
         t.ok("delete_bill_payment", {{"paymentId", query_int(t.books(), "SELECT MAX(id) FROM bill_payments")}});
       },
       [](T& t, const std::string& day) {
         t.ok("record_bill_payment", {{"payment", {{"bill_id", t.bill("B-2")}, {"payment_date", day}, {"amount", 120},
                                                   {"payment_method", "check"}, {"reference_number", "202"},
                                                   {"bank_account_id", t.checking}}}});
       }},
      {"a prepayment applied to a bill", true,
       [](T& t, const std::string& day) {
         t.on(day);
         const auto credit = t.id_of("record_vendor_prepayment",
                                     {{"prepayment", {{"vendor_id", t.co.cedar}, {"date", day}, {"amount", 150},
                                                      {"bank_account_id", t.checking}, {"payment_method", "check"},
                                                      {"reference_number", "301"}}}});
         t.ok("apply_vendor_credit", {{"creditId", credit}, {"billId", t.bill("B-2")}, {"amount", 150}});
       }},
      {"a vendor credit refunded", true,
       [](T& t, const std::string& day) {
         const auto credit = query_int(t.books(), "SELECT MAX(id) FROM vendor_credits WHERE COALESCE(is_prepayment, 0) = 0");
         t.ok("refund_vendor_credit",
              {{"creditId", credit}, {"amount", 80}, {"refundDate", day}, {"bankAccountId", t.checking}});
       }},
      {"a pay run paid", true, [](T& t, const std::string& day) { t.made = t.pay_run(day); }},
      {"a pay run voided", true,
       [](T& t, const std::string&) {
         t.on("2024-05-02");
         t.ok("void_pay_run", {{"id", t.made}, {"reason", "Entered twice"}});
       },
       [](T& t, const std::string& day) { t.made = t.pay_run(day); }},
      {"a sales receipt", true,
       [](T& t, const std::string& day) {
         t.ok("create_sales_receipt",
              {{"receipt", {{"customer_id", t.co.alder}, {"receipt_date", day}, {"amount", 75},
                            {"income_account_id", account_id(t.books(), "4100")}, {"bank_account_id", t.checking},
                            {"payment_method", "cash"}, {"location_id", t.co.harbor}}}});
       }},
      {"a check written in the register", true,
       [](T& t, const std::string& day) {
         t.ok("create_bank_register_entry",
              {{"entry", {{"bank_account_id", t.checking}, {"entry_type", "check"}, {"date", day}, {"amount", 66},
                          {"category_account_id", account_id(t.books(), "6300")}, {"payee", "City Utilities"},
                          {"reference", "401"}}}});
       }},
      {"a journal entry through the bank moved to the day", true,
       [](T& t, const std::string& day) {
         json entry = t.ok("get_journal_entry", {{"id", t.made}});
         entry["entry_date"] = day;
         t.ok("update_journal_entry", {{"entry", entry}});
       },
       [](T& t, const std::string&) { t.made = t.cash_entry("2024-02-20"); }},
      {"a journal entry through the bank reversed on the day", true,
       [](T& t, const std::string& day) { t.ok("reverse_journal_entry", {{"entryId", t.made}, {"date", day}}); },
       [](T& t, const std::string& day) { t.made = t.cash_entry(day.substr(0, 4) + "-01-20"); }},
      {"an invoice dated again", true,
       [](T& t, const std::string& day) {
         sql(t.books(), fmt::format("UPDATE invoices SET invoice_date = '{}' WHERE id = {}", day, t.made));
       },
       [](T& t, const std::string& day) {
         // Imported history: paid without payment rows, settled on its own date.
         sql(t.books(), fmt::format("INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, "
                                    "subtotal, tax_amount, discount_amount, freight_amount, total, amount_paid, "
                                    "balance_due) VALUES ('IMP-{}', {}, '2024-01-09', '2024-02-09', 'paid', 60, 0, 0, "
                                    "0, 60, 60, 0)",
                                    day, t.co.alder));
         t.made = query_int(t.books(), "SELECT MAX(id) FROM invoices");
       }},
      // By hand, as another program writes them: an invoice's or a bill's own amounts spread the
      // settlements of other days, which the change must gather again; its paid amount counts on
      // its own date alone.
      {"an invoice's freight added after its payment", true,
       [](T& t, const std::string&) {
         sql(t.books(), fmt::format("UPDATE invoices SET freight_amount = 40, total = total + 40, balance_due = "
                                    "balance_due + 40 WHERE id = {}",
                                    t.made));
       },
       [](T& t, const std::string& day) {
         t.made = t.new_invoice(day, 400);
         t.pay(t.made, day, 200);
       }},
      {"an invoice's paid amount raised without a payment", true,
       [](T& t, const std::string&) {
         sql(t.books(), fmt::format("UPDATE invoices SET amount_paid = amount_paid + 50, balance_due = balance_due - 50 "
                                    "WHERE id = {}",
                                    t.made));
       },
       [](T& t, const std::string& day) {
         t.made = t.new_invoice(day, 300);
         t.pay(t.made, day, 100);
       }},
      {"a bill's total changed after its payment", true,
       [](T& t, const std::string&) {
         sql(t.books(), fmt::format("UPDATE bills SET total = total * 2 WHERE id = {}", t.bill("B-2")));
       },
       [](T& t, const std::string& day) {
         t.ok("record_bill_payment", {{"payment", {{"bill_id", t.bill("B-2")}, {"payment_date", day}, {"amount", 90},
                                                   {"payment_method", "check"}, {"reference_number", "203"},
                                                   {"bank_account_id", t.checking}}}});
       }},
      {"an income account renamed", false,
       [](T& t, const std::string&) { sql(t.books(), "UPDATE accounts SET name = 'Consulting Fees' WHERE account_number = '4100'"); }},
  };
  return cases;
}

TEST_F(CashBasisWrites, EveryKindOfWriteIsFollowedToTheCent) {
  for (const auto& c : write_cases()) {
    for (const char* day : {kInside, kOutside}) {
      SCOPED_TRACE(fmt::format("{} on {}", c.name, day));
      if (c.before) c.before(*this, day);
      (void)every_period_afresh();
      const auto before = every_period();  // kept from here on
      const auto last_mark = marks();
      c.write(*this, day);
      clock::set_fixed(std::nullopt);
      EXPECT_GT(marks(), last_mark) << "the write left no mark";
      const auto kept = every_period();
      const auto fresh = every_period_afresh();
      expect_same(kept, fresh);
      if (c.moves) { EXPECT_NE(before, fresh) << "the write moved no period"; }
    }
  }
}

// A change of a document's paid amount or status alone, or a settlement of it, marks its own date,
// not the document, whose mark would gather every day it was settled on again; a change of its
// amounts marks it.
TEST_F(CashBasisWrites, ADocumentsPaidAmountOrASettlementMarksItsDateNotTheDocument) {
  struct Case {
    const char* table;
    const char* number;
    const char* set;
    bool document_marked;
  };
  const Case cases[] = {
      {"invoices", "INV-3", "amount_paid = amount_paid + 1, balance_due = balance_due - 1", false},
      {"invoices", "INV-3", "status = status", false},
      {"invoices", "INV-3", "total = total, amount_paid = amount_paid", false},
      {"invoices", "INV-3", "total = total + 1", true},
      {"invoices", "INV-3", "subtotal = subtotal + 1", true},
      {"invoices", "INV-3", "freight_amount = COALESCE(freight_amount, 0) + 1", true},
      {"invoices", "INV-3", "late_fee_amount = COALESCE(late_fee_amount, 0) + 1", true},
      {"invoices", "INV-3", "discount_amount = COALESCE(discount_amount, 0) + 1", true},
      {"bills", "B-2", "amount_paid = amount_paid + 1", false},
      {"bills", "B-2", "status = 'partial'", false},
      {"bills", "B-2", "total = total + 1", true},
      {"bills", "B-2", "journal_entry_id = NULL", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{}: {}", c.table, c.set));
    const bool invoice_row = std::string_view(c.table) == "invoices";
    const auto id = invoice_row ? invoice(c.number) : bill(c.number);
    const auto kind = static_cast<std::int64_t>(invoice_row ? db::CashMark::invoice : db::CashMark::bill);
    const auto date = query_text(*db, fmt::format("SELECT {} FROM {} WHERE id = {}",
                                                  invoice_row ? "invoice_date" : "bill_date", c.table, id))
                          .value_or("");
    sql(*db, "DELETE FROM perf_cash_marks");
    const auto last = marks();
    sql(*db, fmt::format("UPDATE {} SET {} WHERE id = {}", c.table, c.set, id));
    const auto marked = [&](std::int64_t k, const std::string& key) {
      return query_int(*db, fmt::format("SELECT COUNT(*) FROM temp.cash_marks WHERE seq > {} AND kind = {} AND key = {}",
                                        last, k, key));
    };
    EXPECT_EQ(marked(static_cast<std::int64_t>(db::CashMark::day), "'" + date + "'"), 1);
    EXPECT_EQ(marked(kind, std::to_string(id)), c.document_marked ? 1 : 0);
    // The file's marks alike.
    EXPECT_EQ(query_int(*db, fmt::format("SELECT COUNT(*) FROM perf_cash_marks WHERE kind = {} AND key = {}", kind, id)),
              c.document_marked ? 1 : 0);
  }
  // A settlement added marks its own day and its document's date, not the document.
  struct Settlement {
    const char* table;
    const char* document_column;
    const char* documents;
    const char* date_column;
    std::int64_t document;
    db::CashMark kind;
  };
  const Settlement settlements[] = {
      {"payments", "invoice_id", "invoices", "invoice_date", invoice("INV-3"), db::CashMark::invoice},
      {"bill_payments", "bill_id", "bills", "bill_date", bill("B-2"), db::CashMark::bill},
  };
  for (const auto& st : settlements) {
    SCOPED_TRACE(st.table);
    const auto date = query_text(*db, fmt::format("SELECT {} FROM {} WHERE id = {}", st.date_column, st.documents,
                                                  st.document))
                          .value_or("");
    sql(*db, "DELETE FROM perf_cash_marks");
    const auto last = marks();
    sql(*db, fmt::format("INSERT INTO {} ({}, payment_date, amount) VALUES ({}, '{}', 5)", st.table, st.document_column,
                         st.document, kInside));
    const auto marked = [&](std::int64_t k, const std::string& key) {
      return query_int(*db, fmt::format("SELECT COUNT(*) FROM temp.cash_marks WHERE seq > {} AND kind = {} AND key = {}",
                                        last, k, key));
    };
    const auto day = static_cast<std::int64_t>(db::CashMark::day);
    EXPECT_EQ(marked(day, fmt::format("'{}'", kInside)), 1);
    EXPECT_EQ(marked(day, fmt::format("'{}'", date)), 1);
    EXPECT_EQ(marked(static_cast<std::int64_t>(st.kind), std::to_string(st.document)), 0);
    EXPECT_EQ(query_int(*db, fmt::format("SELECT COUNT(*) FROM perf_cash_marks WHERE kind = {} AND key = '{}'", day,
                                         date)),
              1);
  }
  expect_same(every_period(), every_period_afresh());
}

TEST_F(CashBasisWrites, AWriteRolledBackLeavesTheKeptFiguresAsTheyWere) {
  const auto before = every_period();
  {
    auto c = db->lock();  // held until the rollback: the open transaction stays this thread's
    ASSERT_TRUE(c.exec("BEGIN"));
    ASSERT_TRUE(c.exec(fmt::format("INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({}, '{}', 200)",
                                   invoice("INV-3"), kInside)));
    const auto within = every_period();  // read inside the transaction: the payment shows, nothing kept
    EXPECT_NE(within.front(), before.front());
    ASSERT_TRUE(c.exec("ROLLBACK"));
  }
  const auto after = every_period();
  expect_same(after, before);
  expect_same(after, every_period_afresh());
}

TEST_F(CashBasisWrites, MarksTakenInAreLetGoByTheWritesThatFollowNotByTheReport) {
  // Before anything is kept no reader needs a mark: a long run of writes holds only the last
  // look's worth.
  pay_past(0);
  pay_past(marks());
  EXPECT_LE(held_through(marks()), db::kCashMarksPruneEvery);

  // A report through its command takes every mark in and changes no row, so those marks stay
  // until the writes after it let them go.
  (void)every_period();
  pay(invoice("INV-3"), kInside, 1);
  const auto taken = marks();
  const auto held = held_through(taken);
  const auto before = rows_changed();
  ok("get_profit_loss", {{"startDate", "2024-01-01"}, {"endDate", "2024-12-31"}, {"basis", "cash"}});
  EXPECT_EQ(rows_changed(), before) << "the report changed rows";
  EXPECT_EQ(held_through(taken), held) << "the report let marks go";

  // The writes after it let go of what it took in and keep what no report has seen yet: what is
  // kept follows them to the cent.
  pay_past(taken);
  const auto unseen = marks();
  EXPECT_EQ(held_through(taken), 0);
  pay_past(unseen);
  EXPECT_GT(held_through(unseen), 0) << "marks no report has taken in were let go";
  expect_same(every_period(), every_period_afresh());
}

TEST_F(CashBasisWrites, ACompanyFileOpenedAgainIsReadAfresh) {
  // An older copy of the file, taken before a payment.
  const auto older = dir / "older.db";
  sql(*db, fmt::format("VACUUM INTO '{}'", older.string()));
  const auto without = every_period_afresh();
  ok("record_payment", {{"payment", {{"invoice_id", invoice("INV-3")}, {"payment_date", kInside}, {"amount", 100},
                                     {"payment_method", "check"}, {"bank_account_id", checking}}}});
  const auto with = every_period();
  EXPECT_NE(with.front(), without.front());
  // The older copy put back in its place and opened, as a restore does.
  db.reset();
  std::filesystem::copy_file(older, dir / "accounting.db", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(dir / "accounting.db-wal");
  std::filesystem::remove(dir / "accounting.db-shm");
  auto opened = db::Database::open(dir / "accounting.db");
  ASSERT_TRUE(opened);
  db = std::move(*opened);
  EXPECT_EQ(marks(), 0);
  const auto reopened = every_period();
  expect_same(reopened, without);
  // And it follows its own writes from there.
  sql(*db, fmt::format("UPDATE payments SET payment_date = '{}' WHERE invoice_id = {}", kInside, invoice("INV-2")));
  EXPECT_GT(marks(), 0);
  expect_same(every_period(), every_period_afresh());
}

// The days the company file keeps stand for the books whatever wrote in between: this program's
// connection, another one opened on the file, or a bare SQLite connection (the file's own
// triggers mark what each changed), and are brought up to date when the company is opened again.
TEST_F(CashBasisWrites, TheDaysTheFileKeepsFollowEveryWriterBetweenOpenings) {
  const auto path = dir / "accounting.db";
  const auto file_marks = [&] { return query_int(*db, "SELECT COUNT(*) FROM perf_cash_marks"); };
  // What the file keeps, read as the first report after opening reads it, against the settlements.
  const auto expect_file_right = [&] {
    ASSERT_TRUE(rs::file_cash_basis_days(*db));
    EXPECT_EQ(file_marks(), 0) << "marks taken in were left in the file";
    rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
    // Read before the fresh gathering (an argument list has no order of evaluation).
    const auto filed = every_period();
    expect_same(filed, every_period_afresh());
  };
  ASSERT_TRUE(rs::file_cash_basis_days(*db));  // filled: the file kept none
  EXPECT_GT(query_int(*db, "SELECT COUNT(*) FROM perf_cash_days"), 0);

  // This session's writes of every kind that moves a figure, on a day inside the reports.
  const std::int64_t entry = cash_entry(kInside);
  for (const auto& c : write_cases()) {
    if (!c.moves) continue;
    SCOPED_TRACE(c.name);
    if (c.before) c.before(*this, kInside);
    c.write(*this, kInside);
    clock::set_fixed(std::nullopt);
  }
  EXPECT_GT(file_marks(), 0);
  reopen();
  expect_file_right();

  // Another connection of the program moves a payment, halves a bill payment and deletes one.
  reopen();
  sql(*db, fmt::format("UPDATE payments SET payment_date = '{}' WHERE invoice_id = {}", kOutside, invoice("INV-2")));
  sql(*db, "UPDATE bill_payments SET amount = amount / 2 WHERE id = (SELECT MIN(id) FROM bill_payments)");
  sql(*db, "DELETE FROM payments WHERE id = (SELECT MAX(id) FROM payments)");
  // A bare SQLite connection, without this program's functions or temporary triggers: a payment
  // added and a cash entry moved to another day.
  const auto inv3 = invoice("INV-3");
  db.reset();
  {
    sqlite3* bare = nullptr;
    ASSERT_EQ(sqlite3_open(path.string().c_str(), &bare), SQLITE_OK);
    for (const std::string& statement :
         {fmt::format("INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({}, '{}', 40)", inv3, kInside),
          fmt::format("UPDATE journal_entries SET entry_date = '{}' WHERE id = {}", kOutside, entry)}) {
      char* err = nullptr;
      EXPECT_EQ(sqlite3_exec(bare, statement.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
      sqlite3_free(err);
    }
    sqlite3_close(bare);
  }
  reopen();
  EXPECT_GT(file_marks(), 0) << "the bare connection's writes left no mark in the file";
  expect_file_right();

  // An account renamed by a bare connection puts every day in doubt: gathered again.
  db.reset();
  {
    sqlite3* bare = nullptr;
    ASSERT_EQ(sqlite3_open(path.string().c_str(), &bare), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(bare, "UPDATE accounts SET name = 'Consulting Fees' WHERE account_number = '4100'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(bare);
  }
  reopen();
  expect_file_right();
  const auto names = query_int(*db, "SELECT COUNT(*) FROM perf_cash_accounts WHERE name = 'Consulting Fees'");
  EXPECT_EQ(names, 1);
}

// A file whose triggers went missing (a table rebuilt without them) may hold unmarked writes:
// what it kept is let go when it is opened, and gathered again.
TEST_F(CashBasisWrites, AFileShortOfItsTriggersLetsItsDaysGo) {
  const auto path = dir / "accounting.db";
  ASSERT_TRUE(rs::file_cash_basis_days(*db));
  sql(*db, "DROP TRIGGER perf_cash_marks_payments_insert");
  sql(*db, fmt::format("INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({}, '{}', 40)",
                       invoice("INV-3"), kInside));
  db.reset();
  auto opened = db::Database::open(path);
  ASSERT_TRUE(opened);
  db = std::move(*opened);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM perf_cash_days"), 0);
  ASSERT_TRUE(rs::file_cash_basis_days(*db));
  rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
  const auto filed = every_period();
  expect_same(filed, every_period_afresh());
}

// A kept-days table dropped by hand, as one drops derived tables to have them made again: the
// next opening makes the tables and triggers again, so writes go on and the days are gathered.
TEST_F(CashBasisWrites, AFileShortOfAKeptTableHasItMadeAgainAtOpening) {
  const auto path = dir / "accounting.db";
  for (const char* table : {"perf_cash_marks", "perf_cash_days"}) {
    SCOPED_TRACE(table);
    ASSERT_TRUE(rs::file_cash_basis_days(*db));
    sql(*db, fmt::format("DROP TABLE {}", table));
    db.reset();
    auto opened = db::Database::open(path);
    ASSERT_TRUE(opened);
    db = std::move(*opened);
    sql(*db, fmt::format("INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({}, '{}', 15)",
                         invoice("INV-3"), kInside));
    ASSERT_TRUE(rs::file_cash_basis_days(*db));
    rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
    const auto filed = every_period();
    expect_same(filed, every_period_afresh());
  }
}

// An opening gathers the marked days in clusters, not from the first to the last: with two
// clusters a year apart (more days than a handful), the kept days between them are read back as
// the file kept them. Their rows are altered by hand to show it; put back, every period reads as
// a fresh gathering, the clusters' new postings included.
TEST_F(CashBasisWrites, MarkedDaysFarApartLeaveTheDaysBetweenAsKept) {
  ASSERT_TRUE(rs::file_cash_basis_days(*db));
  const Figures::key_type consulting{true, "4100", std::nullopt};
  const auto whole_books = kReportPeriods[std::size(kReportPeriods) - 1];
  const auto consulting_before = figures(whole_books).value_or(Figures{})[consulting];
  // The fixture's sales receipt and check of 2023, its documents of early 2024: all between.
  const char* between[] = {"2023-03-15", "2023-05-20", "2024-03-20"};
  for (const char* day : between)
    ASSERT_EQ(query_int(*db, fmt::format("SELECT COUNT(*) FROM perf_cash_days WHERE day = '{}'", day)), 1) << day;
  for (int i = 0; i < 10; ++i) {
    cash_entry_by_hand(fmt::format("2023-01-{:02}", 2 + i), 10 + i);
    cash_entry_by_hand(fmt::format("2024-06-{:02}", 10 + i), 20 + i);
  }
  // Each day between marked by a count no gathering gives, taken off again once read back.
  const std::string between_list = fmt::format("('{}', '{}', '{}')", between[0], between[1], between[2]);
  const auto mark_between = [&](int by) {
    sql(*db, fmt::format("UPDATE perf_cash_days SET undated_settlements = undated_settlements + {} WHERE day IN {}",
                         by, between_list));
  };
  mark_between(1000);
  reopen();
  ASSERT_TRUE(rs::file_cash_basis_days(*db));
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM perf_cash_marks"), 0);
  EXPECT_EQ(query_int(*db, fmt::format("SELECT COUNT(*) FROM perf_cash_days WHERE undated_settlements >= 1000 "
                                       "AND day IN {}",
                                       between_list)),
            3)
      << "a day between the clusters was gathered again";
  mark_between(-1000);
  rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
  const auto filed = every_period();
  expect_same(filed, every_period_afresh());
  // The clusters' twenty receipts: 10 to 19 and 20 to 29.
  ASSERT_TRUE(filed.back());
  EXPECT_NEAR(filed.back()->at(consulting), consulting_before + 390, 0.005);
}

// Marks spread over the books with gaps of every size (days that touch, a day apart, a few, a
// month) give, once the company is opened again, the days a fresh gathering gives: for writes
// on days with the fixture's documents and on days without.
TEST_F(CashBasisWrites, MarksSpreadOverTheBooksGiveTheDaysAFreshGatheringGives) {
  struct Case {
    const char* name;
    const char* first;
    std::vector<int> gaps;  // untouched days before each next marked day
  };
  const Case cases[] = {
      {"days that touch", "2024-03-10", std::vector<int>(20, 0)},
      {"a day apart", "2024-01-01", std::vector<int>(40, 1)},
      {"gaps of every size", "2023-01-02", {0, 1, 2, 0, 3, 30, 0, 0, 1, 90, 5, 0, 2, 200, 1, 1, 0, 60, 4, 0, 7, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(rs::file_cash_basis_days(*db));
    std::string day = c.first;
    cash_entry_by_hand(day, 5);
    for (const int gap : c.gaps) {
      const auto next = dates::add_days(*dates::parse(day), gap + 1);
      ASSERT_TRUE(next);
      day = dates::format(*next);
      cash_entry_by_hand(day, 5 + gap);
    }
    // And a payment moved off a fixture day, which that day's figures must lose.
    sql(*db, fmt::format("UPDATE payments SET payment_date = '{}' WHERE id = (SELECT MIN(id) FROM payments)", day));
    reopen();
    ASSERT_TRUE(rs::file_cash_basis_days(*db));
    EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM perf_cash_marks"), 0);
    rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
    const auto filed = every_period();
    expect_same(filed, every_period_afresh());
  }
}

// The file's marks stop growing at their bound: found past it when an entry is added with the
// days they name past it too, they give way to one mark of the whole books, and the next opening
// gathers every day afresh (a bulk write of one new day after another, then postings).
TEST_F(CashBasisWrites, TheFilesMarksPastTheirBoundGiveWayToTheWholeBooks) {
  const auto path = dir / "accounting.db";
  ASSERT_TRUE(rs::file_cash_basis_days(*db));
  const auto everything = static_cast<std::int64_t>(db::CashMark::everything);
  const auto whole_books_marked = [&] {
    return query_int(*db, fmt::format("SELECT COUNT(*) FROM perf_cash_marks WHERE kind = {}", everything));
  };
  const auto file_marks = [&] { return query_int(*db, "SELECT COUNT(*) FROM perf_cash_marks"); };
  // Written by a bare connection, as an import by another program would be: the file's own
  // triggers mark each day. (On this program's connection each payment would also have the
  // invoice's settled day worked out again over all its payments so far: not what is tested here,
  // and quadratic in a bulk write to one invoice, it was nearly all of this test's time.)
  const auto payments_on_new_days = [&](std::int64_t days, int from) {
    sqlite3* bare = nullptr;
    ASSERT_EQ(sqlite3_open(path.string().c_str(), &bare), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(bare,
                           fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
                                       "INSERT INTO payments (invoice_id, payment_date, amount) "
                                       "SELECT {}, date('1950-01-01', '+' || ({} + i) || ' days'), 0.01 FROM n",
                                       days, invoice("INV-3"), from)
                               .c_str(),
                           nullptr, nullptr, &err),
              SQLITE_OK)
        << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(bare);
  };
  // Short of the bound with a posting's marks: kept as they are.
  payments_on_new_days(db::kFileCashMarksBound - 100, 0);  // and the invoice's mark
  cash_entry(kInside);
  EXPECT_EQ(whole_books_marked(), 0);
  EXPECT_GT(file_marks(), db::kFileCashMarksBound - 99);
  EXPECT_LE(file_marks(), db::kFileCashMarksBound);
  // Past it: the next entry finds them so.
  payments_on_new_days(200, 30'000);
  EXPECT_GT(file_marks(), db::kFileCashMarksBound);
  cash_entry(kInside);
  EXPECT_EQ(whole_books_marked(), 1);
  EXPECT_LT(file_marks(), 20);
  // Marks made after they gave way are kept beside the whole books' one.
  cash_entry(kInside);
  EXPECT_EQ(whole_books_marked(), 1);

  db.reset();
  auto opened = db::Database::open(path);
  ASSERT_TRUE(opened);
  db = std::move(*opened);
  ASSERT_TRUE(rs::file_cash_basis_days(*db));
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM perf_cash_marks"), 0);
  rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
  const auto filed = every_period();
  expect_same(filed, every_period_afresh());
}

// Another program's bulk write, below the file's bound and past it, of each kind a bulk write
// makes (entries that move money straight into the bank, imported invoices paid on their own
// dates, entries moved to other days): past the bound the marks of entries and documents give
// way to the days they name, not to the whole books, so the report after the commit gathers
// those days and reads every other day as the file kept it. Every period equals a fresh
// gathering, after the notice and again after the company is opened anew.
TEST_F(CashBasisWrites, AnOutsideBulkWriteKeepsTheDaysItDidNotTouch) {
  const auto path = dir / "accounting.db";
  const auto cash = account_id(*db, "1010"), consulting = account_id(*db, "4100");
  // `n` entries of cash received for consulting, numbered with `tag`, on the `days` days from `first`.
  const auto cash_entries = [&](int n, const std::string& tag, const char* first, int days) {
    return fmt::format(
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {0}) "
        "INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) "
        "SELECT '{1}-' || i, date('{2}', '+' || (i % {3}) || ' days'), 'Cash sale elsewhere', 1 FROM k; "
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
        "SELECT id, {4}, 2.5, 0, 1 FROM journal_entries WHERE entry_number LIKE '{1}-%'; "
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
        "SELECT id, {5}, 0, 2.5, 2 FROM journal_entries WHERE entry_number LIKE '{1}-%'",
        n, tag, first, days, cash, consulting);
  };
  const auto past = static_cast<int>(db::kFileCashMarksBound) + 300;
  struct Bulk {
    const char* name;
    std::function<std::string()> sql;
  };
  const Bulk bulks[] = {
      {"a few hundred cash entries", [&] { return cash_entries(300, "FEW", "2024-02-01", 12); }},
      {"cash entries past the bound", [&] { return cash_entries(past, "MANY", "2024-05-01", 20); }},
      {"imported invoices paid on their dates, past the bound, then an entry",
       [&] {
         return fmt::format(
             "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {0}) "
             "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, subtotal, tax_amount, "
             "discount_amount, freight_amount, total, amount_paid, balance_due) "
             "SELECT 'IMP-' || i, {1}, date('2024-07-01', '+' || (i % 9) || ' days'), '2024-08-30', 'paid', 4, 0, 0, "
             "0, 4, 4, 0 FROM k; {2}",
             past, co.alder, cash_entries(1, "AFTER-IMPORT", "2024-07-20", 1));
       }},
      {"cash entries moved a month on, past the bound",
       [&] {
         return cash_entries(past, "MOVED", "2024-09-01", 10) +
                "; UPDATE journal_entries SET entry_date = date(entry_date, '+1 month') "
                "WHERE entry_number LIKE 'MOVED-%'; " +
                cash_entries(1, "AFTER-MOVE", "2024-11-20", 1);
       }},
  };
  const auto everything = static_cast<std::int64_t>(db::CashMark::everything);
  for (const auto& bulk : bulks) {
    SCOPED_TRACE(bulk.name);
    expect_untouched_day_read_as_kept([&] {
      write_behind_the_back(path, "BEGIN; " + bulk.sql() + "; COMMIT");
      EXPECT_EQ(query_int(*db, fmt::format("SELECT COUNT(*) FROM perf_cash_marks WHERE kind = {}", everything)), 0)
          << "the whole books were marked";
    });
    reopen();
    ASSERT_TRUE(rs::file_cash_basis_days(*db));
    rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
    const auto reopened = every_period();
    expect_same(reopened, every_period_afresh());
    EXPECT_TRUE(books_invariants(*db));
  }
}

// A file whose bound trigger an earlier build made (marks past the bound gave way to the whole
// books at once) is opened: the trigger is made as this build makes it, the saved days are let go
// once with the marks, and the reports read the books to the cent.
TEST_F(CashBasisWrites, AFileWithTheEarlierBoundLetsItsDaysGoOnceAndReadsRight) {
  const auto path = dir / "accounting.db";
  ASSERT_TRUE(rs::file_cash_basis_days(*db));
  // The trigger's text as the earlier build stored it.
  sql(*db, fmt::format("DROP TRIGGER perf_cash_marks_bound; "
                       "CREATE TRIGGER perf_cash_marks_bound AFTER INSERT ON journal_entries "
                       "WHEN (SELECT COUNT(*) FROM perf_cash_marks) > {0} BEGIN "
                       "DELETE FROM perf_cash_marks; INSERT INTO perf_cash_marks (kind, key) VALUES (9, 0); END",
                       db::kFileCashMarksBound));
  const auto stored = [&] {
    return query_text(*db, "SELECT sql FROM sqlite_master WHERE name = 'perf_cash_marks_bound'").value_or("");
  };
  const std::string earlier = stored();
  cash_entry_by_hand(kInside, 45);
  ASSERT_GT(query_int(*db, "SELECT COUNT(*) FROM perf_cash_days"), 0);
  reopen();
  EXPECT_NE(stored(), earlier);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM perf_cash_days"), 0) << "the saved days were kept";
  ASSERT_TRUE(rs::file_cash_basis_days(*db));
  rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
  const auto filed = every_period();
  expect_same(filed, every_period_afresh());
  // Kept from then on: the next opening lets nothing go.
  reopen();
  EXPECT_GT(query_int(*db, "SELECT COUNT(*) FROM perf_cash_days"), 0);
}

// Another program commits a posting after the opening has read the file's marks and gathered
// the days, before it writes them: the write, made on a state of the file no longer the latest,
// is refused (or, were it let through, would have to hold the posting), the posting's marks stay
// in the file, the reports meanwhile read it, and the next opening brings the file's days to what
// a fresh gathering finds. With days kept and a few days marked, and with the whole books marked.
TEST_F(CashBasisWrites, APostingCommittedWhileTheOpeningGathersIsNotLost) {
  const auto path = dir / "accounting.db";
  const auto file_marks = [&](std::string_view where) {
    return query_int(*db, fmt::format("SELECT COUNT(*) FROM perf_cash_marks WHERE {}", where));
  };
  const std::int64_t bank = account_id(*db, "1010"), income = account_id(*db, "4100");
  const ReportPeriod march = kReportPeriods[0];
  const auto consulting = [&] {
    const auto f = figures(march);
    const Figures::key_type key{true, "4100", std::nullopt};
    return f && f->contains(key) ? f->at(key) : 0.0;
  };
  struct Case {
    const char* name;
    const char* marks;  // what the file's marks hold besides this session's payment
  };
  const Case cases[] = {{"the marked days gathered", nullptr},
                        {"the whole books gathered", "INSERT INTO perf_cash_marks (kind, key) VALUES (9, 0)"}};
  int posted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(rs::file_cash_basis_days(*db));
    // (Written straight: the commands hold the company first opened.)
    sql(*db, fmt::format("INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({}, '{}', 5)",
                         invoice("INV-3"), kInside));
    if (c.marks) sql(*db, c.marks);
    reopen();
    rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
    const double before = consulting();
    rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);

    // The other program, with its own connection to the file, posts cash received for consulting
    // the moment the opening's connection runs its first statement that writes.
    struct Other {
      sqlite3* conn = nullptr;
      std::string posting;
      int rc = -1;
      std::string error;
    } other;
    ASSERT_EQ(sqlite3_open(path.string().c_str(), &other.conn), SQLITE_OK);
    other.posting = fmt::format(
        "BEGIN IMMEDIATE;"
        "INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) "
        "VALUES ('OTHER-{0}', '{1}', 'Consulting received elsewhere', 1);"
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
        "VALUES (last_insert_rowid(), {2}, 70, 0, 1);"
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
        "SELECT id, {3}, 0, 70, 2 FROM journal_entries WHERE entry_number = 'OTHER-{0}';"
        "COMMIT;",
        ++posted, kInside, bank, income);
    sqlite3* opening = db->lock().raw();
    sqlite3_trace_v2(
        opening, SQLITE_TRACE_STMT,
        [](unsigned, void* ctx, void* stmt, void*) -> int {
          auto& o = *static_cast<Other*>(ctx);
          if (o.rc != -1 || sqlite3_stmt_readonly(static_cast<sqlite3_stmt*>(stmt))) return 0;
          char* err = nullptr;
          o.rc = sqlite3_exec(o.conn, o.posting.c_str(), nullptr, nullptr, &err);
          if (err) o.error = err;
          sqlite3_free(err);
          return 0;
        },
        &other);
    const auto filed = rs::file_cash_basis_days(*db);
    sqlite3_trace_v2(opening, 0, nullptr, nullptr);
    sqlite3_close(other.conn);
    ASSERT_EQ(other.rc, SQLITE_OK) << "the other program's posting: " << other.error;

    if (filed) {
      // Let through, the days written hold the posting.
      rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
      EXPECT_NEAR(consulting(), before + 70, 0.005);
    } else {
      // Refused: the marks taken in stay, with the posting's own.
      EXPECT_GT(file_marks(fmt::format("kind = {} AND key = (SELECT id FROM journal_entries WHERE entry_number = "
                                       "'OTHER-{}')",
                                       static_cast<std::int64_t>(db::CashMark::entry_added), posted)),
                0);
      if (c.marks) { EXPECT_EQ(file_marks("kind = 9"), 1); }
      // The reports read the file and its marks meanwhile.
      rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
      EXPECT_NEAR(consulting(), before + 70, 0.005);
      const auto kept = every_period();
      expect_same(kept, every_period_afresh());
    }
    // The next opening.
    reopen();
    ASSERT_TRUE(rs::file_cash_basis_days(*db));
    EXPECT_EQ(file_marks("1"), 0);
    rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
    EXPECT_NEAR(consulting(), before + 70, 0.005);
    const auto reopened = every_period();
    expect_same(reopened, every_period_afresh());
  }
}


// Another program commits while the company is open: the next cash report, after the company
// has noticed the commit as every command does, reads what the books hold to the cent, having
// gathered again only the days the file's marks name. A day of 2023 no change touches is marked
// in the file by a count no gathering gives; read back with it, that day was taken as kept.
TEST_F(CashBasisWrites, AnotherProgramsCommitWhileOpenGathersOnlyTheDaysItTouched) {
  struct Change {
    const char* name;
    std::function<std::string(CashBasisWrites&, std::int64_t entry)> sql;
  };
  const Change changes[] = {
      {"one line's amount, both sides",
       [](CashBasisWrites&, std::int64_t entry) {
         return fmt::format("UPDATE journal_entry_lines SET debit_amount = debit_amount * 3 WHERE journal_entry_id = {0} "
                            "AND debit_amount > 0; UPDATE journal_entry_lines SET credit_amount = credit_amount * 3 "
                            "WHERE journal_entry_id = {0} AND credit_amount > 0",
                            entry);
       }},
      {"a payment",
       [](CashBasisWrites& t, std::int64_t) {
         return fmt::format("INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({}, '{}', 40)",
                            t.invoice("INV-3"), kInside);
       }},
      {"an invoice's total",
       [](CashBasisWrites& t, std::int64_t) {
         return fmt::format("UPDATE invoices SET subtotal = subtotal + 250, total = total + 250, "
                            "balance_due = balance_due + 250 WHERE id = {}",
                            t.invoice("INV-2"));
       }},
      {"an entry deleted",
       [](CashBasisWrites&, std::int64_t entry) {
         return fmt::format("DELETE FROM journal_entry_lines WHERE journal_entry_id = {0}; "
                            "DELETE FROM journal_entries WHERE id = {0}",
                            entry);
       }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    const std::int64_t entry = cash_entry(kInside);
    expect_untouched_day_read_as_kept(
        [&] { write_behind_the_back(dir / "accounting.db", change.sql(*this, entry)); });
  }
}

// Entries another program adds are added, with what they settle, to the days the file kept: a
// kept day they fall on is not gathered again (its row, altered by hand, reads back altered). An
// entry a document reads the lines of, or one taking the id of an entry the days counted, has its
// days gathered again instead. Every period equals a fresh gathering after the notice, and again
// once the days are filed anew.
TEST_F(CashBasisWrites, EntriesAddedByAnotherProgramAreAddedToTheKeptDays) {
  const char* kept_day = "2023-03-15";
  const ReportPeriod march_2023{"2023-03-01", "2023-03-31"};
  const auto bank = account_id(*db, "1010"), consulting = account_id(*db, "4100"), supplies = account_id(*db, "6300");
  const auto receivable = account_id(*db, "1100");
  // An entry of two lines on `day`, numbered `number`, with the id `id` when one is given.
  const auto entry = [](const std::string& number, const std::string& day, std::int64_t debit_account,
                        std::int64_t credit_account, double amount, const std::string& columns = "",
                        const std::string& values = "") {
    return fmt::format(
        "INSERT INTO journal_entries (entry_number, entry_date, description, is_posted{3}) "
        "VALUES ('{0}', '{1}', 'Written elsewhere', 1{4}); "
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
        "SELECT id, {5}, {2}, 0, 1 FROM journal_entries WHERE entry_number = '{0}'; "
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
        "SELECT id, {6}, 0, {2}, 2 FROM journal_entries WHERE entry_number = '{0}';",
        number, day, amount, columns, values, debit_account, credit_account);
  };
  struct Case {
    const char* name;
    bool day_kept;  // whether the kept day is read as the file kept it, with the entry added
    bool moves;     // whether the figures move
    std::function<void(CashBasisWrites&)> before;  // written and filed before the other program's write
    std::function<std::string(CashBasisWrites&)> write;
  };
  const Case cases[] = {
      {"cash received for consulting", true, true, nullptr,
       [&](CashBasisWrites&) { return entry("ADD-1", kept_day, bank, consulting, 125); }},
      {"cash received on another day, then its amounts and its day changed", true, true, nullptr,
       [&](CashBasisWrites&) {
         return entry("ADD-2", "2023-07-02", bank, consulting, 40) +
                "UPDATE journal_entry_lines SET debit_amount = debit_amount * 2, credit_amount = credit_amount * 2 "
                "WHERE journal_entry_id = (SELECT id FROM journal_entries WHERE entry_number = 'ADD-2'); " +
                fmt::format("UPDATE journal_entries SET entry_date = '{}' WHERE entry_number = 'ADD-2'", kept_day);
       }},
      {"cash received, then taken away again", true, false, nullptr,
       [&](CashBasisWrites&) {
         return entry("ADD-3", kept_day, bank, consulting, 70) +
                "DELETE FROM journal_entry_lines WHERE journal_entry_id = (SELECT id FROM journal_entries WHERE "
                "entry_number = 'ADD-3'); DELETE FROM journal_entries WHERE entry_number = 'ADD-3'";
       }},
      {"a refund of an invoice", true, true, nullptr,
       [&](CashBasisWrites& t) {
         return entry("ADD-4", kept_day, receivable, bank, 30, ", source_type, source_id",
                      fmt::format(", 'refund', {}", t.invoice("INV-2")));
       }},
      {"an entry deleted and its id taken by another", false, true,
       [&](CashBasisWrites& t) { t.made = t.cash_entry(kept_day); },
       [&](CashBasisWrites& t) {
         return fmt::format("DELETE FROM journal_entry_lines WHERE journal_entry_id = {0}; "
                            "DELETE FROM journal_entries WHERE id = {0}; ",
                            t.made) +
                entry("ADD-5", kept_day, bank, consulting, 15, ", id", fmt::format(", {}", t.made));
       }},
      {"the entry a bill's cost is read from, written after the bill named it", false, true,
       [&](CashBasisWrites& t) {
         t.ok("record_bill_payment", {{"payment", {{"bill_id", t.bill("B-2")}, {"payment_date", kept_day},
                                                   {"amount", 50}, {"payment_method", "check"},
                                                   {"reference_number", "501"}, {"bank_account_id", t.checking}}}});
         // Named before it is written: by another program, which checks no reference.
         write_behind_the_back(dir / "accounting.db",
                               fmt::format("UPDATE bills SET journal_entry_id = (SELECT MAX(id) + 1000 FROM "
                                           "journal_entries) WHERE id = {}",
                                           t.bill("B-2")));
         db::notice_outside_writes(t.books());
       },
       [&](CashBasisWrites& t) {
         return entry("ADD-6", "2023-09-09", supplies, bank, 80, ", id",
                      fmt::format(", {}", query_int(t.books(), fmt::format("SELECT journal_entry_id FROM bills WHERE id = {}",
                                                                           t.bill("B-2")))));
       }},
  };
  const auto undated = [&](const std::optional<Figures>& f) { return f ? f->at({true, "undated", std::nullopt}) : -1.0; };
  const auto alter = [&](int by) {
    sql(*db, fmt::format("UPDATE perf_cash_days SET undated_settlements = undated_settlements + {} WHERE day = '{}'", by,
                         kept_day));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) c.before(*this);
    ASSERT_TRUE(rs::file_cash_basis_days(*db));
    // The kept day has a row, whose count no gathering gives once altered.
    if (query_int(*db, fmt::format("SELECT COUNT(*) FROM perf_cash_days WHERE day = '{}'", kept_day)) == 0)
      sql(*db, fmt::format("INSERT INTO perf_cash_days (day, gross_pay, employer_taxes, undated_settlements, pieces) "
                           "VALUES ('{}', 0, 0, 0, x'')",
                           kept_day));
    rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
    const double before = undated(figures(march_2023));
    const auto fresh_before = every_period_afresh();
    rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
    every_period();
    alter(1000);
    write_behind_the_back(dir / "accounting.db", "BEGIN; " + c.write(*this) + "; COMMIT");
    db::notice_outside_writes(*db);
    EXPECT_NEAR(undated(figures(march_2023)), before + (c.day_kept ? 1000 : 0), 0.5)
        << (c.day_kept ? "the entry's kept day was gathered again" : "the entry's day was not gathered again");
    alter(-1000);
    rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
    const auto read = every_period();
    const auto fresh = every_period_afresh();
    expect_same(read, fresh);
    if (c.moves) { EXPECT_NE(fresh, fresh_before) << "the write moved no period"; }
    // Filed as the next opening files them (the commands hold the company first opened).
    ASSERT_TRUE(rs::file_cash_basis_days(*db));
    EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM perf_cash_marks"), 0);
    rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
    const auto filed = every_period();
    expect_same(filed, every_period_afresh());
  }
}

// The marks of entries added have a bound of their own: another program's bulk write past it has
// them give way to the days they name (not to the whole books), and the report after the commit
// reads every period to the cent.
TEST_F(CashBasisWrites, EntriesAddedPastTheirBoundGiveWayToTheirDays) {
  ASSERT_TRUE(rs::file_cash_basis_days(*db));
  const int n = static_cast<int>(db::kFileCashMarksBound + db::kFileAddedEntriesBound) + 50;
  const auto count = [&](db::CashMark kind) {
    return query_int(*db, fmt::format("SELECT COUNT(*) FROM perf_cash_marks WHERE kind = {}", static_cast<std::int64_t>(kind)));
  };
  every_period();
  write_behind_the_back(
      dir / "accounting.db",
      fmt::format("BEGIN; WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {0}) "
                  "INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) "
                  "SELECT 'BULK-' || i, date('2024-05-01', '+' || (i % 20) || ' days'), 'Cash sale elsewhere', 1 FROM k; "
                  "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
                  "SELECT id, {1}, 0.25, 0, 1 FROM journal_entries WHERE entry_number LIKE 'BULK-%'; "
                  "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
                  "SELECT id, {2}, 0, 0.25, 2 FROM journal_entries WHERE entry_number LIKE 'BULK-%'; COMMIT",
                  n, account_id(*db, "1010"), account_id(*db, "4100")));
  EXPECT_LT(count(db::CashMark::entry_added), db::kFileAddedEntriesBound);
  EXPECT_GT(count(db::CashMark::day), 0) << "the entries' days were not marked";
  EXPECT_EQ(count(db::CashMark::everything), 0) << "the whole books were marked";
  db::notice_outside_writes(*db);
  const auto read = every_period();
  expect_same(read, every_period_afresh());
}

// Another program drops one of the file's triggers and then writes what it would have marked,
// while the company is open: the commit noticed, the file's days can no longer say which days
// moved, so they are let go and the next cash report gathers every day, to the cent. The trigger
// is made again at once, so the writes after it are marked.
TEST_F(CashBasisWrites, AFileTriggerDroppedWhileOpenLetsTheDaysGoAtTheNextRead) {
  ASSERT_TRUE(rs::file_cash_basis_days(*db));
  every_period();
  write_behind_the_back(dir / "accounting.db",
                        fmt::format("DROP TRIGGER perf_cash_marks_payments_insert; "
                                    "INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({}, '{}', 65)",
                                    invoice("INV-3"), kInside));
  db::notice_outside_writes(*db);
  const auto read = every_period();
  expect_same(read, every_period_afresh());
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'perf_cash_marks_payments_insert'"), 1);
  // A payment by another program now is marked again.
  write_behind_the_back(dir / "accounting.db",
                        fmt::format("INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({}, '{}', 35)",
                                    invoice("INV-3"), kInside));
  db::notice_outside_writes(*db);
  const auto again = every_period();
  expect_same(again, every_period_afresh());
}

// On large books the opening gathers the days on a reader of the file, beside the company's use.
// Meanwhile the company writes (more than a look's worth of marks, with reports between them that
// let marks go) and its reports read right; the days written take in those writes, so the file's
// days read the same as the settlements afterwards. Another program's posting while the days are
// gathered has them gathered again.
class CashDaysBeside : public CashBasisWrites {
 public:
  void SetUp() override {
    CashBasisWrites::SetUp();
    rs::set_cash_days_filed_beside_from(0);
  }
  void TearDown() override {
    rs::set_cash_days_filing_hold(nullptr);
    rs::set_cash_days_filed_beside_from(50'000);
    CashBasisWrites::TearDown();
  }
  // Files the days beside the company's use, running `meanwhile` while the first gathering is
  // held before its days are written; how many gatherings there were.
  int file_beside(const std::function<void()>& meanwhile) {
    std::promise<void> held, go;
    std::shared_future<void> going = go.get_future().share();
    int gatherings = 0;
    rs::set_cash_days_filing_hold([&] {
      if (gatherings++ > 0) return;
      held.set_value();
      going.wait();
    });
    rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
    rs::CashDaysFiling filing(shared_db_view(), [](std::string line) { ADD_FAILURE() << line; });
    if (held.get_future().wait_for(std::chrono::minutes(1)) == std::future_status::ready) meanwhile();
    else ADD_FAILURE() << "the gathering was never held";
    go.set_value();
    EXPECT_TRUE(filing.filed());
    rs::set_cash_days_filing_hold(nullptr);
    return gatherings;
  }
  // What the file keeps, read as the first report after the next opening reads it, against the
  // settlements; and the books whole (the opening makes again the totals a write behind the
  // program's back left stale).
  void expect_file_right() {
    reopen();
    EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM perf_cash_marks"), 0) << "marks taken in were left in the file";
    EXPECT_GT(query_int(*db, "SELECT COUNT(*) FROM perf_cash_days"), 0);
    rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
    const auto filed = every_period();
    expect_same(filed, every_period_afresh());
    EXPECT_TRUE(books_invariants(*db));
  }
};

TEST_F(CashDaysBeside, TheCompanysWritesAndReportsMeanwhileAreTakenIn) {
  expect_same(every_period(), every_period_afresh());
  const int gatherings = file_beside([&] {
    // A day no later write touches again, among others.
    cash_entry("2023-11-10");
    pay(invoice("INV-3"), kInside, 25);
    pay_run(kInside);
    // A report keeps what it read and lets the marks go, then the writes pass a look.
    expect_same(every_period(), every_period_afresh());
    pay_past(marks());
    cash_entry(kOutside);
    expect_same(every_period(), every_period_afresh());
  });
  EXPECT_EQ(gatherings, 1);
  expect_file_right();
}

TEST_F(CashDaysBeside, AnotherProgramsPostingMeanwhileHasTheDaysGatheredAgain) {
  const auto path = dir / "accounting.db";
  const int gatherings = file_beside([&] {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.string().c_str(), &other), SQLITE_OK);
    const std::string posting = fmt::format(
        "BEGIN IMMEDIATE;"
        "INSERT INTO journal_entries (entry_number, entry_date, description, is_posted) "
        "VALUES ('OTHER-1', '{0}', 'Consulting received elsewhere', 1);"
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
        "VALUES (last_insert_rowid(), {1}, 70, 0, 1);"
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
        "SELECT id, {2}, 0, 70, 2 FROM journal_entries WHERE entry_number = 'OTHER-1';"
        "COMMIT;",
        kOutside, account_id(*db, "1010"), account_id(*db, "4100"));
    EXPECT_EQ(sqlite3_exec(other, posting.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    sqlite3_close(other);
    pay(invoice("INV-3"), kInside, 25);
  });
  EXPECT_EQ(gatherings, 2);
  expect_file_right();
}

// A long stretch of days is gathered by several readers of the file at once, each day read whole
// by one of them. After every kind of write, and a pay run reversed twice in stretches apart
// (taken back once, on the earlier day), every period read that way, and the days an opening
// files for a file that keeps none, read as a gathering on the company's connection alone does.
class CashAtOnce : public CashBasisWrites {
 public:
  void SetUp() override {
    CashBasisWrites::SetUp();
    rs::set_cash_gathered_at_once_from(0);
  }
  void TearDown() override {
    rs::set_cash_gathered_at_once_from(50'000);
    CashBasisWrites::TearDown();
  }
  // Every period gathered afresh, by readers at once or on the company's connection alone; and
  // whether readers gathered any of them.
  std::pair<std::vector<std::optional<Figures>>, bool> afresh(bool at_once) {
    rs::set_cash_gathered_at_once_from(at_once ? 0 : std::numeric_limits<std::int64_t>::max());
    const auto before = rs::cash_gatherings_at_once();
    auto out = every_period_afresh();
    rs::set_cash_gathered_at_once_from(0);
    return {std::move(out), rs::cash_gatherings_at_once() > before};
  }
  void expect_at_once_as_alone() {
    const auto [at_once, read_at_once] = afresh(true);
    const auto [alone, read_alone] = afresh(false);
    EXPECT_TRUE(read_at_once) << "no period was gathered by readers at once";
    EXPECT_FALSE(read_alone);
    expect_same(at_once, alone);
  }
};

TEST_F(CashAtOnce, EveryPeriodReadsAsOnTheCompanysConnectionAlone) {
  expect_at_once_as_alone();
  for (const auto& c : write_cases()) {
    SCOPED_TRACE(c.name);
    for (const char* day : {kInside, kOutside}) {
      if (c.before) c.before(*this, day);
      c.write(*this, day);
      clock::set_fixed(std::nullopt);
    }
    expect_at_once_as_alone();
  }
}

TEST_F(CashAtOnce, ARunReversedTwiceIsTakenBackOnceOnTheEarlierDay) {
  const auto run = pay_run(kInside);
  on("2024-05-02");
  ok("void_pay_run", {{"id", run}, {"reason", "Entered twice"}});
  clock::set_fixed(std::nullopt);
  const auto wages_of = [&](const std::vector<std::optional<Figures>>& f) {
    const auto& year = f[2];
    EXPECT_TRUE(year);
    double sum = 0;
    if (year)
      for (const auto& [k, v] : *year)
        if (!std::get<0>(k) && std::get<1>(k) == "6000") sum += v;
    return sum;
  };
  const double once = wages_of(afresh(false).first);
  // Another program reverses the run's entry again, months later.
  sql(*db, fmt::format("INSERT INTO journal_entries (entry_number, entry_date, description, is_posted, source_type, "
                       "reverses_entry_id) SELECT 'REV-AGAIN', '2024-11-20', 'Reversed again', 1, 'reversal', "
                       "journal_entry_id FROM pay_runs WHERE id = {}",
                       run));
  EXPECT_NEAR(wages_of(afresh(false).first), once, 0.005);
  expect_at_once_as_alone();
}

TEST_F(CashAtOnce, TheDaysAnOpeningFilesForAFileThatKeepsNoneReadAsAlone) {
  pay(invoice("INV-3"), kInside, 25);
  cash_entry(kOutside);
  {
    auto c = db->lock();
    ASSERT_TRUE(db::let_go_of_kept_cash_days(c));
  }
  reopen();
  ASSERT_EQ(query_int(*db, "SELECT COUNT(*) FROM perf_cash_days"), 0);
  const auto before = rs::cash_gatherings_at_once();
  ASSERT_TRUE(rs::file_cash_basis_days(*db));
  EXPECT_GT(rs::cash_gatherings_at_once(), before) << "the opening gathered the books alone";
  EXPECT_GT(query_int(*db, "SELECT COUNT(*) FROM perf_cash_days"), 0);
  rs::forget_kept_cash_basis(rs::CashBasisRestart::from_company_file);
  rs::set_cash_gathered_at_once_from(std::numeric_limits<std::int64_t>::max());
  const auto filed = every_period();
  const auto [alone, read_alone] = afresh(false);
  EXPECT_FALSE(read_alone);
  expect_same(filed, alone);
}

}  // namespace
}  // namespace velquorn::test
