// Invoices on a large generated company: 100,000 invoices over 20,000 customers, written through
// create_invoice (two lines each; most of them posted, some paid in part). Measured: creating an
// invoice (its own durable commit, posting included) next to bare SQLite writing the same rows
// in one transaction each; a list page by status and by customer, with the overdue marking that
// every list call runs first; and reading one invoice with its lines.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "models/sales/invoice.h"
#include "services/ledger/account_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/invoice_service.h"

using namespace velquorn;

namespace {

constexpr int kInvoices = bench::kInvoiceCount;

using bench::require;

bench::SharedCompany shared_company([] { return bench::load_invoice_books("invoices.db"); });

db::Database& company() { return shared_company.get(); }

// create_invoice as the page runs it: checks, numbering, lines, posting, the collected-tax rows
// and the audit row, each invoice in its own transaction.
void BM_CreateInvoice(benchmark::State& state) {
  auto& db = company();
  std::mt19937_64 rng(bench::kSeed + 1);
  int i = kInvoices;
  for (auto _ : state) {
    auto inv = bench::generated_invoice(rng, ++i);
    inv.status = models::InvoiceStatus::Sent;
    auto made = invoice_service::create_invoice(db, std::move(inv));
    require(made.has_value(), "create invoice");
  }
  bench::report_count(state, "invoices", static_cast<double>(state.iterations()));
}

// The floor under that: the same rows written by bare statements in one transaction per
// invoice (invoice, two lines, the entry with three lines and the three balance moves).
void BM_BareSqliteInvoiceRows(benchmark::State& state) {
  auto& db = company();
  std::mt19937_64 rng(bench::kSeed + 2);
  const auto receivable = account_service::find_system_account_id(db, "1100");
  const auto sales = account_service::find_system_account_id(db, "4000");
  require(receivable && sales, "accounts");
  int i = 0;
  for (auto _ : state) {
    auto inv = bench::generated_invoice(rng, ++i);
    auto c = db.lock();
    auto tx = db::Transaction::begin(c, "BEGIN");
    require(tx.has_value(), "begin");
    double total = 0;
    for (const auto& l : inv.line_items) total += l.quantity * l.unit_price;
    auto head = c.prepare(
        "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, subtotal, "
        "total, balance_due) VALUES (?1, ?2, ?3, ?4, 'sent', ?5, ?5, ?5)");
    require(head && head->bind_all(fmt::format("BARE-{}", i), inv.customer_id, inv.invoice_date,
                                   inv.due_date, total).run(),
            "bare invoice");
    const auto id = c.last_insert_rowid();
    for (const auto& l : inv.line_items) {
      auto st = c.prepare(
          "INSERT INTO invoice_line_items (invoice_id, line_order, description, quantity, unit_price, "
          "line_total) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
      require(st && st->bind_all(id, l.line_order, l.description, l.quantity, l.unit_price,
                                 l.quantity * l.unit_price).run(),
              "bare line");
    }
    auto entry = c.prepare(
        "INSERT INTO journal_entries (entry_number, entry_date, description, source_type, source_id, "
        "is_posted) VALUES (?1, ?2, 'bare', 'invoice', ?3, 1)");
    require(entry && entry->bind_all(fmt::format("BARE-JE-{}", i), inv.invoice_date, id).run(), "bare entry");
    const auto entry_id = c.last_insert_rowid();
    const std::pair<std::int64_t, double> moves[] = {{*receivable, total},
                                                     {*sales, -inv.line_items[0].quantity * inv.line_items[0].unit_price},
                                                     {*sales, -inv.line_items[1].quantity * inv.line_items[1].unit_price}};
    for (const auto& [account, amount] : moves) {
      auto line = c.prepare(
          "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) "
          "VALUES (?1, ?2, ?3, ?4)");
      require(line && line->bind_all(entry_id, account, amount > 0 ? amount : 0.0, amount < 0 ? -amount : 0.0).run(),
              "bare entry line");
      auto balance = c.prepare("UPDATE accounts SET current_balance = current_balance + ?1 WHERE id = ?2");
      require(balance && balance->bind_all(amount, account).run(), "bare balance");
    }
    require(tx->commit().has_value(), "bare commit");
  }
  bench::report_count(state, "invoices", static_cast<double>(state.iterations()));
}

void run_list(benchmark::State& state, models::InvoiceFilter filter) {
  auto& db = company();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = invoice_service::query_invoices(db, filter);
    require(list.has_value(), "list failed");
    rows = list->size();
    benchmark::DoNotOptimize(list->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_InvoiceListFirstPageByStatus(benchmark::State& state) {
  models::InvoiceFilter f;
  f.status = "overdue";
  f.page = 1;
  f.per_page = 50;
  run_list(state, f);
}

void BM_InvoiceListDeepPageByStatus(benchmark::State& state) {
  models::InvoiceFilter f;
  f.status = "overdue";
  f.page = 200;
  f.per_page = 50;
  run_list(state, f);
}

void BM_InvoiceListByCustomer(benchmark::State& state) {
  models::InvoiceFilter f;
  f.customer_id = 4242;
  f.page = 1;
  f.per_page = 50;
  run_list(state, f);
}

void BM_InvoiceListSortedByNumber(benchmark::State& state) {
  models::InvoiceFilter f;
  f.sort_by = "number";
  f.sort_dir = "asc";
  f.page = 1;
  f.per_page = 50;
  run_list(state, f);
}

void BM_GetInvoice(benchmark::State& state) {
  auto& db = company();
  std::mt19937_64 rng(bench::kSeed + 3);
  for (auto _ : state) {
    auto inv = invoice_service::load_invoice(db, static_cast<std::int64_t>(1 + rng() % kInvoices));
    require(inv.has_value(), "load invoice");
    benchmark::DoNotOptimize(inv->line_items.data());
  }
}

// An invoice of many lines on a company of its own, so that the time is the lines': created,
// then saved again with every line's price changed. Saving costs about what creating costs (the
// old entry is reversed and a new one posted), and both grow with the lines, not faster.
models::Invoice many_lines(std::int64_t customer, int lines, double price) {
  models::Invoice inv;
  inv.customer_id = customer;
  inv.invoice_date = "2024-06-01";
  inv.due_date = "2024-07-01";
  inv.status = models::InvoiceStatus::Sent;
  for (int k = 0; k < lines; ++k) {
    models::InvoiceLineItem line;
    line.line_order = k;
    line.description = fmt::format("Line {}", k + 1);
    line.quantity = 1 + k % 3;
    line.unit_price = price + k % 7;
    inv.line_items.push_back(std::move(line));
  }
  return inv;
}

void BM_LargeInvoiceCreateAndSave(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  auto db = bench::open_company(fmt::format("large_invoice_{}.db", lines).c_str());
  models::Customer customer;
  customer.company_name = "Large order customer";
  auto customer_id = customer_service::insert_customer(*db, customer);
  require(customer_id.has_value(), "customer");
  double create_ms = 0;
  double save_ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto made = invoice_service::create_invoice(*db, many_lines(*customer_id, lines, 10));
    require(made.has_value() && made->id.has_value(), "create");
    const auto t1 = std::chrono::steady_clock::now();
    auto changed = many_lines(*customer_id, lines, 11);
    changed.id = made->id;
    changed.invoice_number = made->invoice_number;
    auto saved = invoice_service::update_invoice(*db, std::move(changed));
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

BENCHMARK(BM_LargeInvoiceCreateAndSave)->Arg(500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GetInvoice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InvoiceListFirstPageByStatus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvoiceListDeepPageByStatus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvoiceListByCustomer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvoiceListSortedByNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateInvoice)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_BareSqliteInvoiceRows)->Unit(benchmark::kMicrosecond)->Iterations(500);
