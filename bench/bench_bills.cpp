// Bills on a large generated company: 100,000 bills over 5,000 vendors, written through
// create_bill (two lines each, posted; some paid in part). Measured: creating a bill (its own
// durable commit, posting included); the bill list narrowed by status and by vendor; the vendor
// list with open balances, whole and searched as the product form's picker searches it; the
// bills still to pay with their discount offers; and Pay Bills over 300 bills of 50 vendors.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "models/purchases/bill.h"
#include "models/purchases/vendor.h"
#include "services/ledger/account_service.h"
#include "services/purchases/bill_service.h"
#include "services/purchases/vendor_payment_service.h"
#include "services/purchases/vendor_service.h"

using namespace velquorn;

namespace {

// Vendor ids are drawn as 1 + rng() % kVendors, so the set-up relies on a fresh company numbering
// its vendors 1 to 5,000. With 100,000 bills that gives a vendor about 20 bills.
constexpr int kVendors = 5'000;
constexpr int kBills = 100'000;

using bench::require;

struct Accounts {
  std::int64_t supplies = 0;
  std::int64_t rent = 0;
};

// The ids are looked up by account number, so the bills don't depend on the order in which the
// chart was written. The lambda shares one locked connection for both lookups, and require tells a
// query that failed or found no row from a usable id before column 0 is read.
Accounts expense_accounts(db::Database& db) {
  auto c = db.lock();
  auto id = [&](const char* number) {
    auto st = c.prepare("SELECT id FROM accounts WHERE account_number = ?1");
    require(st.has_value(), "prepare");
    st->bind_all(number);
    auto more = st->step();
    require(more && *more, "account");
    return *st->get_int64(0);
  };
  return {id("6400"), id("6200")};
}

// The caller draws the vendor from the same generator before the body runs; day, month and the
// lines' figures follow in statement order. Moving or adding a draw changes every later bill made
// from that seed.
models::Bill make_bill(std::mt19937_64& rng, const Accounts& a, int i, std::int64_t vendor) {
  models::Bill b;
  b.bill_number = fmt::format("BILL-{:06}", i);
  b.vendor_id = vendor;
  b.currency_code = "";
  // Days stop at 28 so that the same day exists in every month, February included, when the due
  // date moves on by one.
  const int day = 1 + static_cast<int>(rng() % 28);
  const int month = 1 + static_cast<int>(rng() % 12);
  b.bill_date = fmt::format("2024-{:02}-{:02}", month, day);
  // A bill of 2024-03-15 is due 2024-04-15. December is held at 12 to stay within the year, so a
  // December bill is due on its own date.
  b.due_date = fmt::format("2024-{:02}-{:02}", month == 12 ? 12 : month + 1, day);
  for (int k = 0; k < 2; ++k) {
    models::BillLineItem l;
    l.account_id = k == 0 ? a.supplies : a.rent;
    l.description = fmt::format("Item {} of {}", k + 1, i);
    l.quantity = static_cast<double>(1 + rng() % 5);
    // Prices run from 1.00 to 500.99 in whole cents. The product is rounded to cents again below
    // because a double may carry a binary remainder: 3 at 19.99 is stored as 59.97.
    l.unit_price = static_cast<double>(100 + rng() % 50'000) / 100.0;
    l.line_total = std::round(l.quantity * l.unit_price * 100.0) / 100.0;
    l.line_order = k;
    b.line_items.push_back(std::move(l));
  }
  return b;
}

bench::SharedCompany shared_company([] {
  auto db = bench::open_company("bills.db");
  std::mt19937_64 rng(bench::kSeed);
  const auto accounts = expense_accounts(*db);
  // The lock and the transaction span the whole set-up, services included, so 5,000 vendors and
  // 100,000 bills wait for the single commit at the end. The measured create_bill calls run
  // without this outer transaction.
  auto c = db->lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  for (int i = 0; i < kVendors; ++i) {
    models::Vendor v;
    v.company_name = fmt::format("Vendor {:04} {}", i, i % 7 == 0 ? "Paper" : "Supply");
    v.contact_name = fmt::format("Contact {}", i);
    v.email = fmt::format("ap{}@vendor{}.example", i, i);
    v.payment_terms = 30;
    // One vendor in five, 1,000 in all, offers 2 percent within 10 days, which gives the
    // bills-to-pay query both vendors with an offer and vendors without.
    if (i % 5 == 0) {
      v.discount_percent = 2;
      v.discount_days = 10;
    }
    require(vendor_service::create_vendor(*db, v).has_value(), "insert vendor");
  }
  for (int i = 0; i < kBills; ++i) {
    auto made = bill_service::create_bill(*db, make_bill(rng, accounts, i, 1 + static_cast<std::int64_t>(rng() % kVendors)));
    if (!made) std::fprintf(stderr, "%s\n", made.error().message.c_str());
    require(made.has_value(), "record bill");
    // Every fourth bill is paid in part, every ninth in full.
    if (i % 4 == 0 || i % 9 == 0) {
      // The bill is read back because the amount to pay comes from the balance the service worked
      // out, not from the draft.
      auto bill = bill_service::load_bill(*db, *made);
      require(bill.has_value(), "load bill");
      models::BillPayment p;
      p.bill_id = *made;
      p.payment_date = bill->due_date;
      // The test for nine comes first, so multiples of 36 are paid in full: 11,112 bills in full
      // and 22,222 by half. Half is rounded to cents: 101.25 * 50 = 5062.5, rounds to 5063, pays
      // 50.63.
      p.amount = i % 9 == 0 ? bill->balance_due : std::round(bill->balance_due * 50.0) / 100.0;
      require(vendor_payment_service::record_payment_on_bill(*db, p).has_value(), "pay bill");
    }
  }
  require(tx->commit().has_value(), "commit");
  return db;
});

db::Database& company() { return shared_company.get(); }

// create_bill as the page runs it: checks, lines, posting, stock and the audit row, each bill in
// its own transaction.
void BM_CreateBill(benchmark::State& state) {
  auto& db = company();
  const auto accounts = expense_accounts(db);
  // A seed of its own keeps these bills from repeating the set-up's draws. Numbers go on from
  // BILL-100001, since the set-up ended at BILL-099999.
  std::mt19937_64 rng(bench::kSeed + 1);
  int i = kBills;
  for (auto _ : state) {
    ++i;
    auto made = bill_service::create_bill(db, make_bill(rng, accounts, i, 1 + static_cast<std::int64_t>(rng() % kVendors)));
    require(made.has_value(), "create bill");
  }
  bench::report_count(state, "bills", static_cast<double>(state.iterations()));
}

// The row count is that of the last pass and is reported beside the time, so a filter that matches
// nothing shows up as 0 rows instead of passing for a fast query.
void run_bill_list(benchmark::State& state, models::BillFilter filter) {
  auto& db = company();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = bill_service::query_bills(db, filter);
    require(list.has_value(), "bill list");
    rows = list->size();
    benchmark::DoNotOptimize(list->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_BillListByStatus(benchmark::State& state) {
  models::BillFilter f;
  // The set-up leaves 22,222 bills paid by half, so this is the wide filter; the vendor filter
  // below is the narrow one.
  f.status = "partial";
  run_bill_list(state, f);
}

void BM_BillListByVendor(benchmark::State& state) {
  models::BillFilter f;
  f.vendor_id = 4242;
  run_bill_list(state, f);
}

void run_vendor_list(benchmark::State& state, models::VendorFilter filter) {
  auto& db = company();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = vendor_service::query_vendors(db, filter);
    require(list.has_value(), "vendor list");
    rows = list->size();
    benchmark::DoNotOptimize(list->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_VendorListWithBalances(benchmark::State& state) { run_vendor_list(state, {}); }

// As the product form's vendor picker asks: a few letters, active vendors only.
void BM_VendorSearchAsPickerDoes(benchmark::State& state) {
  models::VendorFilter f;
  // Of the generated names only "Vendor 0042 Paper" holds these four digits, because the names pad
  // the number to four places.
  f.search = "0042";
  f.is_active = true;
  run_vendor_list(state, f);
}

// The set-up leaves 88,888 bills with a balance: 66,666 untouched and 22,222 paid by half. Bills
// made by BM_CreateBill in the same process add to them.
void BM_BillsToPay(benchmark::State& state) {
  auto& db = company();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = vendor_payment_service::list_bills_to_pay(db, std::nullopt);
    require(list.has_value(), "bills to pay");
    rows = list->size();
    benchmark::DoNotOptimize(list->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// One Pay Bills request over 300 new bills of 50 vendors (six each), by check from a bank-less
// checking account: 50 vendor payments, 50 entries, 300 bill payment rows, in one transaction.
void BM_PayBills300Of50Vendors(benchmark::State& state) {
  auto& db = company();
  const auto accounts = expense_accounts(db);
  std::mt19937_64 rng(bench::kSeed + 4);
  // Numbering starts a million above the set-up's bills, well clear of those BM_CreateBill adds.
  int next = kBills + 1'000'000;
  std::int64_t first_check = 10'000;
  for (auto _ : state) {
    state.PauseTiming();
    models::PayBills request;
    request.payment_date = "2024-12-31";
    request.payment_method = "check";
    request.first_check_number = std::to_string(first_check);
    // Each request pays 50 vendors with a check apiece, so the next one starts 50 higher: 10000,
    // 10050, 10100.
    first_check += 50;
    for (int v = 0; v < 50; ++v) {
      for (int k = 0; k < 6; ++k) {
        // The step of 97 spreads the 50 vendors over the table, from id 1 to 4754, which must stay
        // within kVendors. Making and loading the bills is kept outside the measured time.
        auto made = bill_service::create_bill(db, make_bill(rng, accounts, ++next, 1 + v * 97));
        require(made.has_value(), "bill to pay");
        auto bill = bill_service::load_bill(db, *made);
        require(bill.has_value(), "load bill to pay");
        request.bills.push_back({*made, bill->balance_due, 0});
      }
    }
    state.ResumeTiming();
    auto paid = vendor_payment_service::process_pay_bills(db, request);
    if (!paid) std::fprintf(stderr, "%s\n", paid.error().message.c_str());
    // Six bills of one vendor must end up in one payment; a size of 300 would mean they were paid
    // one by one.
    require(paid.has_value() && paid->size() == 50, "pay bills");
  }
  bench::report_count(state, "bills paid", 300.0 * static_cast<double>(state.iterations()));
}

// A bill of many lines on a company of its own, so that the time is the lines': created, then
// saved again with every line's price changed, as invoices are measured. Both should grow with
// the lines, not faster.
models::Bill bill_of_many_lines(std::int64_t vendor, std::int64_t account, int lines, double price) {
  models::Bill b;
  b.vendor_id = vendor;
  b.currency_code = "";
  b.bill_date = "2024-06-01";
  b.due_date = "2024-07-01";
  for (int k = 0; k < lines; ++k) {
    models::BillLineItem l;
    l.account_id = account;
    l.description = fmt::format("Line {}", k + 1);
    l.quantity = 1 + k % 3;
    l.unit_price = price + k % 7;
    l.line_total = l.quantity * l.unit_price;
    l.line_order = k;
    b.line_items.push_back(std::move(l));
  }
  return b;
}

void BM_LargeBillCreateAndSave(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  // The line count is part of the file name, so each size gets its own company and a larger run
  // doesn't work on the bills of a smaller one.
  auto db = bench::open_company(fmt::format("large_bill_{}.db", lines).c_str());
  models::Vendor vendor;
  vendor.company_name = "Large order vendor";
  auto vendor_id = vendor_service::create_vendor(*db, vendor);
  require(vendor_id.has_value(), "vendor");
  const auto account = expense_accounts(*db).supplies;
  double create_ms = 0;
  double save_ms = 0;
  int made_bills = 0;
  for (auto _ : state) {
    // The clock is read by hand because one iteration holds two operations to be told apart. Both
    // spans include building the bill in memory, and the benchmark's own time is their sum.
    const auto t0 = std::chrono::steady_clock::now();
    auto draft = bill_of_many_lines(*vendor_id, account, lines, 10);
    draft.bill_number = fmt::format("LARGE-{}", ++made_bills);
    auto made = bill_service::create_bill(*db, draft);
    if (!made) std::fprintf(stderr, "%s\n", made.error().message.c_str());
    require(made.has_value(), "create");
    const auto t1 = std::chrono::steady_clock::now();
    auto changed = bill_of_many_lines(*vendor_id, account, lines, 11);
    // The id and number of the bill just made turn the second draft into a save of that bill;
    // draft is therefore passed to create_bill without being moved from.
    changed.id = *made;
    changed.bill_number = draft.bill_number;
    auto saved = bill_service::update_bill(*db, std::move(changed));
    if (!saved) std::fprintf(stderr, "%s\n", saved.error().message.c_str());
    require(saved.has_value(), "save");
    const auto t2 = std::chrono::steady_clock::now();
    create_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
    save_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["create_ms"] = create_ms / n;
  state.counters["save_ms"] = save_ms / n;
}

}  // namespace

// Benchmarks run in the order registered, and those on the shared company see what earlier ones
// wrote: the lists below read 500 bills more than the set-up made. Pay Bills stands last so that
// its 900 extra bills don't weigh on them.
BENCHMARK(BM_CreateBill)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_BillListByStatus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillListByVendor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VendorListWithBalances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VendorSearchAsPickerDoes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillsToPay)->Unit(benchmark::kMillisecond);
// The sizes stand at 1 : 10 : 40, so create_ms and save_ms that grow with the lines should rise by
// about the same factors.
BENCHMARK(BM_LargeBillCreateAndSave)->Arg(500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PayBills300Of50Vendors)->Unit(benchmark::kMillisecond)->Iterations(3);
