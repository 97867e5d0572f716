// The driving log at 20,000 and 200,000 trips: a page of 100 trips by each of the list's filters
// and the four summaries (a page or a summary should cost about the same at both sizes, or at
// most twice as much: the indexes must serve them, not a walk of every trip), and paying 1,000
// approved trips back against posting the same 1,001-line entry straight through the ledger.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/ledger/journal_entry.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/mileage/mileage_service.h"

using namespace velquorn;

namespace {

using bench::require;
namespace ms = mileage_service;

constexpr int kVehicles = 20;
constexpr int kCustomers = 200;
constexpr int kProjects = 50;
constexpr int kPaidTrips = 1000;

void exec(db::Database& db, const std::string& sql) {
  auto c = db.lock();
  require(db::execute(c, sql).has_value(), sql.c_str());
}

// `trips` trips over three years (2024 to 2026), each naming one of the vehicles, every other one
// a customer, every third a project; a fifth billable; statuses pending, approved and reimbursed
// by turns (the reimbursed ones marked by hand, without a payment).
std::unique_ptr<db::Database> make_log(int trips) {
  auto db = bench::open_company(fmt::format("mileage_{}.db", trips).c_str());
  exec(*db, fmt::format("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {}) "
                        "INSERT INTO vehicles (name) SELECT 'Vehicle ' || i FROM k",
                        kVehicles));
  exec(*db, fmt::format("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {}) "
                        "INSERT INTO customers (customer_number, company_name) SELECT 'C' || i, "
                        "'Customer ' || i FROM k",
                        kCustomers));
  exec(*db, fmt::format("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {}) "
                        "INSERT INTO projects (name) SELECT 'Project ' || i FROM k",
                        kProjects));
  exec(*db, "BEGIN");
  exec(*db, fmt::format(
                "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {0}) "
                "INSERT INTO mileage_entries (entry_date, starting_location, ending_location, "
                "distance, purpose, vehicle_id, is_billable, customer_id, project_id, "
                "rate_per_mile, total_amount, status) SELECT date('2024-01-01', '+' || (i * 1096 / "
                "{0}) || ' days'), 'Office', 'Site ' || (i % 97), 5 + (i % 40), 'Visit', "
                "1 + (i % {1}), (i % 5 = 0), CASE WHEN i % 2 = 0 THEN 1 + (i % {2}) END, "
                "CASE WHEN i % 3 = 0 THEN 1 + (i % {3}) END, 0.7, round((5 + (i % 40)) * 0.7, 2), "
                "CASE i % 3 WHEN 0 THEN 'pending' WHEN 1 THEN 'approved' ELSE 'reimbursed' END FROM k",
                trips, kVehicles, kCustomers, kProjects));
  exec(*db, "COMMIT");
  exec(*db, "ANALYZE");
  return db;
}

db::Database& log_of(int trips) {
  static std::map<int, std::unique_ptr<db::Database>> logs;
  auto& db = logs[trips];
  if (!db) db = make_log(trips);
  return *db;
}

// The list's filters, one at a time, each narrowing to a part of the log that holds at least 100
// trips at 20,000 (the customer's and the project's the smallest, about 100 and 130).
models::MileageEntryFilter filter_number(int which) {
  models::MileageEntryFilter f;
  switch (which) {
    case 1: f.vehicle_id = 7; break;
    case 2: f.customer_id = 43; break;
    case 3: f.project_id = 13; break;
    case 4: f.status = "approved"; break;
    case 5: f.is_billable = true; break;
    case 6: f.date_from = "2025-03-01"; f.date_to = "2025-05-31"; break;
    default: break;
  }
  return f;
}
constexpr const char* kFilterNames[] = {"none", "vehicle", "customer", "project",
                                        "status", "billable", "dates"};

void BM_TripPage(benchmark::State& state) {
  auto& db = log_of(static_cast<int>(state.range(0)));
  auto f = filter_number(static_cast<int>(state.range(1)));
  f.page = 1;
  f.per_page = 100;
  for (auto _ : state) {
    auto rows = ms::query_mileage_entries(db, f);
    require(rows.has_value() && rows->size() == 100, "a page of 100 trips");
    benchmark::DoNotOptimize(rows->data());
  }
  state.SetLabel(kFilterNames[state.range(1)]);
}
BENCHMARK(BM_TripPage)
    ->ArgsProduct({{20'000, 200'000}, {0, 1, 2, 3, 4, 5, 6}})
    ->Unit(benchmark::kMicrosecond);

void BM_Summary(benchmark::State& state) {
  auto& db = log_of(static_cast<int>(state.range(0)));
  // The log screen's filter: a quarter of one year, as the totals are read most.
  models::MileageEntryFilter f;
  f.date_from = "2025-04-01";
  f.date_to = "2025-06-30";
  const auto which = state.range(1);
  for (auto _ : state) {
    std::size_t n = 0;
    if (which == 0) {
      auto s = ms::query_mileage_summary(db, f);
      require(s.has_value() && s->total_entries > 0, "summary");
      n = static_cast<std::size_t>(s->total_entries);
    } else {
      auto g = which == 1   ? ms::query_mileage_summary_by_customer(db, f)
               : which == 2 ? ms::query_mileage_summary_by_project(db, f)
                            : ms::query_mileage_summary_by_vehicle(db, f);
      require(g.has_value() && !g->empty(), "grouped summary");
      n = g->size();
    }
    benchmark::DoNotOptimize(n);
  }
  constexpr const char* kNames[] = {"totals", "by customer", "by project", "by vehicle"};
  state.SetLabel(kNames[which]);
}
BENCHMARK(BM_Summary)->ArgsProduct({{20'000, 200'000}, {0, 1, 2, 3}})->Unit(benchmark::kMicrosecond);

// The floor for the totals: the same quarter's trips summed, the same six figures, by one bare
// statement (no filter clause built, no record read back). A quarter holds ten times the trips in
// the larger log, so the floor grows with it too: no index can sum rows it does not visit.
void BM_SummaryFloor(benchmark::State& state) {
  auto& db = log_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto c = db.lock();
    auto st = c.prepare(
        "SELECT COUNT(*), COALESCE(SUM(distance), 0), COALESCE(SUM(total_amount), 0), "
        "SUM(status = 'pending'), SUM(status = 'approved'), SUM(status = 'reimbursed') "
        "FROM mileage_entries WHERE entry_date >= ?1 AND entry_date <= ?2");
    require(st.has_value(), "floor statement");
    st->bind_all("2025-04-01", "2025-06-30");
    auto row = st->step();
    require(row.has_value() && *row, "floor row");
    benchmark::DoNotOptimize(st->get_int64(0));
  }
}
BENCHMARK(BM_SummaryFloor)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMicrosecond);

