/*
 * Generates and loads the data the benchmarks run on, and supplies `main` for their programs. The
 * text generators and the invoice and ledger rows draw from seeded random engines, so runs can be
 * compared on like data. Each load opens an empty company in a scratch folder, creates the
 * accounts or customers first, and writes the rows that refer to them inside one transaction.
 * `SharedCompany` then keeps a loaded company open between benchmarks. Failures go to `require`,
 * which ends the process, so no benchmark goes on with a half-built company.
 */
#include "bench_support.h"

#include <errno.h>
#include <unistd.h>

#include <sqlite3.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "app/memory_return.h"
#include "common/dates.h"
#include "models/ledger/account.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"
#include "models/sales/customer.h"
#include "services/sales/customer_service.h"
#include "services/sales/invoice_service.h"
#include "services/banking/register_rules.h"

namespace fs = std::filesystem;

namespace velquorn::bench {

namespace {
// Every benchmark times its work under the allocator rules the program runs with.
const bool allocator_policy_set = [] {
  // Runs while this file's statics are initialised, hence before `main`; the variable exists only
  // for its initializer.
  app::set_allocator_policy();
  return true;
}();

constexpr const char* kPayees[] = {"COFFEE SHOP",  "GROCERY MART", "FUEL STOP #12", "PAYROLL ACME",
                                   "RENT PAYMENT", "PHONE CO",     "WATER UTILITY", "HARDWARE"};

}  // namespace

// The statement is built as one string with CRLF line ends. The line index i sets the date and the
// FITID, while the engine picks amount, payee and memo. Days stop at 28, so each date exists in
// whichever month it falls.
std::string bank_ofx_text(int lines) {
  std::mt19937_64 rng(kSeed);
  std::string out =
      "OFXHEADER:100\r\nDATA:OFXSGML\r\n\r\n<OFX>\r\n<SIGNONMSGSRSV1><SONRS><FI>\r\n"
      "<ORG>First Bank\r\n<FID>1234\r\n</FI></SONRS></SIGNONMSGSRSV1>\r\n<BANKMSGSRSV1>"
      "<STMTTRNRS><STMTRS><BANKACCTFROM>\r\n<BANKID>111000\r\n<ACCTID>987654\r\n"
      "<ACCTTYPE>CHECKING\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n<DTSTART>20200101\r\n"
      "<DTEND>20241231\r\n";
  for (int i = 0; i < lines; ++i) {
    // The range is -150,000 to 49,999 cents, so about three lines in four are debits. A remainder
    // of 30,000, for example, gives -120,000 cents, written as a DEBIT of -1200.00.
    const int cents = static_cast<int>(rng() % 200'000) - 150'000;
    out += fmt::format(
        "<STMTTRN>\r\n<TRNTYPE>{}\r\n<DTPOSTED>{}{:02}{:02}120000.000[-5:EST]\r\n"
        "<TRNAMT>{:.2f}\r\n<FITID>FIT{:08}\r\n<NAME>{}\r\n<MEMO>Ref {}\r\n</STMTTRN>\r\n",
        cents < 0 ? "DEBIT" : "CREDIT", 2020 + i % 5, 1 + i % 12, 1 + i % 28, cents / 100.0, i,
        kPayees[rng() % std::size(kPayees)], rng() % 100'000);
  }
  out += "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\r\n";
  return out;
}

// Amounts run from 0.01 to 1500.00 and about one row in four is a credit. Just one of the Debit
// and Credit columns is filled in a row, and the amount carries no sign. The description holds a
// comma, so it has to stay in quotes for the columns to line up.
std::string bank_csv_text(int lines) {
  std::mt19937_64 rng(kSeed + 1);
  std::string out = "Transaction Date,Post Date,Description,Debit,Credit,Check Number\r\n";
  for (int i = 0; i < lines; ++i) {
    const double amount = static_cast<double>(1 + rng() % 150'000) / 100.0;
    const bool debit = rng() % 4 != 0;
    // The serial number keeps every row distinct, so none is a duplicate of another.
    out += fmt::format("{:02}/{:02}/{},{:02}/{:02}/{},\"{}, store {}\",{},{},{}\r\n",
                       1 + i % 12, 1 + i % 28, 2020 + i % 5, 1 + i % 12, 1 + i % 28,
                       2020 + i % 5, kPayees[rng() % std::size(kPayees)], i,
                       debit ? fmt::format("\"{:.2f}\"", amount) : "",
                       debit ? "" : fmt::format("{:.2f}", amount), i % 7 == 0 ? "1001" : "");
  }
  return out;
}

// `field` must match the whole first word of a line, colon included, as in "VmRSS:", because the
// stream splits on white space alone. The number after it is returned as the kernel prints it, in
// kB; a field that is not found gives 0, which a caller cannot tell from a real zero.
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == field) {
      in >> value;
      return value;
    }
    // Skips the rest of the line, so that the next word read is again a field name; `key` is just
    // scratch space here.
    std::getline(in, key);
  }
  return 0;
}

// An unset or empty variable gives the default of 250,000. Anything else must be a number from
// start to end, or the program exits with status 2.
int ledger_entries_from_environment() {
  const char* text = std::getenv("VELQUORN_BENCH_ENTRIES");
  if (!text || !*text) return 250'000;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  // Text such as "5000x" leaves `end` on the x and is refused. A number too big for a long comes
  // back from strtol as the largest or smallest long, so the range test catches it as well.
  if (*end != '\0' || n < 1'000 || n > 4'000'000) {
    std::fprintf(stderr, "VELQUORN_BENCH_ENTRIES must be a count of entries from 1000 to 4000000\n");
    std::exit(2);
  }
  return static_cast<int>(n);
}

const fs::path& scratch_dir() {
  // Never destroyed, so that the clean-up below can still read it at exit; it runs after the
  // companies opened later have been closed (exit handlers and statics go in reverse order).
  static const fs::path* dir = [] {
    const std::string prefix = std::string("velquorn-") + program_invocation_short_name + "-XXXXXX";
    std::string tmpl = (fs::temp_directory_path() / prefix).string();
    // mkdtemp writes the name it chose over the six X's in the string's own buffer, so `tmpl`
    // holds the real path afterwards.
    if (!mkdtemp(tmpl.data())) std::abort();
    auto* path = new fs::path(tmpl);
    // The handler can name `dir` without capturing it because it is a static, and by the time the
    // process exits it has been set. The error code keeps a failed removal from throwing during
    // exit.
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*dir, ec);
    });
    return path;
  }();
  return *dir;
}

