// The customer list on a large generated company: 20,000 customers (companies and people, a
// tenth inactive) with 60,000 invoices in every status. The list with balances, whole and one
// page (the first and one deep in the list), and searches by name and e-mail.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "models/sales/customer.h"
#include "services/sales/customer_service.h"

using namespace velquorn;

namespace {

constexpr int kCustomers = 20'000;
// Three invoices to a customer on average. Each draws its customer at random, so some customers
// have more and some may have none.
constexpr int kInvoices = 60'000;

using bench::require;

constexpr const char* kWords[] = {"Acme",   "Harbor", "Summit", "Pioneer", "Maple",  "Granite",
                                  "Cedar",  "Atlas",  "Beacon", "Orchard", "Copper", "Willow",
                                  "Falcon", "Meadow", "Quarry", "Lantern"};
constexpr const char* kFirst[] = {"Ann", "Bob", "Carla", "Dev", "Erin", "Farid", "Gwen", "Hugo"};
constexpr const char* kLast[] = {"Smith", "Jones", "Garcia", "Okafor", "Nguyen", "Larsen",
                                 "Patel", "Rossi", "Kowalski", "Smithers"};
constexpr const char* kStatuses[] = {"draft", "sent", "viewed", "partial", "overdue", "paid", "void"};

// The generated company, built once: customers through the shared store function, invoices as
// bare rows (the list reads only their customer, status and balance).
bench::SharedCompany shared_company([] {
  auto db = bench::open_company("customers.db");
  // A fixed seed, so repeated runs draw the same names, statuses and amounts and their timings can
  // be compared.
  std::mt19937_64 rng(bench::kSeed);
  auto c = db->lock();
  // One transaction around all 80,000 rows: outside one, SQLite commits each insert by itself, and
  // the build would spend most of its time on that.
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  for (int i = 0; i < kCustomers; ++i) {
    models::Customer customer;
    customer.customer_number = fmt::format("C-{:05}", i);
    // Numbers divisible by 3 become people with no company name, 6,667 of the 20,000. The rest are
    // companies with no first or last name, so the list has to deal with both kinds.
    if (i % 3 == 0) {
      customer.first_name = kFirst[rng() % std::size(kFirst)];
      customer.last_name = kLast[rng() % std::size(kLast)];
    } else {
      customer.company_name = fmt::format("{} {} {}", kWords[rng() % std::size(kWords)],
                                          kWords[rng() % std::size(kWords)], i);
    }
    // The remainder by 97 spreads the customers over 97 domains. Domain 42 goes to customers 42,
    // 139, 236 and so on, 206 in all, of whom 185 are active: more than the one page of 50 that
    // the e-mail search asks for.
    customer.email = fmt::format("billing{}@example{}.test", i, i % 97);
    customer.phone = fmt::format("555-{:04}", i % 10'000);
    customer.payment_terms = 30;
    // Numbers ending in 0 are inactive, which leaves 18,000 active customers.
    customer.is_active = i % 10 != 0;
    require(customer_service::insert_customer(*db, customer).has_value(), "insert customer");
  }
  for (int i = 0; i < kInvoices; ++i) {
    const char* status = kStatuses[rng() % std::size(kStatuses)];
    // Drawn in whole cents and then divided, so totals run from 1.00 to 5,000.99.
    const double total = static_cast<double>(100 + rng() % 500'000) / 100.0;
    // Only a paid invoice has nothing left to pay. Drafts, void and partly paid invoices keep
    // their whole total as balance, so a list that adds up balances has to choose by status as
    // well.
    const double balance = std::string_view(status) == "paid" ? 0.0 : total;
    // Counts on the customers above having received ids 1 to 20,000, so they must be inserted
    // first and into an empty table.
    const auto customer_id = static_cast<std::int64_t>(1 + rng() % kCustomers);
    // Taken from the statement cache each time: a statement is reset when it goes back.
    auto st = c.prepare(
        "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, "
        "total, balance_due) VALUES (?1, ?2, '2024-05-01', '2024-05-31', ?3, ?4, ?5)");
    require(st.has_value(), "prepare invoice");
    auto r = st->bind_all(fmt::format("INV-{:06}", i), customer_id, status, total, balance).run();
    // The check below is given only fixed words, so the database's own message is printed before
    // it.
    if (!r) std::fprintf(stderr, "%s\n", r.error().message.c_str());
    require(r.has_value(), "insert invoice");
  }
  require(tx->commit().has_value(), "commit");
  return db;
});

db::Database& company() { return shared_company.get(); }

// The company is fetched before the loop, so building it is never part of the timing. The runs
// only read, which lets them share one company, and the row count reported is that of the last
// pass.
void run_list(benchmark::State& state, const customer_service::CustomerFilter& filter) {
  auto& db = company();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = customer_service::query_customers(db, filter);
    require(list.has_value(), "list failed");
    rows = list->size();
    benchmark::DoNotOptimize(list->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_CustomerListWhole(benchmark::State& state) { run_list(state, {}); }

void BM_CustomerListActiveWhole(benchmark::State& state) {
  run_list(state, {.search = std::nullopt, .is_active = true, .page = std::nullopt,
                   .per_page = std::nullopt});
}

void BM_CustomerListFirstPage(benchmark::State& state) {
  run_list(state, {.search = std::nullopt, .is_active = true, .page = 1, .per_page = 50});
}

// With 50 to a page, page 300 starts after 14,950 customers. The 18,000 active ones fill 360
// pages, so this page is still a full one.
void BM_CustomerListDeepPage(benchmark::State& state) {
  run_list(state, {.search = std::nullopt, .is_active = true, .page = 300, .per_page = 50});
}

// Two of the ten last names, Smith and Smithers, begin with these letters, and only people have
// last names, so about 1,300 customers carry one. The search is in small letters while the names
// start with a capital.
void BM_CustomerSearchName(benchmark::State& state) {
  run_list(state, {.search = "smith", .is_active = std::nullopt, .page = std::nullopt,
                   .per_page = std::nullopt});
}

void BM_CustomerSearchEmailFirstPage(benchmark::State& state) {
  run_list(state, {.search = "example42.", .is_active = true, .page = 1, .per_page = 50});
}

}  // namespace

BENCHMARK(BM_CustomerListWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerListActiveWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerListFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerListDeepPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerSearchName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerSearchEmailFirstPage)->Unit(benchmark::kMillisecond);