// --- paying 1,000 trips back ------------------------------------------------------------------

struct PayBooks {
  std::unique_ptr<db::Database> db;
  std::int64_t bank = 0;
  std::int64_t bank_ledger = 0;
  std::int64_t expense = 0;
};

PayBooks& pay_books() {
  static PayBooks b = [] {
    PayBooks out{bench::open_company("mileage_pay.db")};
    auto& db = *out.db;
    exec(db, "INSERT INTO bank_accounts (name, ledger_account_id) SELECT 'Operating', id FROM "
             "accounts WHERE account_number = '1010'");
    auto c = db.lock();
    out.bank = *db::query_int64(c, "SELECT MAX(id) FROM bank_accounts").value();
    out.bank_ledger = *db::query_int64(c, "SELECT id FROM accounts WHERE account_number = '1010'").value();
    auto expense = account_service::find_system_account_id(db, "6900");
    require(expense.has_value(), "6900");
    out.expense = *expense;
    return out;
  }();
  return b;
}

// 1,000 approved trips; answers their ids.
std::vector<std::int64_t> approved_trips(db::Database& db) {
  auto c = db.lock();
  const auto first = db::query_int64(c, "SELECT COALESCE(MAX(id), 0) + 1 FROM mileage_entries");
  require(first.has_value() && first->has_value(), "next id");
  exec(db, fmt::format("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {}) "
                       "INSERT INTO mileage_entries (entry_date, starting_location, ending_location, "
                       "distance, purpose, rate_per_mile, total_amount, status) SELECT "
                       "'2026-03-10', 'Office', 'Site ' || i, 12, 'Visit', 0.7, 8.4, 'approved' FROM k",
                       kPaidTrips));
  std::vector<std::int64_t> ids;
  for (int i = 0; i < kPaidTrips; ++i) ids.push_back(**first + i);
  return ids;
}