// Aborting skips the exit handlers, so after a failed check the scratch folder stays on disk.
void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    std::abort();
  }
}

std::unique_ptr<db::Database> open_company(const char* name) {
  // The library runs a benchmark's function more than once: each run starts from an empty file,
  // never from what the last one wrote.
  const auto path = scratch_dir() / name;
  // SQLite keeps its write-ahead log and shared-memory index beside the database under these
  // suffixes. They go together with the main file, so a new database never meets the log of an old
  // one. A file that does not exist is no error here.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  auto db = db::Database::open(path);
  require(db.has_value(), "cannot create the company");
  return std::move(*db);
}

SharedCompany::SharedCompany(Loader load) : load_(std::move(load)) {
  // The scratch folder's clean-up is registered before this object is complete, so it runs
  // after the company has been closed.
  scratch_dir();
}

// The load happens on the first call, so a company that no selected benchmark asks for costs
// nothing. Call it before the timed loop, or the load is timed too. Nothing here takes a lock
// around the null test, so the first call must not race with another.
db::Database& SharedCompany::get() {
  if (!db_) db_ = load_();
  return *db_;
}

// Assigning closes the company held before, and the pause keeps that out of the measured time. It
// belongs inside the timed loop, where the library allows pausing. References handed out earlier
// by `get` or `replace` are dead afterwards.
void SharedCompany::keep(benchmark::State& state, std::unique_ptr<db::Database> db) {
  state.PauseTiming();
  db_ = std::move(db);
  state.ResumeTiming();
}

