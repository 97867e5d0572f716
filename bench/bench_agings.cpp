// The receivable and payable agings on large books whose invoices and bills are posted: read by
// the kept settled dates (the documents open on the date alone) beside the same agings read from
// every document dated by then.
//
// The books are a copy of bench_reports' (VELQUORN_BENCH_BOOKS_FROM: the ledger with its 50,000
// invoices, 20,000 bills and their payments, one and two parts, a fifth of them never paid),
// changed behind the program's back before it opens them:
// - every invoice and bill is marked posted. Those rows are kept as history there (no entry, the
//   paid figure on the row and payment rows besides), which makes every one of them owe a
//   negative amount on every date and sends both agings to the full read. The agings read only
//   whether a document has an entry, never the entry, so each is given an existing entry's id;
// - customer and vendor credits are added, dated across the books: three in five applied whole to
//   an invoice or bill still owed, one in five applied in part, one in five refunded.
// - with VELQUORN_BENCH_AGING_PAID_LATE=1, nine in ten of the invoices and bills still owed are
//   paid in full 45 to 165 days after their date, so that what is owed at a date is mostly recent
//   (as generated, a fifth of the invoices stays owed whole for good and another fifth half, the
//   shape that costs the kept dates most).
// The opening finds the settled dates' stamp changed and makes them again from these rows.
//
// Before any timing, each kept-dates aging is checked equal to the full read at every date timed.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "bench_support.h"
#include "common/json.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "db/one_row.h"
#include "db/settled_documents.h"
#include "services/reports/report_service.h"

using namespace velquorn;

namespace {

namespace rs = report_service;
using bench::require;

constexpr int kCustomerCredits = 6'000;
constexpr int kVendorCredits = 2'400;

// The dates timed: the end of the books, a year and a half before, a date inside a month, the
// first quarter.
constexpr const char* kDates[] = {"2024-12-31", "2023-06-30", "2024-06-14", "2022-03-31"};

void exec(sqlite3* conn, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n%s\n", sql.c_str(), err ? err : "");
    require(false, "a change to the books' copy failed");
  }
}

// Credits of one side, `count` of them across the books: credit i is applied whole to a document
// still owed (i % 5 < 3), half applied (3), or refunded whole (4).
std::string credits_sql(std::string_view kind, int count) {
  const bool customer = kind == "customer";
  const std::string credits = customer ? "customer_credits" : "vendor_credits";
  const std::string party = customer ? "customer_id" : "vendor_id";
  const std::string documents = customer ? "invoices" : "bills";
  const std::string document = customer ? "invoice_id" : "bill_id";
  const std::string date = customer ? "invoice_date" : "bill_date";
  const std::string owed = customer ? "status = 'sent'" : "status = 'unpaid'";
  return fmt::format(
      "CREATE TEMP TABLE owed AS SELECT row_number() OVER (ORDER BY id) AS k, id, {5} AS day, {6} AS party, total "
      "FROM {2} WHERE {7};"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {1}), "
      "d(i, doc, day, party, total) AS (SELECT n.i, o.id, o.day, o.party, o.total FROM n "
      "JOIN owed o ON o.k = 1 + (n.i * 7919) % (SELECT COUNT(*) FROM owed)) "
      "INSERT INTO {0} (credit_number, {6}, credit_date, amount, applied_amount, status, journal_entry_id, "
      "refunded_amount, refund_date) "
      "SELECT printf('{8}-%06d', i), party, date(day, '+3 days'), round(MIN(total, 20 + (i * 37) % 900), 2), "
      "CASE WHEN i % 5 < 3 THEN round(MIN(total, 20 + (i * 37) % 900), 2) "
      "WHEN i % 5 = 3 THEN round(MIN(total, 20 + (i * 37) % 900) / 2, 2) ELSE 0 END, "
      "CASE WHEN i % 5 < 3 THEN 'applied' WHEN i % 5 = 4 THEN 'refunded' ELSE 'open' END, i, "
      "CASE WHEN i % 5 = 4 THEN round(MIN(total, 20 + (i * 37) % 900), 2) ELSE 0 END, "
      "CASE WHEN i % 5 = 4 THEN date(day, '+20 days') END FROM d ORDER BY i;"
      "INSERT INTO {3} (credit_id, {4}, amount, applied_date) "
      "SELECT c.id, o.id, c.applied_amount, date(c.credit_date, '+5 days') FROM {0} c "
      "JOIN owed o ON o.k = 1 + (CAST(substr(c.credit_number, 4) AS INTEGER) * 7919) % (SELECT COUNT(*) FROM owed) "
      "WHERE c.applied_amount > 0;"
      "DROP TABLE owed;",
      credits, count, documents, customer ? "customer_credit_applications" : "vendor_credit_applications", document,
      date, party, owed, customer ? "CM" : "VC");
}

