// Every registered command, called as a hostile page would: with each declared argument missing,
// null, of every other JSON kind, as huge and negative numbers, as a huge string, as broken UTF-8
// and (for dates) as texts that are not real days, with unknown keys added and with payloads that are not objects at all; a record argument
// also field by field, from the fields a default-made record writes, and a list of records element
// field by element field. The variants come from the
// command table's own description of each command, so a command added later is swept as it is
// registered.
//
// Each call must end (no hang), must not crash the sanitizer build or throw, and a refusal must be
// a short sentence: no JSON library text and no echo of a huge value. A refused call must change
// nothing in the company, its audit log included: the company holds books for the calls to work
// on, and its contents are compared before and after every refused call. An accepted call must
// leave no infinity (or NaN, which SQLite keeps as NULL) in a figure of the tables it wrote.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include <openssl/evp.h>

#include "app/command_table.h"
#include "app/commands.h"
#include "app/setup.h"
#include "common/clock.h"
#include "common/dates.h"
#include "common/json.h"
#include "common/json_depth.h"
#include "common/text.h"
#include "db/database.h"
#include "models/banking/bank_categorize.h"
#include "models/ledger/recurring_templates.h"
#include "models/sales/estimate.h"
#include "models/sales/invoice.h"
#include "models/sales/sales_order.h"
#include "models/payroll/employee.h"
#include "net/client_connection.h"
#include "platform/headless_platform.h"
#include "platform/restart.h"
#include "services/desktop/update_service.h"
#include "services/sales/stripe_service.h"
#include "support/books_invariants.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/https_server.h"
#include "support/sql_query.h"

