#include "support/sql_query.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace velquorn::test {

namespace {

using Param = std::optional<std::int64_t>;

// Prepares the query, binds the parameters given, steps to the first row and hands it to `read`;
// nullopt (after failing the test) when the query fails, or when it finds no row and one is
// required.
template <typename Read>
auto first_value(db::Database& db, std::string_view sql, Param p1, Param p2, bool row_required,
                 Read read) -> decltype(read(std::declval<db::Statement&>())) {
  auto c = db.lock();
  auto st = c.prepare(sql);
  EXPECT_TRUE(st.has_value()) << sql << ": " << (st ? "" : st.error().message);
  if (!st) return std::nullopt;
  if (p1) st->bind(1, *p1);
  if (p2) st->bind(2, *p2);
  auto row = st->step();
  EXPECT_TRUE(row.has_value()) << sql << ": " << (row ? "" : row.error().message);
  if (row_required) {
    EXPECT_TRUE(row && *row) << sql << ": no row";
  }
  if (!row || !*row) return std::nullopt;
  return read(*st);
}

// The read's value, or nullopt after failing the test when the column is not of that type.
template <typename T>
std::optional<T> expect_read(Result<T> v, std::string_view sql) {
  EXPECT_TRUE(v.has_value()) << sql << ": " << (v ? "" : v.error().message);
  if (!v) return std::nullopt;
  return std::move(*v);
}

}  // namespace

std::string stored_rows(db::Database& db) {
  auto c = db.lock();
  std::vector<std::string> tables;
  {
    auto st = c.prepare(
        "SELECT name FROM sqlite_schema WHERE type = 'table' AND name != 'audit_log' ORDER BY name");
    EXPECT_TRUE(st.has_value());
    if (!st) return {};
    for (auto row = st->step(); row && *row; row = st->step())
      if (auto name = st->get_text(0)) tables.push_back(std::move(*name));
  }
  // Most tables of a test's company hold no row, and compiling a table's read cost more than
  // running it (the figure checks read the company many times over): the tables that hold rows
  // are found first, in statements of at most 400 parts (SQLite joins no more than 500 in one),
  // and only they are read. An empty table shows as its name alone either way.
  std::set<std::string> holding;
  for (std::size_t from = 0; from < tables.size(); from += 400) {
    std::string probe;
    for (std::size_t k = from; k < std::min(tables.size(), from + 400); ++k)
      probe += fmt::format("{}SELECT {} WHERE EXISTS (SELECT 1 FROM \"{}\")", probe.empty() ? "" : " UNION ALL ", k,
                           tables[k]);
    auto st = c.prepare(probe);
    EXPECT_TRUE(st.has_value()) << probe;
    if (!st) return {};
    for (auto row = st->step(); row && *row; row = st->step())
      if (auto k = st->get_int64(0)) holding.insert(tables[static_cast<std::size_t>(*k)]);
  }
  std::string out;
  for (const auto& table : tables) {
    if (!holding.contains(table)) {
      out += table + ":\n";
      continue;
    }
    // The names come from the schema itself. A table read whole comes in the order it is kept,
    // so an unchanged table reads the same.
    auto st = c.prepare(fmt::format("SELECT * FROM \"{}\"", table));
    EXPECT_TRUE(st.has_value()) << table;
    if (!st) continue;
    out += table + ":\n";
    for (auto row = st->step(); row && *row; row = st->step()) {
      for (int i = 0; i < st->column_count(); ++i) {
        if (st->is_null(i)) out += "NULL";
        else if (auto n = st->get_int64(i)) out += fmt::format("i{}", *n);
        else if (auto x = st->get_text(i)) out += "t" + *x;
        else if (auto d = st->get_real(i)) out += fmt::format("r{}", *d);
        else if (auto b = st->get_blob(i)) out += fmt::format("b{}", b->size());
        out += '|';
      }
      out += '\n';
    }
  }
  return out;
}

void exec_sql(db::Database& db, std::string_view sql) {
  auto c = db.lock();
  auto r = c.exec(sql);
  ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().message;
}

std::int64_t query_int(db::Database& db, std::string_view sql, Param p1, Param p2) {
  return first_value(db, sql, p1, p2, true, [&](db::Statement& st) {
           return expect_read(st.get_int64(0), sql);
         }).value_or(-1);
}

double query_real(db::Database& db, std::string_view sql, Param p1, Param p2) {
  return first_value(db, sql, p1, p2, true, [&](db::Statement& st) {
           return expect_read(st.get_real(0), sql);
         }).value_or(-1);
}

std::optional<std::string> query_text(db::Database& db, std::string_view sql, Param p1, Param p2) {
  auto v = first_value(db, sql, p1, p2, false, [&](db::Statement& st) {
    return expect_read(st.get_opt_text(0), sql);
  });
  return v ? *v : std::nullopt;
}

std::int64_t account_id(db::Database& db, std::string_view number) {
  auto c = db.lock();
  auto st = c.prepare("SELECT id FROM accounts WHERE account_number = ?1");
  EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().message);
  if (!st) return -1;
  st->bind(1, number);
  auto row = st->step();
  EXPECT_TRUE(row.has_value() && *row) << "no account numbered " << number;
  if (!row || !*row) return -1;
  return st->get_int64(0).value_or(-1);
}

std::int64_t add_bank_account(db::Database& db, std::string_view number) {
  exec_sql(db, fmt::format("INSERT OR IGNORE INTO accounts (account_number, name, account_type_id) "
                           "SELECT '{0}', 'Bank {0}', account_type_id FROM accounts WHERE "
                           "account_number = '1010'",
                           number));
  exec_sql(db, fmt::format("INSERT INTO bank_accounts (name, ledger_account_id) SELECT 'Bank {0}', id "
                           "FROM accounts WHERE account_number = '{0}'",
                           number));
  return query_int(db, "SELECT MAX(id) FROM bank_accounts");
}

double posted_to(db::Database& db, std::string_view number) {
  return query_real(db, fmt::format("SELECT COALESCE(SUM(l.debit_amount - l.credit_amount), 0) FROM "
                                    "journal_entry_lines l JOIN accounts a ON a.id = l.account_id "
                                    "WHERE a.account_number = '{}'",
                                    number));
}

}  // namespace velquorn::test
