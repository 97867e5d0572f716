#include "db/register_functions.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "db/database.h"

namespace velquorn::db {

namespace {

// Set once at the program's start, before any thread reads it; atomic for the tests that set
// other rules for a while.
std::atomic<const RegisterRules*> program_rules{nullptr};

std::optional<std::string_view> text_argument(sqlite3_value** argv, int i) {
  if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return std::nullopt;
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
  const auto n = static_cast<std::size_t>(sqlite3_value_bytes(argv[i]));
  return p ? std::string_view(p, n) : std::string_view();
}

// The sources of a line's texts from the twelve arguments both functions below begin with, in
// the order register_functions.h gives.
RegisterLineSources line_sources(sqlite3_value** argv) {
  const auto text = [&](int i) { return text_argument(argv, i); };
  RegisterLineSources s;
  s.source_type = text(0).value_or("");
  s.entry_description = text(1);
  s.line_description = text(2);
  s.bank_lines = sqlite3_value_int64(argv[3]);
  s.detail_type = text(4);
  s.detail_payee = text(5);
  s.detail_number = text(6);
  s.doc_reference = text(7);
  s.vendor_name = text(8);
  s.customer_company = text(9);
  s.customer_first = text(10);
  s.customer_last = text(11);
  return s;
}

// What the functions were registered with on one connection, riding along as their own data: no
// look at the program's rules for every row made. SQLite lets it go (let_go below) when the
// functions are registered again or the connection closes.
struct Registered {
  const sqlite3* handle;
  const RegisterRules* rules;
};

// The rules each open connection's functions were registered with. Registering a function
// again has SQLite expire every statement prepared on the connection, which a notice of another
// program's commit would otherwise do each time (each cached statement then prepared again at
// its next use). An entry goes when SQLite lets its functions go, so a handle closed and given
// out again never finds another's.
std::mutex registered_mutex;
std::unordered_map<const sqlite3*, const Registered*> registered;

void let_go(void* data) {
  const auto* r = static_cast<const Registered*>(data);
  {
    std::lock_guard g(registered_mutex);
    const auto at = registered.find(r->handle);
    if (at != registered.end() && at->second == r) registered.erase(at);
  }
  delete r;
}

const RegisterRules* registered_rules(const sqlite3* handle) {
  std::lock_guard g(registered_mutex);
  const auto at = registered.find(handle);
  return at == registered.end() ? nullptr : at->second->rules;
}

const RegisterRules& rules_of(sqlite3_context* ctx) {
  return *static_cast<const Registered*>(sqlite3_user_data(ctx))->rules;
}

void payee_key_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const std::string key = rules_of(ctx).payee_key(line_sources(argv));
  sqlite3_result_text64(ctx, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void searched_words_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const std::string words = rules_of(ctx).searched_words(
      {.line = line_sources(argv), .detail_memo = text_argument(argv, 12), .other_lines = sqlite3_value_int64(argv[13])});
  sqlite3_result_blob64(ctx, words.data(), words.size(), SQLITE_TRANSIENT);
}

// One memmem over the words instead of a compare at every byte of them: a search asks it of every
// row of a long register.
void words_hold_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const void* words = sqlite3_value_blob(argv[0]);
  const auto words_size = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
  const void* sought = sqlite3_value_blob(argv[1]);
  const auto sought_size = static_cast<std::size_t>(sqlite3_value_bytes(argv[1]));
  sqlite3_result_int(ctx, sought_size == 0 || (words && sought && memmem(words, words_size, sought, sought_size)));
}

bool whole(const RegisterRules* rules) { return rules && rules->payee_key && rules->searched_words; }

}  // namespace

const RegisterRules* set_register_rules(const RegisterRules* rules) { return program_rules.exchange(rules); }

bool register_rules_set() { return whole(program_rules.load()); }

Status make_register_functions(Connection& conn) {
  const RegisterRules* rules = program_rules.load();
  if (!whole(rules)) return fail(AppError::other(std::string(kRegisterRulesMissing)));
  sqlite3* handle = conn.raw();
  if (registered_rules(handle) == rules) return {};
  // Each function that reads the rules has a record of its own, since SQLite hands each one's
  // data to the destructor when that function is replaced or closed; the payee key's is the
  // one the handle's entry names.
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  auto* payee = new Registered{handle, rules};
  // SQLite lets the data go itself where the registering fails, as it does the one replaced
  // (which takes the handle's entry with it): the entry is set only once all three are made.
  if (sqlite3_create_function_v2(handle, "vq_register_payee", 12, kFlags, payee, payee_key_function, nullptr, nullptr,
                                 let_go) != SQLITE_OK ||
      sqlite3_create_function_v2(handle, "vq_register_words", 14, kFlags, new Registered{nullptr, rules},
                                 searched_words_function, nullptr, nullptr, let_go) != SQLITE_OK ||
      sqlite3_create_function_v2(handle, "vq_register_words_hold", 2, kFlags, nullptr, words_hold_function, nullptr,
                                 nullptr, nullptr) != SQLITE_OK)
    return fail(AppError::database(sqlite3_errmsg(handle)));
  std::lock_guard g(registered_mutex);
  registered[handle] = payee;
  return {};
}

}  // namespace velquorn::db