// Unlike `keep`, this leaves the timer alone, so it also works outside the timed loop; within it,
// closing the old company would be measured.
db::Database& SharedCompany::replace(std::unique_ptr<db::Database> db) {
  db_ = std::move(db);
  return *db_;
}

// `count` is the total over the whole run, not per iteration: the library divides the second
// counter by the elapsed time to make the rate.
void report_count(benchmark::State& state, const std::string& kind, double count) {
  state.counters[kind] = count;
  state.counters[kind + "/s"] = benchmark::Counter(count, benchmark::Counter::kIsRate);
}

// ---- the generated ledger

std::vector<std::int64_t> generated_chart(db::Database& db, int accounts) {
  // Tops the chart up to exactly `accounts` accounts and returns the ids of them all, those
  // already there included. Numbering carries on from the existing count: with 57 accounts
  // present, the first one added is 80057 with type `types[57 % 12]`, which is 15. A chart that
  // already holds more than `accounts` fails the size check below.
  auto existing = account_service::list_all_accounts(db);
  require(existing.has_value(), "cannot list the chart");
  const std::int64_t types[] = {1, 5, 4, 8, 9, 10, 12, 13, 14, 15, 15, 16};
  for (int i = static_cast<int>(existing->size()); i < accounts; ++i) {
    models::Account a;
    a.account_number = fmt::format("8{:04}", i);
    a.name = fmt::format("Generated account {}", i);
    a.account_type_id = types[i % std::size(types)];
    require(account_service::insert_account(db, a).has_value(), "cannot add an account");
  }
  auto all = account_service::list_all_accounts(db);
  require(all.has_value() && all->size() == static_cast<std::size_t>(accounts), "chart size");
  std::vector<std::int64_t> ids;
  for (const auto& a : *all) ids.push_back(*a.id);
  return ids;
}

// Loads the generated books through the posting core, in one transaction as the floor does:
// every check of the core runs for every entry, and the entries join the open transaction.
Loaded load_through_core(const char* name) {
  // The chart is made before the lock is taken and the transaction begins, so the accounts are not
  // part of that transaction.
  Loaded out{open_company(name), 0};
  LedgerGenerator gen(generated_chart(*out.db, kLedgerAccounts), kLedgerEntries);
  auto c = out.db->lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  for (int i = 0; i < kLedgerEntries; ++i) {
    auto e = gen.next(i);
    // Counted before the entry is moved into `post`, since its lines cannot be relied on after
    // that.
    out.lines += static_cast<long long>(e.lines.size());
    require(ledger_service::post(*out.db, std::move(e), ledger_service::kNewEntry).has_value(),
            "posting failed");
  }
  require(tx->commit().has_value(), "commit");
  return out;
}

// Entry i of the generated books: deterministic, dated in order across 2022-2024, two to six
// lines in whole cents that balance exactly. Both loads write exactly these rows.
LedgerGenerator::LedgerGenerator(std::vector<std::int64_t> accounts, int entries)
    : accounts_(std::move(accounts)), entries_(entries), rng_(kSeed) {}

