// Giving statements on generated books of 2,000 donors and 200,000 gifts in 2024 (three in four
// sales receipts, one in four payments of the donors' invoices). Measured: the donor list of the
// year, one donor's statement of the year (about 100 gifts), and the batch PDF of 500, 1,000 and
// 2,000 donors (time, the resident size before and at its peak, bytes per donor): the batch
// should grow in step with its donors, one statement read and one page run each.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "db/execute.h"
#include "services/giving/giving_pdf.h"
#include "services/giving/giving_statement_service.h"

using namespace velquorn;

namespace {

using bench::require;

constexpr const char* kStart = "2024-01-01";
constexpr const char* kEnd = "2024-12-31";
constexpr int kDonors = 2'000;
constexpr int kGifts = 200'000;
constexpr int kGiftsPerBatchDonor = 6;

void exec(db::Database& db, const std::string& sql) {
  auto c = db.lock();
  require(db::execute(c, sql).has_value(), sql.c_str());
}

// `donors` donors with addresses; `gifts` gifts dated across 2024, each to donor 1 + i % donors:
// every fourth a payment of one of the donor's five invoices, the others sales receipts.
std::unique_ptr<db::Database> make_books(int donors, int gifts) {
  auto db = bench::open_company(fmt::format("giving_{}_{}.db", donors, gifts).c_str());
  exec(*db, "BEGIN");
  exec(*db, fmt::format(
                "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {}) "
                "INSERT INTO customers (customer_number, company_name, email, billing_address_line1, "
                "billing_city, billing_state, billing_postal_code) SELECT 'D' || i, 'Donor ' || i, "
                "'donor' || i || '@example.org', i || ' Elm St', 'Springfield', 'IL', '62704' FROM k",
                donors));
  exec(*db, fmt::format(
                "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < {} - 1) "
                "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, "
                "subtotal, tax_amount, total, amount_paid, balance_due) SELECT 'INV-' || i, "
                "1 + i % {}, '2024-01-01', '2024-01-31', 'paid', 0, 0, 0, 0, 0 FROM k",
                donors * 5, donors));
  exec(*db, fmt::format(
                "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < {0} - 1) "
                "INSERT INTO sales_receipts (receipt_number, customer_id, receipt_date, amount, "
                "income_account_id, reference_number, memo) SELECT 'SR-' || i, 1 + i % {1}, "
                "date('2024-01-01', '+' || (i * 366 / {0}) || ' days'), 5 + (i % 400) * 0.25, "
                "(SELECT id FROM accounts WHERE account_number = '4000'), 'CHK ' || i, "
                "CASE WHEN i % 3 = 0 THEN 'Annual appeal' END FROM k WHERE i % 4 <> 0",
                gifts, donors));
  // Payment i goes to an invoice of donor 1 + i % donors: invoice (i % donors) + donors × j.
  exec(*db, fmt::format(
                "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < {0} - 1) "
                "INSERT INTO payments (invoice_id, payment_date, amount, reference_number) "
                "SELECT (SELECT id FROM invoices WHERE invoice_number = 'INV-' || ((i % {1}) + {1} "
                "* ((i / {1}) % 5))), date('2024-01-01', '+' || (i * 366 / {0}) || ' days'), "
                "10 + (i % 50), 'ACH ' || i FROM k WHERE i % 4 = 0",
                gifts, donors));
  exec(*db, "COMMIT");
  exec(*db, "ANALYZE");
  return db;
}

db::Database& year_books() {
  static auto db = make_books(kDonors, kGifts);
  return *db;
}

db::Database& batch_books(int donors) {
  static std::map<int, std::unique_ptr<db::Database>> books;
  auto& db = books[donors];
  if (!db) db = make_books(donors, donors * kGiftsPerBatchDonor);
  return *db;
}

void BM_GivingDonors(benchmark::State& state) {
  auto& db = year_books();
  std::size_t listed = 0;
  for (auto _ : state) {
    auto donors = giving::query_giving_donors(db, kStart, kEnd);
    require(donors.has_value(), "donors");
    listed = donors->size();
  }
  state.counters["donors"] = static_cast<double>(listed);
  state.counters["gifts"] = kGifts;
}

void BM_GivingStatement(benchmark::State& state) {
  auto& db = year_books();
  std::mt19937_64 rng(bench::kSeed + 18);
  std::size_t gifts = 0;
  for (auto _ : state) {
    const auto donor = static_cast<std::int64_t>(1 + rng() % kDonors);
    auto statement = giving::load_giving_statement(db, donor, kStart, kEnd);
    require(statement.has_value(), "statement");
    gifts = statement->gifts.size();
  }
  state.counters["gifts"] = static_cast<double>(gifts);
}

void BM_GivingBatchPdf(benchmark::State& state) {
  const int donors = static_cast<int>(state.range(0));
  auto& db = batch_books(donors);
  const long before = bench::status_kib("VmRSS:");
  { std::ofstream("/proc/self/clear_refs") << "5"; }  // the high-water mark from now
  std::size_t bytes = 0;
  std::int64_t statements = 0;
  for (auto _ : state) {
    auto batch = pdf_service::build_giving_batch_pdf(db, kStart, kEnd);
    require(batch.has_value(), "batch PDF");
    bytes = batch->pdf.size();
    statements = batch->statements;
  }
  state.counters["donors"] = static_cast<double>(statements);
  state.counters["bytes_per_donor"] = static_cast<double>(bytes) / static_cast<double>(statements);
  state.counters["before_MiB"] = static_cast<double>(before) / 1024.0;
  state.counters["peak_MiB"] = static_cast<double>(bench::status_kib("VmHWM:")) / 1024.0;
  state.counters["per_donor"] = benchmark::Counter(
      static_cast<double>(donors), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_GivingDonors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GivingStatement)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GivingBatchPdf)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);
