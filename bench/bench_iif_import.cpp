// Importing a large IIF file: 20,000 transactions (invoices, bills and checks of two split lines)
// naming 2,000 customers, 2,000 vendors and 2,000 items, with 1,000 accounts the file defines and
// the chart lacks. Measured: parsing the file and twice the file (the parser is one pass, so the
// second should take about twice the first), the preview on a company that has none of the
// names, the import itself, the same documents written straight through the services with names
// made beforehand (each document in a transaction of its own, as the import writes them), and a
// second import of the same file, where every transaction is already imported.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "models/catalog/product.h"
#include "models/ledger/account.h"
#include "models/purchases/bill.h"
#include "models/purchases/vendor.h"
#include "models/sales/customer.h"
#include "models/sales/invoice.h"
#include "services/catalog/product_service.h"
#include "services/imports/iif_import_service.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/purchases/bill_service.h"
#include "services/purchases/vendor_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/invoice_service.h"

using namespace velquorn;
using bench::require;

namespace {

// The import benchmarks check their results against this count as well as reporting it, so a run
// passes only if the file yields exactly this many transactions.
constexpr int kTransactions = 20'000;
constexpr int kNames = 2'000;
constexpr int kNewAccounts = 1'000;

// One generated transaction, held as indexes rather than ids or text. `name` points into the
// customers for an invoice and into the vendors for a bill or check; `item` is read only for
// invoices, `account` only for bills and checks. `date` stays in the file's month/day/year form,
// so the direct benchmark has to parse it too.
struct Doc {
  int kind;  // 0 invoice, 1 bill, 2 check
  int name;
  int item;
  int account;
  int cents;
  std::string date;
};

// The generator starts from the same seed on each call, so the file's text and the direct
// benchmark work from the same list without sharing it.
std::vector<Doc> documents() {
  std::mt19937_64 rng(bench::kSeed);
  std::vector<Doc> out;
  out.reserve(kTransactions);
  // Amounts run from 100 to 100,099 cents, that is 1.00 to 1,000.99, so none is zero. Days stop at
  // 28, which makes the date valid in every month.
  for (int i = 0; i < kTransactions; ++i)
    out.push_back({static_cast<int>(rng() % 3), static_cast<int>(rng() % kNames), static_cast<int>(rng() % kNames),
                   static_cast<int>(rng() % kNewAccounts), 100 + static_cast<int>(rng() % 100'000),
                   fmt::format("{}/{}/2024", 1 + rng() % 12, 1 + rng() % 28)});
  return out;
}

// Works on whole cents, so no rounding enters the file: 12305 becomes "123.05". It expects a
// non-negative amount; callers write the minus sign in front themselves.
std::string money(int cents) { return fmt::format("{}.{:02}", cents / 100, cents % 100); }

// Built once, on the first call, and returned by reference afterwards. Each benchmark therefore
// reads identical text, which the second import depends on to find its transactions again.
const std::string& iif_file() {
  static const std::string text = [] {
    std::string t;
    t += "!ACCNT\tNAME\tACCNTTYPE\tACCNUM\n";
    // The numbers 7000 to 7999 and the "Cost 0000" names are repeated by the direct benchmark's
    // set-up; change both together.
    for (int a = 0; a < kNewAccounts; ++a) t += fmt::format("ACCNT\tExpenses:Cost {:04}\tEXP\t{}\n", a, 7000 + a);
    t += "!CUST\tNAME\tEMAIL\n";
    for (int n = 0; n < kNames; ++n) t += fmt::format("CUST\tCustomer {:04}\tc{}@example.com\n", n, n);
    t += "!VEND\tNAME\tPHONE1\n";
    for (int n = 0; n < kNames; ++n) t += fmt::format("VEND\tVendor {:04}\t555-{:04}\n", n, n);
    t += "!INVITEM\tNAME\tINVITEMTYPE\tPRICE\n";
    for (int n = 0; n < kNames; ++n) t += fmt::format("INVITEM\tItem {:04}\tPART\t{}\n", n, 10 + n % 90);
    // The two row kinds have different columns: a split has no NAME but adds INVITEM and MEMO. The
    // rows written below must keep to this order, since a field is known only by its position.
    t += "!TRNS\tTRNSTYPE\tDATE\tACCNT\tNAME\tAMOUNT\tDOCNUM\n!SPL\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\tINVITEM\tMEMO\n!ENDTRNS\n";
    int i = 0;
    for (const auto& d : documents()) {
      const auto m = money(d.cents);
      // Counted before use and across all three kinds, so document numbers start at 1 and none
      // repeats, for example INV1, B2, CK3.
      ++i;
      if (d.kind == 0) {
        // The two rows of a transaction cancel out: 12345 cents gives 123.45 here and -123.45 on
        // the split. Bills and checks carry the signs the other way round.
        t += fmt::format("TRNS\tINVOICE\t{}\tAccounts Receivable\tCustomer {:04}:Job\t{}\tINV{}\n", d.date, d.name, m, i);
        t += fmt::format("SPL\tINVOICE\t{}\tSales Revenue\t-{}\tItem {:04}\tWork\nENDTRNS\n", d.date, m, d.item);
      } else if (d.kind == 1) {
        t += fmt::format("TRNS\tBILL\t{}\tAccounts Payable\tVendor {:04}\t-{}\tB{}\n", d.date, d.name, m, i);
        // The two tabs after the amount leave INVITEM empty, so that "Goods" falls under MEMO.
        t += fmt::format("SPL\tBILL\t{}\tExpenses:Cost {:04}\t{}\t\tGoods\nENDTRNS\n", d.date, d.account, m);
      } else {
        t += fmt::format("TRNS\tCHECK\t{}\tChecking Account\tVendor {:04}\t-{}\tCK{}\n", d.date, d.name, m, i);
        t += fmt::format("SPL\tCHECK\t{}\tExpenses:Cost {:04}\t{}\t\tPaid\nENDTRNS\n", d.date, d.account, m);
      }
    }
    return t;
  }();
  return text;
}

iif_import_service::IifImportOptions create_all() {
  iif_import_service::IifImportOptions o;
  o.create_missing_accounts = o.create_missing_customers = o.create_missing_vendors = o.create_missing_items = true;
  return o;
}

void BM_ParseFile(benchmark::State& state) {
  std::string text = iif_file();
  // The doubled text repeats the list sections and headers as well as the transactions, so the
  // whole input grows by two, and 40,000 transactions are expected in place of 20,000.
  if (state.range(0) == 2) text += text;
  std::size_t transactions = 0;
  for (auto _ : state) {
    auto parsed = iif_import_service::parse_iif_file(text);
    require(parsed.has_value(), "parse");
    transactions = parsed->transactions.size();
    benchmark::DoNotOptimize(parsed->transactions.data());
  }
  state.counters["transactions"] = static_cast<double>(transactions);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_Preview(benchmark::State& state) {
  auto db = bench::open_company("iif_preview.db");
  std::size_t ready = 0;
  for (auto _ : state) {
    auto p = iif_import_service::build_iif_preview(*db, iif_file(), create_all());
    require(p.has_value(), "preview");
    // Reset on each pass so the counter shows one preview's ready transactions, not a running sum.
    ready = 0;
    for (const auto& t : p->transactions) ready += t.status == "ready";
  }
  state.counters["ready"] = static_cast<double>(ready);
}

// Carries the filled company from BM_Import to BM_ReImport. Owning it here keeps it open after the
// first benchmark returns.
std::unique_ptr<db::Database> imported;

void BM_Import(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = bench::open_company("iif_import.db");
    state.ResumeTiming();
    auto r = iif_import_service::import_iif_file(*db, iif_file(), create_all());
    require(r.has_value() && r->imported == kTransactions && r->errors.empty(), "import");
    state.PauseTiming();
    // Moved out with the clock stopped; left in `db`, the company would be closed at the end of
    // the pass.
    imported = std::move(db);
    state.ResumeTiming();
  }
  // The count is for a single pass, which matches the one iteration registered below. More
  // iterations would need it multiplied.
  bench::report_count(state, "transactions", kTransactions);
}

// The same documents through the services, names made beforehand outside the measured time.
void BM_StraightThroughServices(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = bench::open_company("iif_direct.db");
    // Ids are stored in creation order, so position 7 of `customers` is "Customer 0007" and a
    // document's index finds the same party or account that the file names.
    std::vector<std::int64_t> customers, vendors, items, accounts;
    {
      auto c = db->lock();
      auto tx = db::Transaction::begin(c);
      require(tx.has_value(), "begin");
      for (int n = 0; n < kNames; ++n) {
        models::Customer cu;
        cu.company_name = fmt::format("Customer {:04}", n);
        customers.push_back(*customer_service::insert_customer(*db, cu));
        models::Vendor v;
        v.company_name = fmt::format("Vendor {:04}", n);
        vendors.push_back(*vendor_service::create_vendor(*db, v));
        models::Product p;
        p.sku = p.name = fmt::format("Item {:04}", n);
        p.track_inventory = false;
        items.push_back(*product_service::insert_product(*db, p));
      }
      for (int a = 0; a < kNewAccounts; ++a) {
        models::Account acc;
        acc.account_number = std::to_string(7000 + a);
        acc.name = fmt::format("Cost {:04}", a);
        acc.account_type_id = 15;
        accounts.push_back(*account_service::insert_account(*db, acc));
      }
      require(tx->commit().has_value(), "commit names");
    }
    auto checking = account_service::find_system_account_id(*db, "1010");
    require(checking.has_value(), "checking");
    // Generated before the clock resumes, so only parsing the dates and writing the documents is
    // timed.
    const auto docs = documents();
    state.ResumeTiming();
    int i = 0;
    for (const auto& d : docs) {
      ++i;
      auto c = db->lock();
      // `tx` is declared after `c` and so is destroyed before it, while the connection it works on
      // is still held.
      auto tx = db::Transaction::begin(c);
      require(tx.has_value(), "begin");
      auto date = iif_import_service::parse_iif_date(d.date);
      const double amount = d.cents / 100.0;
      if (d.kind == 0) {
        models::Invoice inv;
        inv.customer_id = customers[d.name];
        inv.invoice_number = fmt::format("INV{}", i);
        inv.invoice_date = *date;
        inv.due_date = *invoice_service::compute_due_date(*db, inv.customer_id, *date);
        inv.status = models::InvoiceStatus::Sent;
        models::InvoiceLineItem line;
        line.product_id = items[d.item];
        line.description = "Work";
        line.quantity = 1;
        line.unit_price = amount;
        inv.line_items.push_back(line);
        require(invoice_service::create_invoice(*db, std::move(inv)).has_value(), "invoice");
      } else if (d.kind == 1) {
        models::Bill bill;
        bill.bill_number = *bill_service::generate_bill_number(*db);
        bill.vendor_id = vendors[d.name];
        bill.bill_date = *date;
        bill.due_date = *date;
        // One line of quantity 1 and no tax makes all three totals equal the line's amount.
        bill.subtotal = bill.total = bill.balance_due = amount;
        models::BillLineItem line;
        line.account_id = accounts[d.account];
        line.description = "Goods";
        line.quantity = 1;
        line.unit_price = line.line_total = amount;
        bill.line_items.push_back(line);
        require(bill_service::create_bill(*db, std::move(bill)).has_value(), "bill");
      } else {
        models::JournalEntry e;
        e.entry_date = *date;
        e.description = "Check";
        e.source_type = "iif_import";
        e.is_posted = true;
        // Equal amounts on both sides keep the entry balanced: a check for 123.45 credits checking
        // and debits the cost account by 123.45.
        models::JournalEntryLine credit, debit;
        credit.account_id = *checking;
        credit.credit_amount = amount;
        credit.line_order = 1;
        debit.account_id = accounts[d.account];
        debit.debit_amount = amount;
        debit.line_order = 2;
        e.lines = {credit, debit};
        require(ledger_service::post(*db, std::move(e), {.fresh = true, .system_number = true}).has_value(), "entry");
      }
      require(tx->commit().has_value(), "commit");
    }
  }
  bench::report_count(state, "transactions", kTransactions);
}

void BM_ReImport(benchmark::State& state) {
  // Running this benchmark alone through a filter stops here, because only BM_Import fills
  // `imported`.
  require(imported != nullptr, "the import benchmark runs first");
  for (auto _ : state) {
    auto r = iif_import_service::import_iif_file(*imported, iif_file(), create_all());
    // Both counts are checked: nothing new may be written, and each of the 20,000 transactions
    // must be recognised as a repeat.
    require(r.has_value() && r->imported == 0 && r->already_imported == kTransactions, "re-import");
  }
  bench::report_count(state, "transactions", kTransactions);
}

}  // namespace

// Benchmarks run in the order they are registered, so BM_Import has to stay ahead of BM_ReImport.
// The argument is the number of copies of the file to parse.
BENCHMARK(BM_ParseFile)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preview)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StraightThroughServices)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReImport)->Unit(benchmark::kMillisecond)->Iterations(1);