bench::SharedCompany books([] {
  const char* from = std::getenv("VELQUORN_BENCH_BOOKS_FROM");
  require(from && *from, "VELQUORN_BENCH_BOOKS_FROM names no books (a copy bench_reports left)");
  const auto path = bench::scratch_dir() / "agings.db";
  std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
  {
    sqlite3* bare = nullptr;
    require(sqlite3_open_v2(path.c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK, "open the copy");
    exec(bare, "BEGIN");
    exec(bare, "UPDATE invoices SET journal_entry_id = id WHERE journal_entry_id IS NULL");
    exec(bare, "UPDATE bills SET journal_entry_id = id WHERE journal_entry_id IS NULL");
    exec(bare, credits_sql("customer", kCustomerCredits));
    exec(bare, credits_sql("vendor", kVendorCredits));
    // What the credits left of them.
    if (const char* late = std::getenv("VELQUORN_BENCH_AGING_PAID_LATE"); late && std::string_view(late) == "1") {
      for (const auto& [documents, payments, document, date, applications, owed] :
           {std::tuple{"invoices", "payments", "invoice_id", "invoice_date", "customer_credit_applications",
                       "'sent', 'partial'"},
            std::tuple{"bills", "bill_payments", "bill_id", "bill_date", "vendor_credit_applications", "'unpaid'"}}) {
        exec(bare, fmt::format("INSERT INTO {1} ({2}, payment_date, amount) SELECT id, date(day, '+' || "
                               "(45 + (id * 31) % 121) || ' days'), owing FROM (SELECT d.id, d.{3} AS day, d.total "
                               "- COALESCE((SELECT SUM(p.amount) FROM {1} p WHERE p.{2} = d.id), 0) "
                               "- COALESCE((SELECT SUM(a.amount) FROM {4} a WHERE a.{2} = d.id), 0) AS owing "
                               "FROM {0} d WHERE d.status IN ({5}) AND d.id % 10 <> 0) WHERE owing > 0.005",
                               documents, payments, document, date, applications, owed));
        exec(bare, fmt::format("UPDATE {0} SET status = 'paid', amount_paid = total, balance_due = 0 "
                               "WHERE status IN ({1}) AND id % 10 <> 0",
                               documents, owed));
      }
    }
    exec(bare, "COMMIT");
    sqlite3_close(bare);
  }
  auto opened = db::Database::open(path);
  require(opened.has_value(), "cannot open the books' copy");
  require(db::wait_for_month_totals(**opened).has_value(), "the totals of the books' copy");
  {
    auto c = (*opened)->lock();
    require(db::settled_documents_kept(c), "the settled dates are not kept");
  }
  for (const char* on : kDates) {
    const auto same = [&](auto kept, auto every, const char* what) {
      auto a = kept(**opened, on);
      auto b = every(**opened, on);
      require(a.has_value() && b.has_value(), what);
      if (json(*a) != json(*b)) {
        std::fprintf(stderr, "%s on %s: the kept dates and every document differ\n", what, on);
        require(false, what);
      }
    };
    same(&rs::build_ar_aging, &rs::build_ar_aging_over_every_invoice, "receivable aging");
    same(&rs::build_ap_aging, &rs::build_ap_aging_over_every_bill, "payable aging");
  }
  return std::move(*opened);
});

// "open_share" says what share of the documents dated by the date the kept rows read as open on
// it, "unknown_share" what share of those has settlements after the date, whose settlements by
// then the kept-dates aging reads.
template <class F>
void measure(benchmark::State& state, F aging, std::string_view open_sql, std::string_view table,
             std::string_view day) {
  auto& db = books.get();
  const char* on = kDates[state.range(0)];
  state.SetLabel(on);
  {
    auto c = db.lock();
    const auto open = db::query_int64(c, fmt::format("SELECT COUNT(*) FROM ({})", open_sql), on);
    const auto unknown =
        db::query_int64(c, fmt::format("SELECT COUNT(*) FROM ({}) WHERE settled IS NULL", open_sql), on);
    const auto dated = db::query_int64(c, fmt::format("SELECT COUNT(*) FROM {} WHERE {} <= ?1", table, day), on);
    require(open && unknown && dated, "counting the open documents");
    state.counters["open_share"] = static_cast<double>(open->value_or(0)) / static_cast<double>(std::max<std::int64_t>(1, dated->value_or(0)));
    state.counters["unknown_share"] = static_cast<double>(unknown->value_or(0)) / static_cast<double>(std::max<std::int64_t>(1, open->value_or(0)));
  }
  std::size_t parties = 0;
  for (auto _ : state) {
    auto r = aging(db, on);
    require(r.has_value(), "the aging failed");
    parties = r->items.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["parties"] = static_cast<double>(parties);
}

#define AGING(name, call, side)                                                                \
  void BM_##name(benchmark::State& state) { measure(state, call, side); }                      \
  BENCHMARK(BM_##name)->DenseRange(0, std::size(kDates) - 1)->Unit(benchmark::kMillisecond)->UseRealTime()
#define VQ_RECEIVABLE db::kSettledOpenInvoices, "invoices", "invoice_date"
#define VQ_PAYABLE db::kSettledOpenBills, "bills", "bill_date"

AGING(ReceivableAging_KeptDates, &rs::build_ar_aging, VQ_RECEIVABLE);
AGING(ReceivableAging_EveryInvoice, &rs::build_ar_aging_over_every_invoice, VQ_RECEIVABLE);
AGING(PayableAging_KeptDates, &rs::build_ap_aging, VQ_PAYABLE);
AGING(PayableAging_EveryBill, &rs::build_ap_aging_over_every_bill, VQ_PAYABLE);

}  // namespace
