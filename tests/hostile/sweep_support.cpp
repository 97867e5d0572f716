#include "hostile/sweep_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include <openssl/evp.h>

#include "app/setup.h"
#include "common/clock.h"
#include "common/dates.h"
#include "common/json_depth.h"
#include "common/text.h"
#include "models/record_io.h"
#include "models/banking/bank_categorize.h"
#include "models/ledger/recurring_templates.h"
#include "models/payroll/employee.h"
#include "models/sales/estimate.h"
#include "models/sales/invoice.h"
#include "models/sales/sales_order.h"
#include "net/client_connection.h"
#include "platform/headless_platform.h"
#include "services/desktop/update_service.h"
#include "services/sales/stripe_service.h"
#include "support/books_invariants.h"
#include "support/command_call.h"
#include "support/sql_query.h"

namespace velquorn::sweep {

namespace fs = std::filesystem;
using app::ArgShape;
using app::ArgSpec;

namespace {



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
// A refusal longer than this echoes input back.
constexpr std::size_t kLongestRefusal = 1200;

// A file command refuses a relative path before it writes anything, so the sweep names a file by
// its full path in the throw-away folder (the working folder while it runs).
bool names_a_file(std::string_view key) { return key == "path" || key == "filePath"; }

bool declared_date(const ArgSpec& a, std::string_view field);

}  // namespace

bool looks_like_date(std::string_view key) {
  return key.find("date") != std::string_view::npos || key.find("Date") != std::string_view::npos ||
         key == "as_of" || key == "asOf";
}

json plausible(const ArgSpec& a) {
  switch (a.shape) {
    case ArgShape::Flag: return false;
    case ArgShape::Whole: return 1;
    case ArgShape::Number: return 1.0;
    case ArgShape::Text:
      // A text of a few words only (a status, a kind) is described by one of them.
      if (a.sample.is_string()) return a.sample;
      if (names_a_file(a.key)) return (fs::current_path() / "swept-file").string();
      return a.date || looks_like_date(a.key) ? json("2024-01-31") : json("x");
    case ArgShape::List: return json::array();
    case ArgShape::Record: {
      if (!a.sample.is_object()) return json::object();
      // A default record leaves its dates empty; a real day lets the calls get past the date
      // checks to the fields behind them. Its ids and references are 0 or null; 1 names the
      // books' own records, so the calls reach something they can change.
      json record = a.sample;
      for (auto& [field, value] : record.items()) {
        if ((looks_like_date(field) || declared_date(a, field)) && value == "") value = "2024-01-31";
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
namespace {

constexpr std::size_t kWithinTheLimit = kMaxJsonDepth - 4;

// Values of each JSON kind, numbers beyond every limit, a huge string, broken UTF-8 and lists
// nested as deep as a call may hold them; for a key that names a date, texts that are not real
// days as well. The huge string stands here as a discarded value, which equals nothing: the
// variants lend it (see Call) rather than hold a copy each.
std::vector<json> hostile_values(std::string_view key, const json& like, bool date) {
  std::vector<json> out = {nullptr, true, json::array(), json::object(), "x", -1, 1.5, 1e308, -1e308,
                           std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::uint64_t>::max(),
                           json(json::value_t::discarded), "\xff\xfe broken", nested(kWithinTheLimit, false)};
  if (date || looks_like_date(key)) {
    for (const char* day : {"2024-02-30", "0000-00-00", "99999-12-31", "2024-1-1", "banana", "2024-99-99", ""})
      out.emplace_back(day);
    out.emplace_back(std::string("2024-01-01\0", 11));
  }
  std::erase_if(out, [&](const json& v) { return v == like; });
  return out;
}

// Whether a value of this type is a date, also when optional.
bool date_type(const models::record::TypeInfo* type) {
  using models::record::ValueKind;
  if (type && type->kind == ValueKind::optional) type = type->item;
  return type && type->kind == ValueKind::date;
}

// Whether the record the argument holds declares `field` a date.
bool declared_date(const ArgSpec& a, std::string_view field) {
  if (!a.record) return false;
  for (const auto& f : a.record().fields)
    if (f.key == field) return date_type(f.type);
  return false;
}

}  // namespace

// A huge text is cut before it is written out, which would otherwise cost the sweep more than
// many a call.
std::string shown(const json& v) {
  if (v.is_string() && v.get_ref<const std::string&>().size() > 40)
    return json(v.get_ref<const std::string&>().substr(0, 40))
        .dump(-1, ' ', true, json::error_handler_t::replace)
        .substr(0, 40);
  return v.dump(-1, ' ', true, json::error_handler_t::replace).substr(0, 40);
}

namespace {

// The values lent to the calls (see Call), each made the first time it is asked for.
json& deep_value(bool objects) {
  static json lists = nested(kPastTheLimit, false);
  static json maps = nested(kPastTheLimit, true);
  return objects ? maps : lists;
}
json& long_list(const std::string& name, const json& element, std::size_t length) {
  static std::map<std::pair<std::string, std::size_t>, json> made;
  auto [it, fresh] = made.try_emplace({name, length}, json::array());
  if (fresh)
    for (std::size_t i = 0; i < length; ++i) it->second.push_back(element);
  return it->second;
}

// A text of `size` letters. Lent rather than copied into each variant: a megabyte copied for
// every argument of every command, and 64 kB for every field of its records, cost the sweep more
// in allocating and faulting in fresh pages than many of its calls.
json& huge_text(std::size_t size) {
  static std::map<std::size_t, json> made;
  auto [it, fresh] = made.try_emplace(size);
  if (fresh) it->second = std::string(size, 'A');
  return it->second;
}

}  // namespace

std::vector<Call> variants(std::span<const ArgSpec> args, const Sizes& sizes) {
  json& argument_text = huge_text(sizes.argument_text);
  json& field_text = huge_text(sizes.field_text);
  std::vector<Call> calls;
  json base = json::object();
  for (const auto& a : args) base[std::string(a.key)] = plausible(a);

  calls.push_back({"raw bytes", std::string("\x01\x02 not json")});
  for (json v : {json(nullptr), json::array(), json("x"), json(7)})
    calls.push_back({"payload " + v.dump(), v});
  calls.push_back({fmt::format("payload of lists {} deep", kPastTheLimit), nullptr, &deep_value(false)});
  calls.push_back({"no arguments", json::object()});
  {
    json extra = base;
    extra["zzUnknownKey"] = nullptr;
    extra["__proto__"] = json::object({{"admin", true}});
    calls.push_back({"unknown keys", std::move(extra), &argument_text, json::json_pointer() / "zzUnknownKey"});
  }
  for (const auto& a : args) {
    const std::string key(a.key);
    json missing = base;
    missing.erase(key);
    calls.push_back({key + " missing", std::move(missing)});
    for (bool objects : {false, true}) {
      json p = base;
      p[key] = nullptr;
      calls.push_back({fmt::format("{} = {} nested {} deep", key, objects ? "objects" : "lists",
                                   kPastTheLimit),
                       std::move(p), &deep_value(objects), json::json_pointer() / key});
    }
    // Values and payloads are moved, not copied: the huge text would otherwise be copied twice
    // more for every argument of every command.
    for (auto& v : hostile_values(key, base[key], a.date)) {
      const bool huge = v.is_discarded();
      std::string what = fmt::format("{} = {}", key, shown(huge ? argument_text : v));
      json p = base;
      p[key] = huge ? json(nullptr) : std::move(v);
      if (huge)
        calls.push_back({std::move(what), std::move(p), &argument_text, json::json_pointer() / key});
      else
        calls.push_back({std::move(what), std::move(p)});
    }
    if (!a.sample.is_object() || !sizes.record_fields) continue;
    for (const auto& [field, value] : a.sample.items()) {
      json without = base;
      without[key].erase(field);
      calls.push_back({fmt::format("{}.{} missing", key, field), std::move(without)});
      for (auto& v : hostile_values(field, value, declared_date(a, field))) {
        const bool huge = v.is_discarded();
        std::string what = fmt::format("{}.{} = {}", key, field, shown(huge ? field_text : v));
        json p = base;
        p[key][field] = huge ? json(nullptr) : std::move(v);
        if (huge)
          calls.push_back({std::move(what), std::move(p), &field_text, json::json_pointer() / key / field});
        else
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
        for (auto& v : hostile_values(item_field, item_value, false)) {
          const bool huge = v.is_discarded();
          std::string what =
              fmt::format("{}.{}[0].{} = {}", key, field, item_field, shown(huge ? field_text : v));
          json p = one;
          p[key][field][0][item_field] = huge ? json(nullptr) : std::move(v);
          if (huge)
            calls.push_back({std::move(what), std::move(p), &field_text,
                             json::json_pointer() / key / field / std::size_t{0} / item_field});
          else
            calls.push_back({std::move(what), std::move(p)});
        }
      }
      json many = base;
      many[key][field] = nullptr;
      calls.push_back({fmt::format("{}.{} with {} elements", key, field, sizes.long_list), std::move(many),
                       &long_list(element->first, element->second, sizes.long_list),
                       json::json_pointer() / key / field});
    }
  }
  return calls;
}

// --- what an accepted call stored ----------------------------------------------------------

namespace {

// A column of a table as the declared records read it from the page.
struct ColumnRule {
  std::string column;
  bool date = false;
  std::size_t max_chars = 0;  // 0: no bound
};

// Every table's columns that a declared record reads from the page as a date or as a bounded
// text. Where two records read one column, it is a date when either reads it as one, and its
// bound is the wider.
const std::map<std::string, std::vector<ColumnRule>>& declared_columns() {
  static const auto rules = [] {
    std::map<std::string, std::map<std::string, ColumnRule>> by_table;
    for (const auto& r : models::record::declared_records()) {
      if (r.rows != models::record::RowSource::table || !r.reads) continue;
      for (const auto& f : r.shape().fields) {
        if (!f.read() || !f.has_column || f.joined) continue;
        const bool date = date_type(f.type);
        if (!date && f.max_chars == 0) continue;
        auto& rule = by_table[std::string(r.table)][std::string(f.column)];
        rule.column = f.column;
        rule.date = rule.date || date;
        rule.max_chars = std::max(rule.max_chars, f.max_chars);
      }
    }
    std::map<std::string, std::vector<ColumnRule>> out;
    for (auto& [table, columns] : by_table)
      for (auto& [name, rule] : columns) out[table].push_back(rule);
    return out;
  }();
  return rules;
}

}  // namespace

std::vector<std::string> stored_field_faults(db::Database& db, const std::set<std::string>& tables) {
  std::vector<std::string> faults;
  const auto& rules = declared_columns();
  auto c = db.lock();
  for (const auto& table : tables) {
    const auto found = rules.find(table);
    if (found == rules.end()) continue;
    for (const auto& rule : found->second) {
      const std::string sql =
          rule.date ? fmt::format("SELECT rowid, \"{}\" FROM \"{}\" WHERE typeof(\"{}\") = 'text'",
                                  rule.column, table, rule.column)
                    : fmt::format("SELECT rowid, '' FROM \"{}\" WHERE typeof(\"{}\") = 'text' AND "
                                  "length(\"{}\") > {} LIMIT 1",
                                  table, rule.column, rule.column, rule.max_chars);
      auto st = c.prepare(sql);
      if (!st) continue;
      while (true) {
        const auto row = st->step();
        if (!row || !*row) break;
        const auto rowid = st->get_int64(0).value_or(0);
        if (rule.date) {
          const auto text = st->get_text(1).value_or("");
          if (dates::parse(text, dates::Form::Strict)) continue;
          faults.push_back(fmt::format("{}.{} of row {} holds {}, which is no date", table, rule.column,
                                       rowid, shown(json(text))));
        } else {
          faults.push_back(fmt::format("{}.{} of row {} holds more than {} characters", table,
                                       rule.column, rowid, rule.max_chars));
        }
        if (rule.date) break;  // one row names the fault
      }
    }
  }
  return faults;
}

// --- the books the calls meet ----------------------------------------------------------------

namespace {
std::string days_ago(int n) {
  using namespace std::chrono;
  return dates::format(year_month_day{sys_days{clock::today()} - days{n}});
}
}  // namespace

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
//
// Run before every call, so through the connection's kept statements: compiling the two updates,
// with the tables' triggers they carry, cost more than many a call. Most calls store neither
// status, so the rows are asked first: an update that changes nothing still takes the write lock
// and commits.
void keep_refreshes_due(db::Database& db) {
  auto c = db.lock();
  const bool due = [&] {
    auto st = c.prepare(
        "SELECT EXISTS (SELECT 1 FROM invoices WHERE id = 1 AND status = 'overdue' "
        "AND amount_paid > 0.005 AND balance_due > 0.005) "
        "OR EXISTS (SELECT 1 FROM estimates WHERE id = 1 AND status = 'expired')");
    if (!st) return true;
    const auto row = st->step();
    return !row || !*row || st->get_int64(0).value_or(1) != 0;
  }();
  if (!due) return;
  for (std::string_view sql :
       {"UPDATE invoices SET status = 'partial' WHERE id = 1 AND status = 'overdue' "
        "AND amount_paid > 0.005 AND balance_due > 0.005",
        "UPDATE estimates SET status = 'sent' WHERE id = 1 AND status = 'expired'"})
    if (auto st = c.prepare(sql)) (void)st->run();
}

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

namespace {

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

// A text longer than a refusal may quote; one of more than four bytes a character's worth is
// long without counting its characters.
bool long_text(std::string_view text) {
  return text.size() > 4 * json_words::kQuotedPrefix || unicode::code_point_count(text) > json_words::kQuotedPrefix;
}

// The long texts of a value: every string and object key, or the raw bytes. Walked with a list of
// its own, since the sweep sends deeply nested values, and through the containers themselves,
// as the library's iterators cost several times as much under the sanitizers. `skip`, a value
// within it whose texts are found apart, is passed over.
void add_long_texts(const json& value, const json* skip, std::vector<std::string_view>& out) {
  std::vector<const json*> pending = {&value};
  while (!pending.empty()) {
    const json* v = pending.back();
    pending.pop_back();
    if (v == skip) continue;
    if (v->is_string()) {
      if (const auto& text = v->get_ref<const std::string&>(); long_text(text)) out.push_back(text);
    } else if (v->is_array()) {
      for (const json& e : v->get_ref<const json::array_t&>()) pending.push_back(&e);
    } else if (v->is_object()) {
      for (const auto& [key, e] : v->get_ref<const json::object_t&>()) {
        if (long_text(key)) out.push_back(key);
        pending.push_back(&e);
      }
    }
  }
}

// A long text a call sent, and the bytes that occur in it when they are known already.
struct SentText {
  std::string_view text;
  const std::bitset<256>* bytes = nullptr;
};

// A lent value's long text, kept with the bytes that occur in it.
struct KeptText {
  std::string text;
  std::bitset<256> bytes;
};

// The long texts of a lent value, found the first time it is lent and kept: the same few values
// go to every argument of every command, and walking a list of thousands of records again for
// each refusal cost the sweep a tenth of its time, as did asking a megabyte of text again for
// each byte of each refusal. Each text is kept once (a long list repeats one element's) and as a
// copy, so that what is kept does not depend on where the value lies.
const std::vector<KeptText>& lent_long_texts(const json* lent, const json& value) {
  static std::mutex guard;
  static std::map<const json*, std::vector<KeptText>> found;
  std::lock_guard lock(guard);
  auto [it, fresh] = found.try_emplace(lent);
  if (fresh) {
    std::vector<std::string_view> texts;
    add_long_texts(value, nullptr, texts);
    for (std::string_view text : std::set<std::string_view>(texts.begin(), texts.end())) {
      KeptText& kept = it->second.emplace_back(KeptText{std::string(text), {}});
      for (unsigned char c : text) kept.bytes.set(c);
    }
  }
  return it->second;
}

// The long texts of a call whose payload now stands in `payload` (its own, or the one it was
// moved into), its lent value in its place.
std::vector<SentText> long_texts(const Call& call, const std::variant<json, std::string>& payload) {
  std::vector<std::string_view> own;
  std::vector<SentText> out;
  if (const auto* bytes = std::get_if<std::string>(&payload)) {
    if (long_text(*bytes)) own.push_back(*bytes);
  } else {
    const json& whole = std::get<json>(payload);
    const json* lent = call.lent ? &whole.at(call.at) : nullptr;
    add_long_texts(whole, lent, own);
    if (lent)
      for (const KeptText& kept : lent_long_texts(call.lent, *lent)) out.push_back({kept.text, &kept.bytes});
  }
  for (std::string_view text : own) out.push_back({text});
  return out;
}

// Whether the refusal holds a run of more than kQuotedCharacters characters of one of the texts.
// Each run of that many characters plus one in the refusal is looked for in each text, but only
// when every byte of it occurs in that text at all, which rules out nearly every run cheaply.
// Which bytes occur is known of a lent text, and asked of any other only for the refusal's own
// bytes, with memchr: a sent text can be a megabyte, and walking it byte by byte for every
// refusal cost more than the calls.
// Nor is the payload walked for its texts when the refusal is too short to quote one: a payload
// can be a list of thousands of records.
bool quotes_too_much(std::string_view refusal, const Call& call, const std::variant<json, std::string>& payload) {
  constexpr std::size_t kRun = json_words::kQuotedPrefix + 1;
  std::vector<std::size_t> starts;  // where each character of the refusal starts
  for (std::size_t i = 0; i < refusal.size(); ++i)
    if ((static_cast<unsigned char>(refusal[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() < kRun) return false;
  starts.push_back(refusal.size());
  const std::vector<SentText> sent = long_texts(call, payload);
  std::bitset<256> used;
  for (unsigned char c : refusal) used.set(c);
  for (const auto& [text, known_bytes] : sent) {
    std::bitset<256> has;
    if (known_bytes) {
      has = *known_bytes & used;
    } else {
      for (int c = 0; c < 256; ++c)
        if (used.test(c) && std::memchr(text.data(), c, text.size()) != nullptr) has.set(c);
    }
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

}  // namespace

std::string refusal_fault(const std::string& text, const Call& call,
                          const std::variant<json, std::string>& payload) {
  if (text.empty()) return "an empty refusal";
  if (text.size() > kLongestRefusal) return fmt::format("a refusal of {} bytes", text.size());
  for (std::string_view library : {"json.exception", "type must be", "parse_error", "type_error",
                                   "out_of_range", "basic_string", "std::", "stoi", "stod"})
    if (text.find(library) != std::string::npos) return "library text in the refusal";
  for (std::string_view words : kMachineryWords)
    if (text.find(words) != std::string::npos)
      return fmt::format("SQLite's or the system's text (\"{}\") in the refusal", words);
  if (quotes_too_much(text, call, payload))
    return fmt::format("more than {} characters of a value it was sent quoted back",
                       json_words::kQuotedPrefix);
  return {};
}

namespace {

// The books made once in a process, in an installation of their own, and written out whole as
// one file (no write-ahead log beside it) for each test to copy.
fs::path seeded_books(const app::CommandTable& table) {
  static test::TempDir folder;
  static const fs::path file = [&] {
    const fs::path company = folder / "companies" / "seed";
    fs::create_directories(company);
    app::StateRegistry seeding;
    app::SetupOptions options;
    options.diagnostics = [](std::string_view) {};
    if (!app::setup_app_in(seeding, company, folder / "root", options)) {
      ADD_FAILURE() << "the installation for the sweep's books could not be made";
      return fs::path();
    }
    seeding.manage<platform::Platform>(std::make_shared<platform::HeadlessPlatform>(
        platform::DataFolders{folder / "root", company}));
    auto books = seeding.find<db::Database>();
    open_books(table, seeding, *books);
    const fs::path out = folder / "seeded.db";
    if (!books->lock().exec(fmt::format("VACUUM INTO '{}'", out.string()))) {
      ADD_FAILURE() << "the sweep's books could not be written out";
      return fs::path();
    }
    return out;
  }();
  return file;
}

}  // namespace

void SweptCompany::SetUp() {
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
  closed_port_ = closed_port;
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

  const fs::path seeded = seeded_books(table);
  ASSERT_FALSE(seeded.empty()) << "the books for the sweep could not be made";
  fs::copy_file(seeded, company / app::kDatabaseFile);
  app::SetupOptions options;
  options.diagnostics = [](std::string_view) {};
  ASSERT_TRUE(app::setup_app_in(states, company, dir_ / "root", options));
  states.manage<platform::Platform>(std::make_shared<platform::HeadlessPlatform>(
      platform::DataFolders{dir_ / "root", company}));
  db = states.find<db::Database>();
  ASSERT_TRUE(db);
  // Thrown away with its folder, as every test company (support/company_fixture.cpp).
  (void)db->lock().exec("PRAGMA synchronous = OFF");
}

void SweptCompany::TearDown() {
  update_service::set_manifest_source(std::nullopt);
  stripe_service::set_endpoint(std::nullopt);
  net::client::set_lookup(nullptr);
  if (closed_socket_ >= 0) ::close(closed_socket_);
  platform::replace_restart_hook(previous_hook_);
  fs::current_path(cwd_);
}

std::string table_names(const std::vector<std::string>& changed, const std::set<std::string>& committed) {
  std::set<std::string> tables(changed.begin(), changed.end());
  tables.insert(committed.begin(), committed.end());
  std::string names;
  for (const auto& t : tables) names += (names.empty() ? "" : ", ") + t;
  return names;
}

}  // namespace velquorn::sweep