namespace velquorn {
namespace {

namespace fs = std::filesystem;
using app::ArgShape;
using app::ArgSpec;


// The element a record's list field holds, by "argument.field": a default record writes its lists
// empty, so the sweep is told what one element looks like and then sweeps the element's fields too.
const std::map<std::string, json>& list_elements() {
  static const std::map<std::string, json> elements = {
      {"entry.lines", json(models::JournalEntryLine{})},
      {"recurring.lines", json(models::JournalEntryLine{})},
      {"request.splits", json(models::CategorySplit{})},
      {"invoice.line_items", json(models::InvoiceLineItem{})},
      {"employee.pay_lines", json(models::EmployeePayLine{})},
      {"estimate.line_items", json(models::EstimateLineItem{})},
      {"order.line_items", json(models::SalesOrderLineItem{})},
      {"request.lines", json(models::InvoiceFromOrderLine{})},
  };
  return elements;
}
// A list this long is sent once per list field, to find work that grows badly with its length.
constexpr std::size_t kLongList = 5000;

// A refusal longer than this echoes input back.
constexpr std::size_t kLongestRefusal = 1200;
// A call that takes longer than this is taken to hang.
constexpr auto kCallLimit = std::chrono::seconds(20);

// A huge text for a command's own arguments, where a refusal must not echo it. Inside records a
// value that is accepted is stored and then read back by every later listing, so there a smaller
// one does the same work without making the sweep slower with every call.
const std::string& megabyte() {
  static const std::string s(1 << 20, 'A');
  return s;
}
const std::string& long_field() {
  static const std::string s(64 << 10, 'A');
  return s;
}

bool looks_like_date(std::string_view key) {
  return key.find("date") != std::string_view::npos || key.find("Date") != std::string_view::npos ||
         key == "as_of" || key == "asOf";
}

// A file command refuses a relative path before it writes anything, so the sweep names a file by
// its full path in the throw-away folder (the working folder while it runs).
bool names_a_file(std::string_view key) { return key == "path" || key == "filePath"; }

json plausible(const ArgSpec& a) {
  switch (a.shape) {
    case ArgShape::Flag: return false;
    case ArgShape::Whole: return 1;
    case ArgShape::Number: return 1.0;
    case ArgShape::Text:
      if (names_a_file(a.key)) return (fs::current_path() / "swept-file").string();
      return looks_like_date(a.key) ? json("2024-01-31") : json("x");
    case ArgShape::List: return json::array();
    case ArgShape::Record: {
      if (!a.sample.is_object()) return json::object();
      // A default record leaves its dates empty; a real day lets the calls get past the date
      // checks to the fields behind them. Its ids and references are 0 or null; 1 names the
      // books' own records, so the calls reach something they can change.
      json record = a.sample;
      for (auto& [field, value] : record.items()) {
        if (looks_like_date(field) && value == "") value = "2024-01-31";
        if ((field == "id" || field.ends_with("_id")) && (value.is_null() || value == 0)) value = 1;
      }
      return record;
    }
  }
  return nullptr;
}

// A value nested `depth` deep: lists in lists, or objects each holding the next under "a". Built
// from the inside out, each level moved into the next, so making it copies nothing.
json nested(std::size_t depth, bool objects) {
  json v = 1;
  for (std::size_t i = 0; i < depth; ++i) {
    json outer = objects ? json::object() : json::array();
    if (objects)
      outer["a"] = std::move(v);
    else
      outer.push_back(std::move(v));
    v = std::move(outer);
  }
  return v;
}
// Far past the readers' limit: deep enough that a recursive copy, comparison or write of it
// ends a thread's stack. And a depth within the limit wherever the value sits in the arguments
// (a field of a list element is four levels down).
constexpr std::size_t kPastTheLimit = 5000;
constexpr std::size_t kWithinTheLimit = kMaxJsonDepth - 4;

// Values of each JSON kind, numbers beyond every limit, a huge string, broken UTF-8 and lists
// nested as deep as a call may hold them; for a key that names a date, texts that are not real
// days as well.
std::vector<json> hostile_values(std::string_view key, const json& like, const std::string& huge) {
  std::vector<json> out = {nullptr, true, json::array(), json::object(), "x", -1, 1.5, 1e308, -1e308,
                           std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::uint64_t>::max(),
                           huge, "\xff\xfe broken", nested(kWithinTheLimit, false)};
  if (looks_like_date(key))
    for (const char* day : {"2024-02-30", "0000-00-00", "99999-12-31", "2024-1-1"}) out.emplace_back(day);
  std::erase_if(out, [&](const json& v) { return v == like; });
  return out;
}

// A value as the report names it: its first 40 characters of JSON. A huge text is cut before it is
// written out, which would otherwise cost the sweep more than many a call.
std::string shown(const json& v) {
  if (v.is_string() && v.get_ref<const std::string&>().size() > 40)
    return json(v.get_ref<const std::string&>().substr(0, 40))
        .dump(-1, ' ', true, json::error_handler_t::replace)
        .substr(0, 40);
  return v.dump(-1, ' ', true, json::error_handler_t::replace).substr(0, 40);
}

struct Call {
  std::string what;  // how the payload was made, for the report
  std::variant<json, std::string> payload;
};

std::vector<Call> variants(const app::CommandEntry& e) {
  std::vector<Call> calls;
  json base = json::object();
  for (const auto& a : e.args) base[std::string(a.key)] = plausible(a);

  calls.push_back({"raw bytes", std::string("\x01\x02 not json")});
  for (json v : {json(nullptr), json::array(), json("x"), json(7)})
    calls.push_back({"payload " + v.dump(), v});
  calls.push_back({fmt::format("payload of lists {} deep", kPastTheLimit), nested(kPastTheLimit, false)});
  calls.push_back({"no arguments", json::object()});
  {
    json extra = base;
    extra["zzUnknownKey"] = megabyte();
    extra["__proto__"] = json::object({{"admin", true}});
    calls.push_back({"unknown keys", std::move(extra)});
  }
  for (const auto& a : e.args) {
    const std::string key(a.key);
    json missing = base;
    missing.erase(key);
    calls.push_back({key + " missing", std::move(missing)});
    for (bool objects : {false, true}) {
      json p = base;
      p[key] = nested(kPastTheLimit, objects);
      calls.push_back({fmt::format("{} = {} nested {} deep", key, objects ? "objects" : "lists",
                                   kPastTheLimit),
                       std::move(p)});
    }
    // Values and payloads are moved, not copied: the huge text would otherwise be copied twice
    // more for every argument of every command.
    for (auto& v : hostile_values(key, base[key], megabyte())) {
      std::string what = fmt::format("{} = {}", key, shown(v));
      json p = base;
      p[key] = std::move(v);
      calls.push_back({std::move(what), std::move(p)});
    }
    if (!a.sample.is_object()) continue;
    for (const auto& [field, value] : a.sample.items()) {
      json without = base;
      without[key].erase(field);
      calls.push_back({fmt::format("{}.{} missing", key, field), std::move(without)});
      for (auto& v : hostile_values(field, value, long_field())) {
        std::string what = fmt::format("{}.{} = {}", key, field, shown(v));
        json p = base;
        p[key][field] = std::move(v);
        calls.push_back({std::move(what), std::move(p)});
      }
      // A list of records: one element, swept field by field like the record itself, and a
      // long list of that element.
      const auto element = list_elements().find(fmt::format("{}.{}", key, field));
      if (element == list_elements().end()) continue;
      json one = base;
      one[key][field] = json::array({element->second});
      for (const auto& [item_field, item_value] : element->second.items()) {
        json without_item = one;
        without_item[key][field][0].erase(item_field);
        calls.push_back(
            {fmt::format("{}.{}[0].{} missing", key, field, item_field), std::move(without_item)});
        for (auto& v : hostile_values(item_field, item_value, long_field())) {
          std::string what = fmt::format("{}.{}[0].{} = {}", key, field, item_field, shown(v));
          json p = one;
          p[key][field][0][item_field] = std::move(v);
          calls.push_back({std::move(what), std::move(p)});
        }
      }
      json many = base;
      many[key][field] = json::array();
      for (std::size_t i = 0; i < kLongList; ++i) many[key][field].push_back(element->second);
      calls.push_back(
          {fmt::format("{}.{} with {} elements", key, field, kLongList), std::move(many)});
    }
  }
  return calls;
}

// The tables whose rows a call changed and committed. A change rolled back with its transaction is
// forgotten; that is how a refused call is meant to end.
class CommittedWrites {
 public:
  explicit CommittedWrites(sqlite3* conn) : conn_(conn) {
    sqlite3_update_hook(conn_, &CommittedWrites::on_row, this);
    sqlite3_commit_hook(conn_, &CommittedWrites::on_commit, this);
    sqlite3_rollback_hook(conn_, &CommittedWrites::on_rollback, this);
  }
  ~CommittedWrites() {
    sqlite3_update_hook(conn_, nullptr, nullptr);
    sqlite3_commit_hook(conn_, nullptr, nullptr);
    sqlite3_rollback_hook(conn_, nullptr, nullptr);
  }
  CommittedWrites(const CommittedWrites&) = delete;
  CommittedWrites& operator=(const CommittedWrites&) = delete;