// Only the number and date come from i; amounts, accounts and line count come from the engine's
// running state. To get the same books, call it for i = 0, 1, 2 and so on without gaps, on a fresh
// generator. i must stay below `entries_`, or the dates run past 2024.
models::JournalEntry LedgerGenerator::next(int i) {
  using namespace std::chrono;
  static const sys_days first{year{2022} / January / 1};
  // 1096 is the number of days in 2022 to 2024, one of them a leap year. With 250,000 entries,
  // entry 125,000 falls on day 548, which is 2023-07-03. The product is taken in long long because
  // 4,000,000 entries times 1096 does not fit in an int.
  const int day = static_cast<int>(static_cast<long long>(i) * 1096 / entries_);
  models::JournalEntry e;
  e.entry_number = fmt::format("GEN-{:06}", i);
  e.entry_date = dates::format(year_month_day{first + days{day}});
  e.description = "Generated entry";
  e.is_posted = true;
  const int lines = 2 + static_cast<int>(rng_() % 5);
  // Rounds down, so an odd count has one more credit than debits; both sides get at least one
  // line.
  const int debits = lines / 2;
  std::int64_t total = 0;
  std::int32_t order = 0;
  for (int k = 0; k < debits; ++k) {
    const std::int64_t cents = 100 + static_cast<std::int64_t>(rng_() % 500'000);
    total += cents;
    e.lines.push_back(line(cents, 0, ++order));
  }
  std::int64_t left = total;
  for (int k = debits; k < lines; ++k) {
    const bool last = k == lines - 1;
    // Splits what is left evenly over the credits still to come, and the last takes the remainder,
    // so no cent is lost. A total of 1000 cents over three credits gives 333, 333 and 334. Debits
    // of at least 100 cents each keep every credit above zero.
    const std::int64_t cents = last ? left : left / (lines - k);
    left -= cents;
    e.lines.push_back(line(0, cents, ++order));
  }
  return e;
}

models::JournalEntryLine LedgerGenerator::line(std::int64_t debit_cents, std::int64_t credit_cents,
                                               std::int32_t order) {
  models::JournalEntryLine l;
  // The account is drawn for each line on its own, so one entry may use the same account twice.
  // The list must not be empty.
  l.account_id = accounts_[rng_() % accounts_.size()];
  l.debit_amount = static_cast<double>(debit_cents) / 100.0;
  l.credit_amount = static_cast<double>(credit_cents) / 100.0;
  l.line_order = order;
  return l;
}

// The same rows with bare prepared statements in one transaction: no checks, no period reads,
// statements prepared once and reset per row.
long long load_ledger_bare(db::Database& db, int accounts, int entries) {
  LedgerGenerator gen(generated_chart(db, accounts), entries);
  auto c = db.lock();
  sqlite3* conn = c.raw();
  sqlite3_stmt* entry = nullptr;
  sqlite3_stmt* line = nullptr;
  sqlite3_stmt* balance = nullptr;
  require(sqlite3_prepare_v2(conn,
                             "INSERT INTO journal_entries (entry_number, entry_date, description, source_type, "
                             "source_id, is_posted, is_adjusting, is_closing) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                             -1, &entry, nullptr) == SQLITE_OK,
          "prepare entry");
  require(sqlite3_prepare_v2(conn,
                             "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, "
                             "debit_amount, credit_amount, line_order, class_id, location_id) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                             -1, &line, nullptr) == SQLITE_OK,
          "prepare line");
  require(sqlite3_prepare_v2(conn,
                             "UPDATE accounts SET current_balance = current_balance + ?1, "
                             "updated_at = datetime('now') WHERE id = ?2",
                             -1, &balance, nullptr) == SQLITE_OK,
          "prepare balance");
  require(sqlite3_exec(conn, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK, "begin");
  long long lines = 0;
  for (int i = 0; i < entries; ++i) {
    const auto e = gen.next(i);
    // SQLITE_TRANSIENT makes SQLite keep its own copy of the text.
    sqlite3_bind_text(entry, 1, e.entry_number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(entry, 2, e.entry_date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(entry, 3, e.description->c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_null(entry, 4);
    sqlite3_bind_null(entry, 5);
    sqlite3_bind_int64(entry, 6, 1);
    sqlite3_bind_int64(entry, 7, 0);
    sqlite3_bind_int64(entry, 8, 0);
    require(sqlite3_step(entry) == SQLITE_DONE, "insert entry");
    // A statement that has been stepped must be reset before it takes new values; without this the
    // next row's binds would be refused.
    sqlite3_reset(entry);
    // Read before the lines go in, because each of those inserts changes the connection's last row
    // id.
    const sqlite3_int64 id = sqlite3_last_insert_rowid(conn);
    for (const auto& l : e.lines) {
      sqlite3_bind_int64(line, 1, id);
      sqlite3_bind_int64(line, 2, l.account_id);
      sqlite3_bind_null(line, 3);
      sqlite3_bind_double(line, 4, l.debit_amount);
      sqlite3_bind_double(line, 5, l.credit_amount);
      sqlite3_bind_int64(line, 6, l.line_order);
      sqlite3_bind_null(line, 7);
      sqlite3_bind_null(line, 8);
      require(sqlite3_step(line) == SQLITE_DONE, "insert line");
      sqlite3_reset(line);
      // The balance moves by debit minus credit whatever the account's type, so a credit of 3.33
      // lowers it by 3.33.
      sqlite3_bind_double(balance, 1, l.debit_amount - l.credit_amount);
      sqlite3_bind_int64(balance, 2, l.account_id);
      require(sqlite3_step(balance) == SQLITE_DONE, "update balance");
      sqlite3_reset(balance);
      ++lines;
    }
  }
  require(sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "commit");
  sqlite3_finalize(entry);
  sqlite3_finalize(line);
  sqlite3_finalize(balance);
  return lines;
}


namespace {
// Repeating a status is how it gets its weight: three draws in seven are "sent", and each other
// status has one.
constexpr const char* kStatuses[] = {"draft", "sent", "sent", "sent", "paid", "overdue", "viewed"};
}

// Advances the caller's engine, so the invoices depend on the order of the calls; i appears only
// in the item descriptions. The customer id is drawn from 1 to `kInvoiceCustomers`, which counts
// on customers with those ids, unless the caller sets another customer before recording.
models::Invoice generated_invoice(std::mt19937_64& rng, int i) {
  models::Invoice inv;
  inv.customer_id = static_cast<std::int64_t>(1 + rng() % kInvoiceCustomers);
  const int day = 1 + static_cast<int>(rng() % 28);
  const int month = 1 + static_cast<int>(rng() % 12);
  inv.invoice_date = fmt::format("2024-{:02}-{:02}", month, day);
  // Due on the same day of the next month, except in December, where the due date equals the
  // invoice date so that it stays within 2024.
  inv.due_date = fmt::format("2024-{:02}-{:02}", month == 12 ? 12 : month + 1, day);
  inv.status = models::parse_invoice_status(kStatuses[rng() % std::size(kStatuses)]);
  for (int k = 0; k < 2; ++k) {
    models::InvoiceLineItem line;
    line.line_order = k;
    line.description = fmt::format("Item {} of {}", k + 1, i);
    line.quantity = static_cast<double>(1 + rng() % 5);
    // From 1.00 to 500.99, in whole cents.
    line.unit_price = static_cast<double>(100 + rng() % 50'000) / 100.0;
    inv.line_items.push_back(std::move(line));
  }
  return inv;
}

std::unique_ptr<db::Database> load_invoice_books(const char* name) {
  auto db = open_company(name);
  std::mt19937_64 rng(kSeed);
  auto c = db->lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  for (int i = 0; i < kInvoiceCustomers; ++i) {
    models::Customer customer;
    customer.customer_number = fmt::format("C-{:05}", i);
    customer.company_name = fmt::format("Customer {}", i);
    customer.payment_terms = 30;
    require(customer_service::insert_customer(*db, customer).has_value(), "insert customer");
  }
  for (int i = 0; i < kInvoiceCount; ++i) {
    auto made = invoice_service::create_invoice(*db, generated_invoice(rng, i));
    // Prints the service's own message first, as `require` knows only the fixed text and then
    // aborts.
    if (!made) std::fprintf(stderr, "%s\n", made.error().message.c_str());
    require(made.has_value(), "record invoice");
  }
  require(tx->commit().has_value(), "commit");
  return db;
}

// Writes `lines` register entries in four set-based statements, each over all the rows at once.
// The later three find the entries by `prefix`, so it must not match entries already in the books,
// which would get extra lines. It also lands in a printf format and a LIKE pattern, so keep % and
// _ out of it. `lines` must be at least 1.
void write_register_lines(db::Connection& c, const RegisterAccounts& accounts, int lines, std::string_view prefix) {
  // The SQL itself serves as the failure message, so an abort shows which statement failed.
  const auto exec = [&](const std::string& sql) { require(c.exec(sql).has_value(), sql.c_str()); };
  // Recovers the row number i from the entry number, which lets the later statements work out the
  // same values without storing them. With the four-character prefix "REG-", "REG-0000042" is cut
  // from position 5 and gives 42. That row is a deposit, as 42 % 3 is 0, of 10.0 + 1554 / 100.0 =
  // 25.54.
  const std::string number = fmt::format("CAST(substr(entry_number, {}) AS INTEGER)", prefix.size() + 1);
  const std::string amount = fmt::format("(10.0 + (({} * 37) % 5000) / 100.0)", number);
  const std::string deposit = fmt::format("({} % 3 = 0)", number);
  const std::string ours = fmt::format("entry_number LIKE '{}%'", prefix);
  // The recursion counts from 0 to `lines` - 1, and the dates spread over 1080 days from
  // 2022-01-01. The test i % 3 must agree with `deposit`, and i % 400 with the payee written last,
  // or the description would contradict the details.
  exec(fmt::format(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
      "INSERT INTO journal_entries (entry_number, entry_date, description, source_type, source_id, is_posted) "
      "SELECT printf('{3}%07d', i), date('2022-01-01', '+' || (i * 1080 / {1}) || ' days'), "
      "CASE WHEN i % 3 = 0 THEN 'Deposit \u2014 Payee ' || (i % 400) "
      "ELSE 'Check #' || (1000 + i) || ' \u2014 Payee ' || (i % 400) END, 'bank_register', {2}, 1 FROM n",
      lines - 1, lines, accounts.bank_account, prefix));
  // First line, on the bank's ledger account: a deposit is a debit, a check a credit.
  exec(fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, "
                   "credit_amount, line_order) SELECT id, {0}, description, CASE WHEN {1} THEN {2} ELSE 0 END, "
                   "CASE WHEN {1} THEN 0 ELSE {2} END, 1 FROM journal_entries WHERE {3}",
                   accounts.ledger, deposit, amount, ours));
  // Second line, the mirror of the first with the same amount, so each entry balances: deposits
  // credit income, checks debit expense.
  exec(fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, "
                   "credit_amount, line_order) SELECT id, CASE WHEN {0} THEN {1} ELSE {2} END, description, "
                   "CASE WHEN {0} THEN 0 ELSE {3} END, CASE WHEN {0} THEN {3} ELSE 0 END, 2 "
                   "FROM journal_entries WHERE {4}",
                   deposit, accounts.income, accounts.expense, amount, ours));
  exec(fmt::format("INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type, payee, "
                   "check_number) SELECT id, {0}, CASE WHEN {1} THEN 'deposit' ELSE 'check' END, "
                   "'Payee ' || ({2} % 400), CASE WHEN {1} THEN NULL ELSE CAST(1000 + {2} AS TEXT) END "
                   "FROM journal_entries WHERE {3}",
                   accounts.bank_account, deposit, number, ours));
}

// Covers the calling thread alone, leaving out time spent waiting and work done on other threads.
// Only the difference between two readings on the same thread means anything.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Takes a copy because sorting reorders the values. An even count averages the middle two, so 4,
// 1, 3, 2 gives 2.5; no values give 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace velquorn::bench

// Every benchmark program's entry point: the library's own, with the register's rules set first,
// as the program's start sets them, before any benchmark opens a company.
int main(int argc, char** argv) {
  velquorn::bank_register_service::use_register_rules();
  benchmark::Initialize(&argc, argv);
  // `Initialize` has removed the flags it knows from argv, so whatever remains is a mistake: it is
  // reported and the program ends with status 1 before running anything.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