void BM_PayThousandTrips(benchmark::State& state) {
  auto& b = pay_books();
  for (auto _ : state) {
    state.PauseTiming();
    models::ReimburseMileageRequest req{approved_trips(*b.db), "2026-03-31", b.bank, "Check 1"};
    state.ResumeTiming();
    auto paid = ms::post_mileage_reimbursement(*b.db, req);
    require(paid.has_value() && paid->entries == kPaidTrips, "payment");
  }
  state.SetItemsProcessed(state.iterations() * kPaidTrips);
}
BENCHMARK(BM_PayThousandTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

// The payment's entry, built by hand.
models::JournalEntry same_entry(const PayBooks& b) {
  models::JournalEntry e;
  e.entry_date = "2026-03-31";
  e.description = "Mileage reimbursement (1000 trips) \u2014 Check 1";
  e.source_type = "mileage_reimbursement";
  e.source_id = 1;
  e.is_posted = true;
  for (int i = 0; i < kPaidTrips; ++i) {
    models::JournalEntryLine l;
    l.account_id = b.expense;
    l.description = fmt::format("Mileage 2026-03-10 \u2014 Office to Site {}, 12.0 mi (Visit)", i);
    l.debit_amount = 8.4;
    l.line_order = i + 1;
    e.lines.push_back(std::move(l));
  }
  models::JournalEntryLine bank;
  bank.account_id = b.bank_ledger;
  bank.description = *e.description;
  bank.credit_amount = 8400;
  bank.line_order = kPaidTrips + 1;
  e.lines.push_back(std::move(bank));
  return e;
}

// The same entry posted straight through the ledger: the floor a trip's posting is held to.
void BM_PostSameEntryDirectly(benchmark::State& state) {
  auto& b = pay_books();
  for (auto _ : state) {
    state.PauseTiming();
    auto e = same_entry(b);
    state.ResumeTiming();
    auto posted = ledger_service::post(*b.db, std::move(e),
                                       {.system_number = true, .number_prefix = "MI-"});
    require(posted.has_value(), "direct posting");
  }
  state.SetItemsProcessed(state.iterations() * kPaidTrips);
}
BENCHMARK(BM_PostSameEntryDirectly)->Unit(benchmark::kMillisecond)->UseRealTime();

// What no payment can skip: the same entry posted and the 1,000 trips marked paid by one bare
// statement, in one transaction. The trips' rows and their index entries are pages of their own
// to write, which the entry alone does not touch.
void BM_PostSameEntryAndMarkTrips(benchmark::State& state) {
  auto& b = pay_books();
  for (auto _ : state) {
    state.PauseTiming();
    const auto ids = approved_trips(*b.db);
    auto e = same_entry(b);
    std::string list = "[";
    for (const auto id : ids) list += (list.size() > 1 ? "," : "") + std::to_string(id);
    list += "]";
    state.ResumeTiming();
    auto c = b.db->lock();
    auto tx = db::Transaction::begin(c, "BEGIN");
    require(tx.has_value(), "begin");
    auto posted = ledger_service::post(*b.db, std::move(e),
                                       {.system_number = true, .number_prefix = "MI-"});
    require(posted.has_value(), "direct posting");
    auto st = c.prepare(
        "UPDATE mileage_entries SET status = 'reimbursed', reimbursement_entry_id = ?1, "
        "reimbursed_on = '2026-03-31' WHERE id IN (SELECT value FROM json_each(?2))");
    require(st.has_value(), "mark statement");
    st->bind_all(*posted, list);
    require(st->run().has_value(), "mark");
    require(tx->commit().has_value(), "commit");
  }
  state.SetItemsProcessed(state.iterations() * kPaidTrips);
}
BENCHMARK(BM_PostSameEntryAndMarkTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