  // The tables committed since the last take.
  std::set<std::string> take() {
    std::set<std::string> out = std::move(committed_);
    committed_.clear();
    pending_.clear();
    return out;
  }

 private:
  static void on_row(void* self, int, const char*, const char* table, sqlite3_int64) {
    static_cast<CommittedWrites*>(self)->pending_.insert(table);
  }
  static int on_commit(void* self) {
    auto* w = static_cast<CommittedWrites*>(self);
    w->committed_.merge(w->pending_);
    w->pending_.clear();
    return 0;
  }
  static void on_rollback(void* self) { static_cast<CommittedWrites*>(self)->pending_.clear(); }

  sqlite3* conn_;
  std::set<std::string> pending_, committed_;
};

// What the company holds: a digest of each table's rows (rowid and every column, in the table's
// own order), the schema's included under "sqlite_schema". The hooks above see the rows this
// connection commits; these see every change that reaches the file, however it got there.
//
// Reading every row is dear once the books have grown, so the digests are read again only when
// the file may have changed since they were last read: this connection changed a row (SQLite
// counts every row an INSERT, UPDATE or DELETE touched, also when it was rolled back later),
// another connection committed (data_version), the schema moved (schema_version), or the file
// or its write-ahead log changed on disk. With none of these moved the contents are the ones
// last read, so the comparison stays exact.
class CompanyContent {
 public:
  using Digests = std::map<std::string, std::string>;

  explicit CompanyContent(db::Database& db) : db_(db) {}

  // The digests now, shared: kept as they are until the file may have changed.
  std::shared_ptr<const Digests> read() {
    // Under the database's lock, as every reader of the connection.
    auto c = db_.lock();
    sqlite3* conn = c.raw();
    Marks now = marks(conn);
    if (!digests_ || now != marks_) {
      const auto started = std::chrono::steady_clock::now();
      digests_ = std::make_shared<const Digests>(read_all(conn));
      seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      ++reads_;
      marks_ = std::move(now);
    }
    return digests_;
  }
  std::size_t reads() const { return reads_; }
  double seconds() const { return seconds_; }

  // The tables whose digests differ between two readings.
  static std::vector<std::string> changed(const Digests& before, const Digests& after) {
    std::vector<std::string> out;
    for (const auto& [table, digest] : after) {
      const auto was = before.find(table);
      if (was == before.end() || was->second != digest) out.push_back(table);
    }
    for (const auto& [table, digest] : before)
      if (!after.contains(table)) out.push_back(table);
    return out;
  }

 private:
  struct Marks {
    std::int64_t changes = 0, data_version = 0, schema_version = 0;
    std::vector<std::pair<std::uintmax_t, std::int64_t>> files;  // size and time of each
    bool operator==(const Marks&) const = default;
  };

  static std::int64_t pragma(sqlite3* conn, const char* sql) {
    sqlite3_stmt* st = nullptr;
    std::int64_t v = -1;
    if (sqlite3_prepare_v2(conn, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
  }

  Marks marks(sqlite3* conn) const {
    Marks m;
    m.changes = sqlite3_total_changes64(conn);
    m.data_version = pragma(conn, "PRAGMA data_version");
    m.schema_version = pragma(conn, "PRAGMA schema_version");
    for (const auto* suffix : {"", "-wal"}) {
      fs::path f = db_.path();
      f += suffix;
      std::error_code ec;
      const auto size = fs::file_size(f, ec);
      const auto time = fs::last_write_time(f, ec);
      m.files.emplace_back(ec ? 0 : size, ec ? 0 : time.time_since_epoch().count());
    }
    return m;
  }

  // One table's rows as a SHA-256 digest, each value tagged with its storage class.
  static std::string digest_of(sqlite3* conn, const std::string& sql) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot read the company: " << sqlite3_errmsg(conn) << " in " << sql;
    } else {
      while (sqlite3_step(st) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(st);
        for (int i = 0; i < columns; ++i) {
          const unsigned char type = static_cast<unsigned char>(sqlite3_column_type(st, i));
          EVP_DigestUpdate(ctx, &type, 1);
          if (type == SQLITE_INTEGER) {
            const auto v = sqlite3_column_int64(st, i);
            EVP_DigestUpdate(ctx, &v, sizeof v);
          } else if (type == SQLITE_FLOAT) {
            const double v = sqlite3_column_double(st, i);
            EVP_DigestUpdate(ctx, &v, sizeof v);
          } else if (type != SQLITE_NULL) {
            const void* bytes = type == SQLITE_BLOB ? sqlite3_column_blob(st, i)
                                                    : static_cast<const void*>(sqlite3_column_text(st, i));
            const std::uint64_t size = static_cast<std::uint64_t>(sqlite3_column_bytes(st, i));
            EVP_DigestUpdate(ctx, &size, sizeof size);
            if (size) EVP_DigestUpdate(ctx, bytes, size);
          }
        }
      }
    }
    sqlite3_finalize(st);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, out, &length);
    EVP_MD_CTX_free(ctx);
    return std::string(reinterpret_cast<const char*>(out), length);
  }

