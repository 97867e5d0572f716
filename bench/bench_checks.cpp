// Check printing and 1099 amounts on a large generated company: a year of 200,000 bill payments
// (grouped into 50,000 Pay Bills payments, some voided, some by card) and 20,000 register checks
// over 2,000 vendors, written with bare statements. Measured: the year's 1099 amounts in "all"
// mode and in "selected" mode (every payment split over the accounts of the bill it paid), the
// subcontractor summary on top of them, and the checks PDF of 500 payments of four bills each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "db/database.h"
#include "services/documents/vendor_checks_pdf.h"
#include "services/purchases/vendor_1099_service.h"

using namespace velquorn;

namespace {

constexpr int kVendors = 2'000;
constexpr int kBills = 100'000;
constexpr int kPaymentsPerBill = 2;        // 200,000 bill payments
// Divided by kPaymentsPerBill this gives the bills one check pays, 4 / 2 = 2, which is also the
// step of the loader's bill loop. The loop body writes two bills and two instalments of each
// outright, so these constants and that body must change together.
constexpr int kBillPaymentsPerCheck = 4;   // 50,000 vendor payments
constexpr int kRegisterChecks = 20'000;
constexpr int kPrintedChecks = 500;

using bench::require;

void run(db::Connection& c, std::string_view sql) { require(c.exec(sql).has_value(), "statement"); }

// One insert (its statement from the connection's cache); a refusal stops the run with the
// database's reason.
template <class... A>
void insert(db::Connection& c, std::string_view sql, const char* what, const A&... args) {
  auto st = c.prepare(sql);
  require(st.has_value(), what);
  st->bind_all(args...);
  auto r = st->run();
  if (!r) std::fprintf(stderr, "%s: %s\n", what, r.error().message.c_str());
  require(r.has_value(), what);
}

// Reads the first column of the first row. Both a failed step and an empty result stop the run, so
// an account or bank account missing from the opened company is caught here.
std::int64_t scalar(db::Connection& c, std::string_view sql) {
  auto st = c.prepare(sql);
  require(st.has_value(), "prepare");
  auto more = st->step();
  require(more && *more, "row");
  return *st->get_int64(0);
}

// Builds the whole company under one lock and inside one transaction, which spares a commit for
// each of the several hundred thousand inserts. The data follows from the order of the draws on
// one generator, so adding or removing a draw changes every row drawn after it.
std::unique_ptr<db::Database> load_company() {
  auto db = bench::open_company("checks.db");
  std::mt19937_64 rng(bench::kSeed);
  auto c = db->lock();
  run(c, "BEGIN");
  run(c, "INSERT INTO accounts (account_number, name, account_type_id) VALUES ('1060', 'Operating', 1)");
  run(c, "INSERT INTO bank_accounts (name, account_type, ledger_account_id) "
         "SELECT 'Operating', 'checking', id FROM accounts WHERE account_number = '1060'");
  // An INSERT ... SELECT that finds no account adds no row and reports no error. The look-up of
  // the 'Card' id below is what stops the run if account 2100 is absent.
  run(c, "INSERT INTO bank_accounts (name, account_type, ledger_account_id) "
         "SELECT 'Card', 'credit_card', id FROM accounts WHERE account_number = '2100'");
  const std::int64_t bank = scalar(c, "SELECT id FROM bank_accounts WHERE name = 'Operating'");
  const std::int64_t card = scalar(c, "SELECT id FROM bank_accounts WHERE name = 'Card'");
  // The ledger account's id, not the bank account's: payments and the source_id of register
  // entries carry `bank`, while journal lines post to this one.
  const std::int64_t bank_ledger = scalar(c, "SELECT id FROM accounts WHERE account_number = '1060'");
  const std::int64_t supplies = scalar(c, "SELECT id FROM accounts WHERE account_number = '6400'");
  const std::int64_t rent = scalar(c, "SELECT id FROM accounts WHERE account_number = '6200'");

  const std::string_view vendor_sql = (
      "INSERT INTO vendors (vendor_number, company_name, address_line1, city, state, postal_code, is_1099_eligible, "
      "is_active, tax_id_type) VALUES (?1, ?2, ?3, 'Springfield', 'IL', '62701', ?4, 1, 'ein')");
  // The ids are not read back. Later draws pick a vendor_id from 1 to kVendors, so the table must
  // be empty here and number its rows from 1. Every tenth vendor is not eligible for a 1099, which
  // leaves 1,800 that are.
  for (int v = 1; v <= kVendors; ++v) {
    insert(c, vendor_sql, "vendor", fmt::format("V-{:05}", v), fmt::format("Vendor {:05}", v), fmt::format("{} Main St", v),
                     v % 10 == 0 ? 0 : 1);
  }

  // One parameter fills subtotal, total and amount_paid, and the balance is 0, so a bill goes in
  // already settled, before its payments exist.
  const std::string_view bill_sql = (
      "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, subtotal, total, amount_paid, "
      "balance_due, reference_number) VALUES (?1, ?2, ?3, ?3, 'paid', ?4, ?4, ?4, 0, ?5)");
  const std::string_view item_sql = (
      "INSERT INTO bill_line_items (bill_id, account_id, description, quantity, unit_price, line_total, line_order) "
      "VALUES (?1, ?2, 'work', 1, ?3, ?3, ?4)");
  const std::string_view header_sql = (
      "INSERT INTO vendor_payments (payment_number, vendor_id, payment_date, amount, payment_method, check_number, "
      "bank_account_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  const std::string_view payment_sql = (
      "INSERT INTO bill_payments (bill_id, payment_date, amount, payment_method, bank_account_id, vendor_payment_id, "
      "voids_payment_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  int check = 1000;
  for (int b = 0; b < kBills; b += kBillPaymentsPerCheck / kPaymentsPerBill) {
    // Two bills of one vendor, paid in two instalments each by one check: four bill payments.
    const std::int64_t vendor_id = 1 + static_cast<std::int64_t>(rng() % kVendors);
    const int month = 1 + static_cast<int>(rng() % 12);
    const std::string date = fmt::format("2025-{:02}-{:02}", month, 1 + static_cast<int>(rng() % 28));
    // One roll decides both rare cases: 0 to 2 means a card payment, 99 a voided one. The ranges
    // don't meet, so a voided payment is always a check.
    const int roll = static_cast<int>(rng() % 100);
    const bool by_card = roll < 3;
    const std::string method = by_card ? "credit_card" : "check";
    std::vector<std::pair<std::int64_t, double>> parts;
    double check_total = 0;
    for (int k = 0; k < 2; ++k) {
      // Whole cents: the supplies part runs from 50.00 to 5,049.99 and the rent part below from
      // 20.00 to 1,019.99.
      const double a = 50.0 + static_cast<double>(rng() % 500000) / 100.0;
      const double r = 20.0 + static_cast<double>(rng() % 100000) / 100.0;
      insert(c, bill_sql, "bill", fmt::format("BILL-{:06}", b + k), vendor_id, date, a + r, fmt::format("INV-{}", b + k));
      // Must be read before the item inserts, which move the connection's last row id on.
      const std::int64_t bill_id = c.last_insert_rowid();
      insert(c, item_sql, "item", bill_id, supplies, a, 0);
      insert(c, item_sql, "item", bill_id, rent, r, 1);
      // The first instalment is half the bill rounded to a cent and the second is the remainder,
      // so the two add up to the bill. A bill of 100.25 gives 5012.5, rounded to 5013, hence 50.13
      // and then 50.12.
      const double half = std::round((a + r) * 50.0) / 100.0;
      parts.emplace_back(bill_id, half);
      parts.emplace_back(bill_id, a + r - half);
      check_total += a + r;
    }
    insert(c, header_sql, "header", fmt::format("BP-{}", check), vendor_id, date, check_total, method, fmt::format("{}", check),
                     by_card ? card : bank);
    const std::int64_t header_id = c.last_insert_rowid();
    ++check;
    for (const auto& [bill_id, amount] : parts) {
      insert(c, payment_sql, "payment", bill_id, date, amount, method, by_card ? card : bank, header_id, nullptr);
      // One payment in a hundred is taken back by a void later in the year.
      if (roll == 99) {
        const std::int64_t voided = c.last_insert_rowid();
        // The void is a second row with the negated amount that names the row it cancels. All four
        // payments of the check get one. Bill dates end at December 28, so the void falls after
        // the payment yet in the same year, and the pair sums to zero there.
        insert(c, payment_sql, "payment", bill_id, "2025-12-31", -amount, method, by_card ? card : bank, header_id, voided);
      }
    }
  }

  const std::string_view entry_sql = (
      "INSERT INTO journal_entries (entry_number, entry_date, description, source_type, source_id, is_posted, "
      "vendor_id) VALUES (?1, ?2, 'Check', 'bank_register', ?3, 1, ?4)");
  const std::string_view line_sql = (
      "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
      "VALUES (?1, ?2, ?3, ?4, ?5)");
  // These checks exist only as journal entries, with no bill or vendor payment behind them. Each
  // debits supplies (odd i) or rent (even i) and credits the bank's ledger account by the same
  // amount, so the entry balances and half of them touch the account that "selected" mode counts.
  for (int i = 0; i < kRegisterChecks; ++i) {
    const std::int64_t vendor_id = 1 + static_cast<std::int64_t>(rng() % kVendors);
    const double amount = 10.0 + static_cast<double>(rng() % 300000) / 100.0;
    insert(c, entry_sql, "entry", fmt::format("JE-R{:07}", i),
                    fmt::format("2025-{:02}-{:02}", 1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28)),
                    bank, vendor_id);
    const std::int64_t id = c.last_insert_rowid();
    insert(c, line_sql, "line", id, i % 2 ? supplies : rent, amount, 0.0, 0);
    insert(c, line_sql, "line", id, bank_ledger, 0.0, amount, 1);
  }
  run(c, "COMMIT");
  // Run once the rows are in, so that SQLite's planner has statistics on the full tables when the
  // measured queries choose their indexes.
  run(c, "ANALYZE");
  return db;
}

bench::SharedCompany company(load_company);

// "All" mode is the absence of any settings row, as in a freshly loaded company. Both tables are
// cleared first, so repeated calls don't pile up rows. The lock ends with this function, before
// the caller starts measuring.
void set_mode(db::Database& db, bool selected) {
  auto c = db.lock();
  run(c, "DELETE FROM form_1099_accounts; DELETE FROM form_1099_settings");
  if (selected)
    run(c, "INSERT INTO form_1099_settings (id, counts) VALUES (1, 'selected');"
           "INSERT INTO form_1099_accounts (account_id) SELECT id FROM accounts WHERE account_number = '6400'");
}

void BM_Load(benchmark::State& state) {
  for (auto _ : state) company.keep(state, load_company());
  // Counts the original payments only; the reversing rows of voided checks, about 2,000, come on
  // top.
  bench::report_count(state, "bill payments", kBills * kPaymentsPerBill);
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_1099Amounts(benchmark::State& state) {
  auto& db = company.get();
  const bool selected = state.range(0) == 1;
  set_mode(db, selected);
  std::size_t vendors = 0;
  for (auto _ : state) {
    auto r = vendor_1099_service::compute_1099_vendor_amounts(db, 2025, 600);
    require(r.has_value(), "1099 amounts");
    vendors = r->vendors.size();
    benchmark::DoNotOptimize(r);
  }
  state.SetLabel(fmt::format("{} mode, {} vendors at or above 600", selected ? "selected" : "all", vendors));
  // The company is shared, so it goes back to "all" mode here; otherwise the subcontractor
  // summary, which runs next, would be measured with the selected account still set.
  set_mode(db, false);
}
BENCHMARK(BM_1099Amounts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SubcontractorSummary(benchmark::State& state) {
  auto& db = company.get();
  for (auto _ : state) {
    auto rows = vendor_1099_service::list_subcontractors(db, 2025);
    require(rows.has_value(), "summary");
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_SubcontractorSummary)->Unit(benchmark::kMillisecond);

// The ids are gathered before the timed loop, in a block of their own so that the statement and
// the lock are gone when the PDF is made. The filter drops card payments, and about 48,500 checks
// remain to fill the limit of 500.
void BM_VendorChecksPdf(benchmark::State& state) {
  auto& db = company.get();
  std::vector<std::int64_t> ids;
  {
    auto c = db.lock();
    auto st = c.prepare("SELECT id FROM vendor_payments WHERE payment_method = 'check' ORDER BY id LIMIT ?1");
    require(st.has_value(), "ids");
    st->bind_all(kPrintedChecks);
    // A step has three outcomes: an error stops the run, false ends the rows, and true means there
    // is an id to read.
    while (true) {
      auto more = st->step();
      require(more.has_value(), "ids");
      if (!*more) break;
      ids.push_back(*st->get_int64(0));
    }
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto pdf = pdf_service::generate_vendor_checks_pdf(db, ids);
    require(pdf.has_value(), "checks PDF");
    bytes = pdf->size();
  }
  state.SetLabel(fmt::format("{} checks, {} KiB", ids.size(), bytes / 1024));
  bench::report_count(state, "checks", static_cast<double>(ids.size()));
}
BENCHMARK(BM_VendorChecksPdf)->Unit(benchmark::kMillisecond);

}  // namespace