  static Digests read_all(sqlite3* conn) {
    // Virtual tables keep their rows in tables of their own, which are read like any other.
    std::vector<std::pair<std::string, bool>> tables;  // name, whether it has a rowid
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(conn,
                           "SELECT name, sql LIKE '%WITHOUT ROWID%' FROM sqlite_schema "
                           "WHERE type = 'table' AND sql NOT LIKE 'CREATE VIRTUAL%' ORDER BY name",
                           -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                            sqlite3_column_int(st, 1) == 0);
    sqlite3_finalize(st);
    Digests out;
    out["sqlite_schema"] = digest_of(conn, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name");
    for (const auto& [name, has_rowid] : tables) {
      // The names come from the schema itself; quoted as identifiers.
      std::string quoted = "\"";
      for (char ch : name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      quoted += '"';
      out[name] = digest_of(conn, has_rowid ? "SELECT rowid, * FROM " + quoted + " ORDER BY rowid"
                                      : "SELECT * FROM " + quoted);
    }
    return out;
  }

  db::Database& db_;
  Marks marks_;
  std::shared_ptr<const Digests> digests_;
  std::size_t reads_ = 0;
  double seconds_ = 0;
};

// --- the books the calls meet ----------------------------------------------------------------

std::string days_ago(int n) {
  using namespace std::chrono;
  return dates::format(year_month_day{sys_days{clock::today()} - days{n}});
}

// A small set of books, made through the command table as the page makes them, so that the
// calls' plausible arguments (id 1 wherever an id goes) find something to record against, pay,
// void or delete: customer 1 with invoice 1, partly paid and past its due date, and estimate 1,
// past its expiry; vendor 1 with an unpaid bill 1; employee 1; bank account 1.
void open_books(const app::CommandTable& table, const app::StateRegistry& states,
                db::Database& db) {
  auto ok = [&](std::string_view name, json args) {
    return test::call_ok(table, states, name, std::move(args));
  };
  auto account = [&](std::string_view number) { return test::account_id(db, number); };
  ok("create_customer", {{"customer", {{"company_name", "Acme Supply"}}}});
  ok("create_bank_account", {{"account",
                              {{"name", "Operating"},
                               {"account_type", "checking"},
                               {"ledger_account_id", account("1010")},
                               {"current_balance", 0}}}});
  ok("create_invoice", {{"invoice",
                         {{"invoice_number", ""},
                          {"customer_id", 1},
                          {"invoice_date", days_ago(60)},
                          {"due_date", days_ago(30)},
                          {"status", "sent"},
                          {"line_items", json::array({{{"description", "Work"},
                                                       {"quantity", 4},
                                                       {"unit_price", 250},
                                                       {"line_order", 0}}})}}}});
  ok("record_payment", {{"payment",
                         {{"invoice_id", 1},
                          {"payment_date", days_ago(45)},
                          {"amount", 400},
                          {"bank_account_id", 1}}}});
  ok("create_estimate", {{"estimate",
                          {{"estimate_number", ""},
                           {"customer_id", 1},
                           {"estimate_date", days_ago(60)},
                           {"expiry_date", days_ago(30)},
                           {"status", "sent"},
                           {"line_items", json::array({{{"description", "Work"},
                                                        {"quantity", 2},
                                                        {"unit_price", 100},
                                                        {"line_order", 1}}})}}}});
  ok("create_vendor", {{"vendor", {{"company_name", "Paper Mill"}, {"is_active", true}}}});
  ok("create_bill", {{"bill",
                      {{"bill_number", ok("get_next_bill_number", json::object())},
                       {"vendor_id", 1},
                       {"bill_date", days_ago(40)},
                       {"due_date", days_ago(10)},
                       {"status", "unpaid"},
                       {"subtotal", 120},
                       {"tax_amount", 0},
                       {"total", 120},
                       {"amount_paid", 0},
                       {"balance_due", 120},
                       {"line_items", json::array({{{"account_id", account("6400")},
                                                    {"description", "Paper"},
                                                    {"quantity", 1},
                                                    {"unit_price", 120},
                                                    {"line_total", 120},
                                                    {"line_order", 0}}})}}}});
  ok("create_employee",
     {{"employee", {{"first_name", "Eve"}, {"last_name", "Stone"}, {"pay_rate", 52000}}}});
}

// Puts invoice 1 back to partly paid and estimate 1 back to sent when a call that succeeded has
// stored their overdue and expired statuses (the lists store them), so that every call finds
// those refreshes due: a call that loads them and is then refused must leave them unstored.
void keep_refreshes_due(db::Database& db) {
  auto c = db.lock();
  (void)c.exec(
      "UPDATE invoices SET status = 'partial' WHERE id = 1 AND status = 'overdue' "
      "AND amount_paid > 0.005 AND balance_due > 0.005;"
      "UPDATE estimates SET status = 'sent' WHERE id = 1 AND status = 'expired';");
}

// A command's reply, or what it threw.
using CallOutcome = std::pair<app::CommandReply, std::string>;

// One thread runs every call in turn, so the sweep does not pay for starting a thread per call
// (dear under the sanitizers), while the caller can still give up on a call that never answers.
class CallRunner {
 public:
  CallRunner() : worker_([this] { serve(); }) {}
  ~CallRunner() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
  }
  CallRunner(const CallRunner&) = delete;
  CallRunner& operator=(const CallRunner&) = delete;

  std::future<CallOutcome> run(std::function<CallOutcome()> work) {
    std::packaged_task<CallOutcome()> task(std::move(work));
    auto answer = task.get_future();
    {
      std::lock_guard lock(mutex_);
      next_ = std::move(task);
    }
    wake_.notify_one();
    return answer;
  }

 private:
  void serve() {
    for (;;) {
      std::packaged_task<CallOutcome()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || next_.valid(); });
        if (!next_.valid()) return;
        task = std::move(next_);
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::packaged_task<CallOutcome()> next_;
  bool stopping_ = false;
  std::thread worker_;  // last: it starts once the members it reads exist
};

// The sweep grows with every command, so the test runner runs it in shards side by side:
// VELQUORN_SWEEP_SHARD="i/n" takes every n-th command from the i-th (0-based). Unset, or not of
// that form, the whole table is swept.
struct Shard {
  std::size_t index = 0, count = 1;
};

Shard sweep_shard() {
  const char* text = std::getenv("VELQUORN_SWEEP_SHARD");
  Shard shard;
  if (!text) return shard;
  std::size_t index = 0, count = 0;
  char slash = 0, rest = 0;
  if (std::sscanf(text, "%zu%c%zu%c", &index, &slash, &count, &rest) == 3 && slash == '/' &&
      count > 0 && index < count)
    shard = {index, count};
  return shard;
}

// Words that only SQLite's or the system's own error texts use: a refusal carrying them shows the
// page the machinery instead of a sentence of the program's own.
constexpr std::string_view kMachineryWords[] = {
    // SQLite
    "constraint failed", "no such table", "no such column", "no such function", "no such savepoint",
    "datatype mismatch", "SQL logic error", "database is locked", "database table is locked",
    "SQLITE_", "SQLite reported:", "disk I/O error", "database or disk is full",
    "readonly database", "unable to open database", "file is not a database",
    "database disk image is malformed", "string or blob too big", "too many SQL variables",
    "cannot bind parameter", "column index out of range", "syntax error", "unrecognized token",
    "cannot start a transaction", "no transaction is active",
    // our own statement layer's, when a read of one record finds none
    "returned no row",
    // the system (strerror)
    "(os error", "No such file or directory", "Permission denied", "Is a directory",
    "Not a directory", "No space left on device", "Read-only file system",
    "Too many levels of symbolic links", "File name too long", "Invalid argument",
    "Resource temporarily unavailable", "Operation not permitted", "File exists"};

// The texts of a call that are longer than a refusal may quote: every string and object key in
// the payload, or the raw bytes. Walked with a list of its own, since the sweep sends deeply
// nested values.
std::vector<std::string_view> long_texts(const std::variant<json, std::string>& payload) {
  std::vector<std::string_view> out;
  // A text of more than four bytes a character's worth is long without counting its characters.
  const auto keep = [&](std::string_view text) {
    if (text.size() > 4 * json_words::kQuotedPrefix ||
        unicode::code_point_count(text) > json_words::kQuotedPrefix)
      out.push_back(text);
  };
  if (const auto* bytes = std::get_if<std::string>(&payload)) {
    keep(*bytes);
    return out;
  }
  std::vector<const json*> pending = {&std::get<json>(payload)};
  while (!pending.empty()) {
    const json* v = pending.back();
    pending.pop_back();
    if (v->is_string()) keep(v->get_ref<const std::string&>());
    if (!v->is_structured()) continue;
    for (auto it = v->begin(); it != v->end(); ++it) {
      if (v->is_object()) keep(it.key());
      pending.push_back(&*it);
    }
  }
  return out;
}

// Whether the refusal holds a run of more than kQuotedCharacters characters of one of the texts.
// Each run of that many characters plus one in the refusal is looked for in each text, but only
// when every byte of it occurs in that text at all, which rules out nearly every run cheaply.
// Which bytes occur is asked of the text only for the refusal's own bytes, with memchr: a sent
// text can be a megabyte, and walking it byte by byte for every refusal cost more than the calls.
bool quotes_too_much(std::string_view refusal, const std::vector<std::string_view>& sent) {
  constexpr std::size_t kRun = json_words::kQuotedPrefix + 1;
  std::vector<std::size_t> starts;  // where each character of the refusal starts
  for (std::size_t i = 0; i < refusal.size(); ++i)
    if ((static_cast<unsigned char>(refusal[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() < kRun) return false;
  starts.push_back(refusal.size());
  std::bitset<256> used;
  for (unsigned char c : refusal) used.set(c);
  for (std::string_view text : sent) {
    std::bitset<256> has;
    for (int c = 0; c < 256; ++c)
      if (used.test(c) && std::memchr(text.data(), c, text.size()) != nullptr) has.set(c);
    for (std::size_t first = 0; first + kRun < starts.size(); ++first) {
      const std::string_view run =
          refusal.substr(starts[first], starts[first + kRun] - starts[first]);
      if (!std::all_of(run.begin(), run.end(),
                       [&](char c) { return has.test(static_cast<unsigned char>(c)); }))
        continue;
      if (::memmem(text.data(), text.size(), run.data(), run.size()) != nullptr) return true;
    }
  }
  return false;
}

std::string refusal_fault(const std::string& text, const std::variant<json, std::string>& payload) {
  if (text.empty()) return "an empty refusal";
  if (text.size() > kLongestRefusal) return fmt::format("a refusal of {} bytes", text.size());
  for (std::string_view library : {"json.exception", "type must be", "parse_error", "type_error",
                                   "out_of_range", "basic_string", "std::", "stoi", "stod"})
    if (text.find(library) != std::string::npos) return "library text in the refusal";
  for (std::string_view words : kMachineryWords)
    if (text.find(words) != std::string::npos)
      return fmt::format("SQLite's or the system's text (\"{}\") in the refusal", words);
  if (quotes_too_much(text, long_texts(payload)))
    return fmt::format("more than {} characters of a value it was sent quoted back",
                       json_words::kQuotedPrefix);
  return {};
}

// A throw-away installation with the books above open, as the sweeps call commands in: its folder
// is the working folder (the files the commands write lie in it), and the update check asks a
// manifest server of its own on loopback, never the maker's.
class SweptCompany : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path company = dir_ / "companies" / "sweep";
    fs::create_directories(company);
    cwd_ = fs::current_path();
    fs::current_path(dir_.path());
    ::setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    previous_hook_ = platform::replace_restart_hook([] {});
    update_server_.emplace(test::HttpsServer::answer(200, R"({"version": "0.0.1"})"));
    ::setenv("no_proxy", "127.0.0.1", 1);
    update_service::FetchOptions update_source;
    update_source.url = update_server_->url("/velquorn/latest.json");
    update_source.trusted_certificates = test::test_certificate().certificate;
    update_service::set_manifest_source(update_source);
    // A port of this machine held closed for the sweep: bound, never listened on, so a connection
    // is refused, and no other program (another shard's `start_hosting`, say) can listen there.
    closed_socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(closed_socket_, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(closed_socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(closed_socket_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::uint16_t closed_port = ntohs(address.sin_port);
    // Payment calls go to that port, never to the real server.
    stripe_service::Endpoint nowhere;
    nowhere.base_url = fmt::format("http://127.0.0.1:{}/v1", closed_port);
    stripe_service::set_endpoint(nowhere);
    // A host the client commands are sent to is looked up here, to that port: nothing they try
    // reaches a name server, another machine or a host another test runs.
    net::client::set_lookup([closed_port](std::string_view, std::string_view) {
      return std::expected<std::vector<net::client::ResolvedAddress>, std::string>(
          std::vector<net::client::ResolvedAddress>{{"127.0.0.1", closed_port}});
    });

    app::SetupOptions options;
    options.diagnostics = [](std::string_view) {};
    ASSERT_TRUE(app::setup_app_in(states, company, dir_ / "root", options));
    states.manage<platform::Platform>(std::make_shared<platform::HeadlessPlatform>(
        platform::DataFolders{dir_ / "root", company}));
    db = states.find<db::Database>();
    ASSERT_TRUE(db);
    open_books(table, states, *db);
    ASSERT_FALSE(HasFailure()) << "the books for the sweep could not be made";
  }
  void TearDown() override {
    update_service::set_manifest_source(std::nullopt);
    stripe_service::set_endpoint(std::nullopt);
    net::client::set_lookup(nullptr);
    if (closed_socket_ >= 0) ::close(closed_socket_);
    platform::replace_restart_hook(previous_hook_);
    fs::current_path(cwd_);
  }

  test::TempDir dir_;
  fs::path cwd_;
  platform::RestartHook previous_hook_;
  int closed_socket_ = -1;
  std::optional<test::HttpsServer> update_server_;
  app::StateRegistry states;
  std::shared_ptr<db::Database> db;
  const app::CommandTable table = app::build_command_table();
};

TEST_F(SweptCompany, EveryCommandSurvivesMalformedArgumentsOnAThrowAwayCompany) {
  // The hooks run on the calling thread while a command runs; they are read once it has answered.
  CommittedWrites writes(db->lock().raw());
  CompanyContent content(*db);
  CallRunner runner;
  std::size_t calls = 0, refused = 0, commands = 0, position = 0;
  std::set<std::string> figure_faults;
  const Shard shard = sweep_shard();
  const auto started = std::chrono::steady_clock::now();

  for (const auto& entry : table.entries()) {
    if (position++ % shard.count != shard.index) continue;
    ++commands;
    for (auto& v : variants(entry)) {
      ++calls;
      app::CommandCall call;
      call.name = std::string(entry.name);
      call.payload = std::move(v.payload);
      keep_refreshes_due(*db);
      (void)writes.take();
      const auto before = content.read();

      // The call stays here, so that its payload can be held against the refusal; a call that
      // never answers ends the sweep before it goes.
      auto answer = runner.run([&entry, &states = states, &call]() -> CallOutcome {
        try {
          return {entry.run(call, states), {}};
        } catch (const std::exception& e) {
          return {{}, fmt::format("threw: {}", e.what())};
        } catch (...) {
          return {{}, "threw something"};
        }
      });
      if (answer.wait_for(kCallLimit) != std::future_status::ready) {
        ADD_FAILURE() << entry.name << " (" << v.what << ") did not answer within the limit";
        std::fflush(nullptr);
        std::_Exit(1);  // the call still runs; nothing after it can be trusted
      }
      auto [reply, thrown] = answer.get();
      if (!thrown.empty()) {
        ADD_FAILURE() << entry.name << " (" << v.what << ") " << thrown.substr(0, 300);
        continue;
      }
      if (reply.ok) {
        // A fault is reported by the call that made it, not again by every later call that
        // writes the same table.
        for (auto& fault : test::stored_figure_faults(*db, writes.take()))
          if (figure_faults.insert(fault).second)
            ADD_FAILURE() << entry.name << " (" << v.what << ") stored a figure that is not one: "
                          << fault;
        continue;
      }
      ++refused;
      if (const auto fault = refusal_fault(reply.body, call.payload); !fault.empty())
        ADD_FAILURE() << entry.name << " (" << v.what << "): " << fault << ": "
                      << reply.body.substr(0, 300);
      auto committed = writes.take();
      auto changed = CompanyContent::changed(*before, *content.read());
      // A scheduled backup that fails says so in the schedule, where the page shows the last
      // attempt's outcome: that row, and nothing else, is written along with its refusal.
      if (entry.name == "run_scheduled_backup_now" || entry.name == "run_scheduled_backup_if_due") {
        committed.erase("backup_schedule");
        std::erase(changed, std::string("backup_schedule"));
      }
      if (!committed.empty() || !changed.empty())
        ADD_FAILURE() << entry.name << " (" << v.what << ") was refused but changed "
                      << [&] {
                           std::set<std::string> tables(changed.begin(), changed.end());
                           tables.insert(committed.begin(), committed.end());
                           std::string names;
                           for (const auto& t : tables) names += (names.empty() ? "" : ", ") + t;
                           return names;
                         }() << ": " << reply.body.substr(0, 300);
    }
  }
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%zu calls to %zu of %zu commands (shard %zu of %zu), %zu refused, in %.1f s\n",
              calls, commands, table.entries().size(), shard.index + 1, shard.count, refused,
              seconds);
  std::printf("the company's contents read %zu times, in %.1f s\n", content.reads(),
              content.seconds());
}

// Whether a key of the arguments or of a record names a record by its id ("id", "entryId",
// "customer_id").
bool names_a_record(std::string_view key) {
  return key == "id" || key.ends_with("Id") || key.ends_with("_id");
}

// The plausible arguments with every id, of the command and of its records, set to `id`.
json with_every_id(const app::CommandEntry& e, std::int64_t id) {
  json args = json::object();
  for (const auto& a : e.args) {
    json v = plausible(a);
    if (names_a_record(a.key) && (a.shape == ArgShape::Whole || a.shape == ArgShape::Number))
      v = id;
    if (v.is_object())
      for (auto& [field, value] : v.items())
        if (names_a_record(field) && (value.is_number() || value.is_null())) value = id;
    args[std::string(a.key)] = std::move(v);
  }
  return args;
}

// Every command asked about records that do not exist: ids that were never given out, -1, and
// the books' first records where a table holds none. A missing record is told in the program's
// own words ("Journal entry 9 not found"), never with the statement layer's text about rows, and
// the refusal leaves the company as it was, its audit log included.
TEST_F(SweptCompany, EveryCommandTellsOfAMissingRecordInItsOwnWords) {
  CompanyContent content(*db);
  const Shard shard = sweep_shard();
  std::size_t position = 0;
  for (const auto& entry : table.entries()) {
    if (position++ % shard.count != shard.index) continue;
    if (std::ranges::none_of(entry.args, [](const ArgSpec& a) {
          return names_a_record(a.key) || a.shape == ArgShape::Record;
        }))
      continue;
    for (const std::int64_t id : {std::int64_t{999999}, std::int64_t{-1}, std::int64_t{1}}) {
      app::CommandCall call;
      call.name = std::string(entry.name);
      call.payload = with_every_id(entry, id);
      keep_refreshes_due(*db);
      const auto before = content.read();
      const auto reply = entry.run(call, states);
      if (reply.ok) continue;
      EXPECT_EQ(reply.body.find("returned no row"), std::string::npos)
          << entry.name << " with every id " << id << ": " << reply.body.substr(0, 300);
      const auto changed = CompanyContent::changed(*before, *content.read());
      EXPECT_TRUE(changed.empty()) << entry.name << " with every id " << id << " was refused but changed "
                                   << changed.front() << ": " << reply.body.substr(0, 300);
    }
  }
}

// The review-only rule of an accountant's copy, over every registered command called with plausible
// arguments: on the business's own books the rule refuses none of them; on a copy every command
// whose contract says it writes is refused with the copy's text, the journal-entry pair and the
// removal of the accountant's entries answer by their own rule (the accountant's entries only),
// and no other command changes the company.
TEST_F(SweptCompany, AnAccountantsCopyRefusesEveryWriteAndKeepsItsContents) {
  constexpr std::string_view kCopyRefusal =
      "Business rule violation: This is an accountant's copy of Acme Books, exported "
      "2025-03-01 10:15. It can be reviewed but not changed \u2014 changes belong in the "
      "business's own books.";
  constexpr std::string_view kBusinessEntryRefusal =
      "Business rule violation: This is an accountant's copy: the business's entries can be "
      "reviewed but not changed. Your own journal entries can be.";
  const Shard shard = sweep_shard();
  std::vector<const app::CommandEntry*> swept;
  std::size_t position = 0;
  for (const auto& entry : table.entries())
    if (position++ % shard.count == shard.index) swept.push_back(&entry);
  const auto plausible_call = [](const app::CommandEntry& entry) {
    json args = json::object();
    for (const auto& a : entry.args) args[std::string(a.key)] = plausible(a);
    app::CommandCall call;
    call.name = std::string(entry.name);
    call.payload = std::move(args);
    return call;
  };

  // The business's own books: whatever a call answers, it is not the copy's refusal.
  for (const auto* entry : swept) {
    const auto reply = entry->run(plausible_call(*entry), states);
    if (!reply.ok) {
      // (The removal of the accountant's entries names a copy in its own refusal.)
      EXPECT_EQ(reply.body.find("This is an accountant's copy"), std::string::npos)
          << entry->name << " was refused as in a copy: " << reply.body.substr(0, 300);
    }
  }

  test::exec_sql(*db,
                 "INSERT INTO accountant_copy (id, company_name, exported_at, app_version) "
                 "VALUES (1, 'Acme Books', '2025-03-01 10:15', '2.2.3')");
  // The reads that store what they found (an invoice's overdue status) store it now, as they
  // would the first time the copy is looked at; after that the copy holds what they would store.
  for (const auto* entry : swept)
    if (entry->contract.on_read == app::OnRead::stores_what_it_found)
      (void)entry->run(plausible_call(*entry), states);

  CompanyContent content(*db);
  for (const auto* entry : swept) {
    const auto before = content.read();
    const auto reply = entry->run(plausible_call(*entry), states);
    const auto changed = CompanyContent::changed(*before, *content.read());
    // Writes, and the few commands that write nothing yet are refused in a copy (hosting it).
    const bool writes = app::detail::refused_in_a_copy(entry->contract);
    if (entry->name == "update_journal_entry") {
      // Entry 1 is the business's, posted with the books' first invoice.
      EXPECT_EQ(reply.body, kBusinessEntryRefusal);
    } else if (entry->name == "create_journal_entry") {
      if (reply.ok) {
        EXPECT_EQ(test::query_text(*db, "SELECT source_type FROM journal_entries WHERE id = ?1",
                                   std::stoll(reply.body)),
                  "accountant");
      } else {
        EXPECT_NE(reply.body, kCopyRefusal);
      }
      continue;  // an entry of the accountant's own is what a copy may gain
    } else if (entry->name == "export_accountant_copy") {
      // A copy may be copied again; the record of the copy sent is all it writes.
      for (const auto& table_name : changed) EXPECT_EQ(table_name, "accountant_copies_sent");
      continue;
    } else if (entry->name == "remove_accountant_entry") {
      // Only the accountant's own entries leave a copy; the business's stay as they came.
      if (!reply.ok) {
        EXPECT_NE(reply.body, kCopyRefusal);
        EXPECT_TRUE(changed.empty()) << "a refused removal changed " << changed.front();
      }
      continue;
    } else if (writes) {
      // The rule is applied once the arguments are read: a call whose plausible arguments do not
      // read is refused for them first.
      EXPECT_FALSE(reply.ok) << entry->name << " ran in an accountant's copy";
      if (!reply.body.starts_with("invalid args")) {
        EXPECT_EQ(reply.body, kCopyRefusal) << entry->name;
      }
    } else if (!reply.ok) {
      EXPECT_NE(reply.body, kCopyRefusal)
          << entry->name << " is declared " << app::effect_name(entry->contract.effect)
          << " but was refused as a write";
    }
    EXPECT_TRUE(changed.empty()) << entry->name << " changed " << changed.front()
                                 << " and " << changed.size() - 1
                                 << " more tables in an accountant's copy";
  }
}

}  // namespace
}  // namespace velquorn
