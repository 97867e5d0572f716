// Compares the schema that the migration steps build in a new company file with the manifest
// in tests/data/schema_manifest.txt, which was written from the table descriptions independently
// of the migration SQL. Every difference is reported, each naming its table and column or index,
// so one run shows the whole list instead of the first mismatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/statement.h"
#include "support/company_fixture.h"
#include "support/test_paths.h"

namespace velquorn::db {
namespace {

// Size of the final schema.
constexpr std::size_t kTableCount = 130;  // without sqlite_sequence
// The sizes are held against the manifest and the new file separately. An object left out of both
// would pass the comparison, as the two would agree, but not these counts. Objects whose names
// begin with perf_ are not in them.
constexpr std::size_t kViewCount = 1;
constexpr std::size_t kTriggerCount = 44;
// Counts the indexes made by CREATE INDEX. Those that SQLite makes for a constraint are counted
// apart, below.
constexpr std::size_t kNamedIndexCount = 172;
// UNIQUE constraints (34) and text or composite primary keys (8) get SQLite's own indexes.
constexpr std::size_t kAutoIndexCount = 42;

// ---------------------------------------------------------------------------------------------
// The facts that are compared, read either from the manifest or from a database.

struct ColumnFact {
  std::string name;
  std::string type;
  // An INTEGER PRIMARY KEY that is not also declared NOT NULL is reported as 0 here, although it
  // does not store a NULL.
  int notnull = 0;
  // The default as SQL text and not as a value, so a quoted '0' and a bare 0 count as different.
  std::string dflt;  // "-" for none
  // 0 for a column outside the primary key, otherwise its place in the key counted from 1. A key
  // of two columns gives 1 and 2.
  int pk = 0;
};

struct IndexFact {
  int unique = 0;
  // One string for the whole list, so the order of the columns counts: "a,b" and "b,a" are
  // different indexes.
  std::string columns;  // "a,b", with " COLLATE X" / " DESC" where they apply
  std::string where;    // "-" for a full index
};

// What has an order that counts is kept in a vector. References and UNIQUE constraints are
// multisets, because the same text may stand twice and a missing second copy is a difference.
struct TableFacts {
  std::vector<ColumnFact> columns;
  bool autoincrement = false;
  // From the manifest these are as written and from the database already normalized, so compare()
  // normalizes the manifest's side before it looks at them.
  std::vector<std::string> checks;
  std::multiset<std::string> fks;      // "col -> table(col) ON DELETE action"
  std::multiset<std::string> uniques;  // "a,b"
  std::map<std::string, IndexFact> indexes;
  std::set<std::string> triggers;
  std::size_t pk_autoindexes = 0;  // only counted for the database
};

struct SchemaFacts {
  // A table also gets an entry when only a trigger names it. An entry without columns therefore
  // means that the table itself was not found, and the comparison and the totals test for that.
  std::map<std::string, TableFacts> tables;
  std::map<std::string, std::string> views;  // name -> "col,col,..."
};

// Both readers build their references here, so equal references give equal text, such as "name ->
// others(id) ON DELETE CASCADE", and a difference can be printed as it is.
std::string fk_text(std::string_view from, std::string_view table, std::string_view to,
                    std::string_view on_delete) {
  std::string s;
  s.append(from).append(" -> ").append(table).append("(").append(to).append(") ON DELETE ");
  s.append(on_delete);
  return s;
}

// Empty pieces are kept: "a", tab, tab, "b" gives three fields, and an empty text gives one empty
// field. The result is thus never empty, and a stray tab shows up as a wrong number of fields.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t pos = s.find(sep, start);
    // With no separator left, the length passed is npos, which takes the rest of the text as the
    // last piece.
    out.emplace_back(s.substr(start, pos == std::string_view::npos ? pos : pos - start));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

std::string lower(std::string s) {
  // std::tolower is defined for values of unsigned char and EOF, so a plain char that is negative
  // has to be converted first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Lower case, whitespace runs collapsed to one space and dropped next to punctuation, so that
// SQL texts compare by their tokens rather than by their layout.
std::string normalize_sql(std::string_view sql) {
  // First pass. A run of whitespace is only remembered and then written as one space before the
  // next character, so none appears at the start or the end.
  std::string collapsed;
  bool space = false;
  for (char c : sql) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = true;
      continue;
    }
    if (space && !collapsed.empty()) collapsed.push_back(' ');
    space = false;
    collapsed.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  std::string out;
  // Second pass: "CHECK ( qty > 0 )" is now "check ( qty > 0 )" and becomes "check(qty>0)". The
  // search for "check(" and the trigger patterns in Reader::read() depend on exactly this spacing,
  // so a change to this set of characters changes what they find.
  auto punct = [](char c) { return std::string_view("(),;=+-*/<>").find(c) != std::string_view::npos; };
  for (std::size_t i = 0; i < collapsed.size(); ++i) {
    char c = collapsed[i];
    if (c == ' ' && ((i > 0 && punct(collapsed[i - 1])) ||
                     (i + 1 < collapsed.size() && punct(collapsed[i + 1])))) {
      continue;
    }
    out.push_back(c);
  }
  while (!out.empty() && (out.back() == ';' || out.back() == ' ')) out.pop_back();
  return out;
}

// The condition of a partial index, normalized; "-" when the index has none.
std::string partial_condition(std::string_view create_sql) {
  // In the normalized text "ON t(x) WHERE x" has become "on t(x)where x", which is why a closing
  // parenthesis counts as a word boundary below.
  std::string norm = normalize_sql(create_sql);
  // The last WHERE that stands as a word: after a space or ')', before a space or '('.
  std::size_t pos = std::string::npos;
  // Goes on to the end and keeps the last match. The 5 is the length of "where"; a name such as
  // "whereabouts" fails the test after the word and is passed over.
  for (std::size_t at = norm.find("where"); at != std::string::npos; at = norm.find("where", at + 1)) {
    bool before = at > 0 && (norm[at - 1] == ' ' || norm[at - 1] == ')');
    bool after = at + 5 < norm.size() && (norm[at + 5] == ' ' || norm[at + 5] == '(');
    if (before && after) pos = at;
  }
  if (pos == std::string::npos) return "-";
  std::string cond = norm.substr(pos + 5);
  if (!cond.empty() && cond.front() == ' ') cond.erase(0, 1);
  // Repeats, so that "((x is not null))" loses both pairs.
  while (cond.size() >= 2 && cond.front() == '(' && cond.back() == ')') {
    // Drop one pair of parentheses only when it encloses the whole condition.
    int depth = 0;
    // In "(a)and(b)" the depth is back at 0 after the third character with text still to come, so
    // the first and last parentheses are not a pair and must stay. In "(a and(b))" it reaches 0
    // only at the end, and the pair goes.
    bool encloses = true;
    for (std::size_t i = 0; i < cond.size(); ++i) {
      if (cond[i] == '(') ++depth;
      if (cond[i] == ')') --depth;
      if (depth == 0 && i + 1 < cond.size()) {
        encloses = false;
        break;
      }
    }
    if (!encloses) break;
    cond = cond.substr(1, cond.size() - 2);
  }
  return cond;
}

// ---------------------------------------------------------------------------------------------
// Reading the manifest.

struct Manifest {
  // Whatever could be read stays here even when some lines were bad; the fixture turns down a
  // manifest with errors before a test compares it.
  SchemaFacts facts;
  std::vector<std::string> errors;  // malformed lines
};

// One fact per line, its fields parted by tabs and the first field saying its kind. Lines after a
// "table" line belong to that table until the next "table" or "view" line. A bad line is recorded
// and the reading goes on, so one run names all the lines it turns down.
Manifest read_manifest(const std::string& path) {
  Manifest m;
  std::ifstream in(path);
  if (!in) {
    // A manifest that cannot be opened becomes an error like a malformed line; an empty result
    // without one would look as if the whole schema were unexpected.
    m.errors.push_back("cannot open " + path);
    return m;
  }
  std::string line;
  int number = 0;
  // Points into the map of tables. A std::map does not move its elements when others are added, so
  // the pointer stays good while the manifest is read.
  TableFacts* table = nullptr;
  std::string table_name;
  // Takes the counter and the line by reference, so each report names the line being read at that
  // moment.
  auto bad = [&](std::string_view why) {
    m.errors.push_back("line " + std::to_string(number) + " (" + std::string(why) + "): " + line);
  };
  // Digits only: an empty field, a sign or a blank gives no value, and the caller reports the line
  // instead of std::stoi throwing on text that is no number.
  auto to_int = [](const std::string& s) -> std::optional<int> {
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
      return std::nullopt;
    return std::stoi(s);
  };
  while (std::getline(in, line)) {
    ++number;
    // getline leaves the carriage return of a file with Windows line ends, and it would become
    // part of the last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string> f = split(line, '\t');
    const std::string& kind = f[0];
    if (kind == "table") {
      if (f.size() != 2) { bad("table wants 1 field"); continue; }
      // The table is still taken up again, so the facts that follow are added to the first listing
      // and do not each raise an error of their own.
      if (m.facts.tables.contains(f[1])) bad("table listed twice");
      table_name = f[1];
      table = &m.facts.tables[f[1]];
      continue;
    }
    if (kind == "view") {
      if (f.size() != 3) { bad("view wants 2 fields"); continue; }
      m.facts.views[f[1]] = f[2];
      // A view ends the table before it. A column line placed after a view is then reported and
      // not added to the wrong table.
      table = nullptr;
      continue;
    }
    if (table == nullptr) { bad("fact outside a table"); continue; }
    if (kind == "col") {
      // The number of fields is tested before the fields are read. A wrong number leaves both
      // values empty and so ends in the same report as a bad digit.
      auto notnull = f.size() == 6 ? to_int(f[3]) : std::nullopt;
      auto pk = f.size() == 6 ? to_int(f[5]) : std::nullopt;
      // Not-null is a flag and may be 0 or 1, while the key's position may be higher, as in a key
      // of several columns.
      if (!notnull || !pk || *notnull > 1) { bad("col wants name, type, 0|1, default, pk"); continue; }
      table->columns.push_back({f[1], f[2], *notnull, f[4], *pk});
    } else if (kind == "autoincrement") {
      if (f.size() != 1) { bad("autoincrement takes no field"); continue; }
      table->autoincrement = true;
    } else if (kind == "check") {
      if (f.size() != 2) { bad("check wants 1 field"); continue; }
      table->checks.push_back(f[1]);
    } else if (kind == "fk") {
      if (f.size() != 5) { bad("fk wants 4 fields"); continue; }
      table->fks.insert(fk_text(f[1], f[2], f[3], f[4]));
    } else if (kind == "unique") {
      if (f.size() != 2) { bad("unique wants 1 field"); continue; }
      table->uniques.insert(f[1]);
    } else if (kind == "index") {
      auto unique = f.size() == 5 ? to_int(f[2]) : std::nullopt;
      if (!unique || *unique > 1) { bad("index wants name, 0|1, columns, condition"); continue; }
      // Brought to the form that partial_condition() gives for the database. That function also
      // removes parentheses around the whole condition and this line does not, so the manifest
      // must write the condition without them.
      std::string where = f[4] == "-" ? "-" : normalize_sql(f[4]);
      // emplace leaves an entry that is already there untouched, so of two lines for one index the
      // first one counts and the second is reported.
      if (!table->indexes.emplace(f[1], IndexFact{*unique, f[3], where}).second) bad("index listed twice");
    } else if (kind == "trigger") {
      if (f.size() != 2) { bad("trigger wants 1 field"); continue; }
      table->triggers.insert(f[1]);
    } else {
      bad("unknown kind");
    }
  }
  return m;
}

// ---------------------------------------------------------------------------------------------
// Reading a database. Table and index names come from sqlite_master and are bound as parameters
// of the pragma table functions, never pasted into SQL.

struct Reader {
  // Both members are references: the connection and the list of errors have to outlive the reader.
  Connection& conn;
  std::vector<std::string>& errors;

  // Runs a query and hands each row to `row`; a failure is recorded, not thrown.
  template <class F>
  void each(std::string_view sql, std::string_view arg, F row) {
    // A statement that cannot be prepared gives no rows and one error. The caller goes on with
    // what it has, and the recorded error later stops the tests.
    auto st = conn.prepare(sql);
    if (!st) {
      errors.push_back(std::string(sql) + ": " + st.error().message);
      return;
    }
    // An empty argument stands for a query without a parameter, as for the one on sqlite_master.
    if (!arg.empty()) st->bind(1, arg);
    for (;;) {
      // Three outcomes: an error, false at the end of the rows, or true with a row ready. The row
      // function gets the statement itself and must copy what it needs before the next step.
      auto more = st->step();
      if (!more) {
        errors.push_back(std::string(sql) + " [" + std::string(arg) + "]: " + more.error().message);
        return;
      }
      if (!*more) return;
      row(*st);
    }
  }

  // NULL becomes "-", the manifest's mark for none, so a column without a default compares equal
  // on both sides. The "?" for a failed read is a filler; the error recorded beside it is what
  // counts.
  std::string text(Statement& st, int col) {
    auto v = st.get_opt_text(col);
    if (!v) {
      errors.push_back("column " + std::to_string(col) + " of " + std::string(st.sql()) + ": " +
                       v.error().message);
      return "?";
    }
    return v->value_or("-");
  }
  std::int64_t integer(Statement& st, int col) {
    auto v = st.get_int64(col);
    if (!v) {
      errors.push_back("column " + std::to_string(col) + " of " + std::string(st.sql()) + ": " +
                       v.error().message);
      // Only fills the place of a value that could not be read; the error just recorded makes
      // SetUp fail before the facts are compared.
      return -1;
    }
    return *v;
  }

  // Gives an index's columns in the manifest's spelling. For an index on a date downwards and then
  // the id, the result is "invoice_date DESC,id".
  std::string index_columns(const std::string& index) {
    std::vector<std::string> cols;
    each("SELECT name, \"desc\", coll, key, cid FROM pragma_index_xinfo(?1) ORDER BY seqno", index,
         [&](Statement& st) {
           if (integer(st, 3) != 1) return;
           // The name is NULL both for the rowid, whose column number is -1, and for an
           // expression, so the number decides between them.
           std::string c = st.is_null(0) ? (integer(st, 4) == -1 ? "rowid" : "<expr>") : text(st, 0);
           std::string coll = text(st, 2);
           // BINARY is SQLite's default collation and is left unsaid, as the manifest leaves it
           // unsaid.
           if (coll != "BINARY" && coll != "-") c += " COLLATE " + coll;
           if (integer(st, 1) != 0) c += " DESC";
           cols.push_back(c);
         });
    return join(cols, ",");
  }

  SchemaFacts read() {
    SchemaFacts facts;
    std::map<std::string, std::string> table_sql;
    std::map<std::string, std::string> index_sql;
    std::vector<std::pair<std::string, std::string>> triggers;  // (table, sql)
    std::vector<std::string> trigger_names;
    each("SELECT type, name, tbl_name, sql FROM sqlite_master", "", [&](Statement& st) {
      std::string type = text(st, 0), name = text(st, 1), tbl = text(st, 2), sql = text(st, 3);
      // Tables of derived data made on opening (perf_*) are not part of the schema's steps
      // either; tests/db/number_keys_test.cpp and tests/ledger/month_balances_test.cpp check them.
      if (type == "table" && !name.starts_with("sqlite_") && !name.starts_with("perf_"))
        table_sql[name] = sql;
      if (type == "index") index_sql[name] = sql;
      // Holds the name only; the columns are filled in once this pass is over.
      if (type == "view") facts.views[name] = "";
      // The triggers that mark the cash-basis days kept in the file belong to that derived data;
      // tests/reports/cash_basis_writes_test.cpp checks them.
      if (type == "trigger" && !name.starts_with("perf_")) {
        // This may create the table's entry before its columns are known, and it creates one too
        // when the table is not in the list read below.
        facts.tables[tbl].triggers.insert(name);
        triggers.emplace_back(tbl, sql);
      }
    });
    // Bound by reference, so that the assignment at the end of the loop writes into the map.
    for (auto& [name, cols] : facts.views) {
      std::vector<std::string> names;
      each("SELECT name FROM pragma_table_xinfo(?1) ORDER BY cid", name,
           [&](Statement& st) { names.push_back(text(st, 0)); });
      cols = join(names, ",");
    }
    for (const auto& [name, sql] : table_sql) {
      TableFacts& t = facts.tables[name];
      std::string norm = normalize_sql(sql);
      t.autoincrement = norm.find("autoincrement") != std::string::npos;
      each("SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?1) "
           "ORDER BY cid",
           name, [&](Statement& st) {
             ColumnFact c{text(st, 0), text(st, 1), static_cast<int>(integer(st, 2)), text(st, 3),
                          static_cast<int>(integer(st, 4))};
             if (integer(st, 5) != 0) errors.push_back(name + "." + c.name + ": hidden column");
             t.columns.push_back(std::move(c));
           });
      each("SELECT \"from\", \"table\", \"to\", on_delete, on_update FROM pragma_foreign_key_list(?1) "
           "ORDER BY id, seq",
           name, [&](Statement& st) {
             std::string from = text(st, 0);
             // A reference that does not name its target column has NULL there and reads as
             // "table(-)", so it differs from one that names it.
             t.fks.insert(fk_text(from, text(st, 1), text(st, 2), text(st, 3)));
             std::string on_update = text(st, 4);
             // The manifest has no field for ON UPDATE. An action other than the default would go
             // unseen in the comparison, so it is reported here.
             if (on_update != "NO ACTION")
               errors.push_back(name + "." + from + ": reference has ON UPDATE " + on_update);
           });
      // The list is read to its end first, and the columns of each index are asked for afterwards,
      // outside the query that listed them.
      std::vector<std::tuple<std::string, int, std::string, int>> list;  // name, unique, origin, partial
      each("SELECT name, \"unique\", origin, partial FROM pragma_index_list(?1)", name,
           [&](Statement& st) {
             list.emplace_back(text(st, 0), static_cast<int>(integer(st, 1)), text(st, 2),
                               static_cast<int>(integer(st, 3)));
           });
      for (const auto& [index, unique, origin, partial] : list) {
        // Indexes made on opening for speed alone are not part of the schema's steps, so not of
        // this manifest; tests/db/perf_indexes_test.cpp checks them.
        if (index.starts_with("perf_")) continue;
        std::string cols = index_columns(index);
        // "u" marks the index behind a UNIQUE constraint and "pk" the one behind a primary key.
        // SQLite chooses their names, so they are kept by columns or by number, and only indexes
        // from CREATE INDEX are kept by name.
        if (origin == "u") {
          t.uniques.insert(cols);
        } else if (origin == "pk") {
          ++t.pk_autoindexes;
        } else {
          std::string where = partial ? partial_condition(index_sql[index]) : "-";
          t.indexes.emplace(index, IndexFact{unique, cols, where});
        }
      }
      // CHECK constraints are only visible in the CREATE text.
      std::size_t pos = 0;
      while ((pos = norm.find("check(", pos)) != std::string::npos) {
        int depth = 0;
        // Starts on the opening parenthesis, 5 characters after the start of "check(", so the
        // depth is 1 after the first turn and returns to 0 at the parenthesis that matches it.
        std::size_t end = pos + 5;
        for (; end < norm.size(); ++end) {
          if (norm[end] == '(') ++depth;
          if (norm[end] == ')' && --depth == 0) break;
        }
        // For "check(qty>0)" found at 0, the end is 11 and the piece starts at 6 with length 11 -
        // 0 - 6 = 5, which is "qty>0".
        t.checks.push_back(norm.substr(pos + 6, end - pos - 6));
        // Going on from the end of this constraint makes the next search find the following one
        // and not the same one again.
        pos = end;
      }
    }
    // The row-version triggers share one form; a trigger of another shape is reported by name.
    for (const auto& [tbl, sql] : triggers) {
      std::string norm = normalize_sql(sql);
      // The space at the end closes the table's name, so a trigger on "bills_archive" does not
      // pass for one on "bills".
      std::string on = "after update on " + lower(tbl) + " ";
      // Written in the form normalize_sql() gives, without spaces around "=" and "+". The closing
      // semicolon makes sure that nothing follows the condition on the id.
      std::string body = "update " + lower(tbl) + " set row_version=old.row_version+1 where id=new.id;";
      if (norm.find(on) == std::string::npos || norm.find(body) == std::string::npos)
        errors.push_back("trigger on " + tbl + " does not raise row_version by one after an update: " + sql);
    }
    return facts;
  }
};

// ---------------------------------------------------------------------------------------------
// Comparing.

std::string describe(const ColumnFact& c) {
  return c.type + ", notnull " + std::to_string(c.notnull) + ", default " + c.dflt + ", pk " +
         std::to_string(c.pk);
}

std::string describe(const IndexFact& i) {
  return "unique " + std::to_string(i.unique) + " on (" + i.columns + ") where " + i.where;
}

// Works for set and multiset alike, as both have count(). A multiset is walked copy by copy: with
// two wanted and one present, the missing text is reported twice.
template <class Set>
void compare_sets(const std::string& what, const Set& want, const Set& got,
                  std::vector<std::string>& diffs) {
  for (const auto& w : want)
    if (want.count(w) > got.count(w)) diffs.push_back(what + " missing: " + w);
  for (const auto& g : got)
    if (got.count(g) > want.count(g)) diffs.push_back(what + " not expected: " + g);
}

void compare_columns(const std::string& table, const std::vector<ColumnFact>& want,
                     const std::vector<ColumnFact>& got, std::vector<std::string>& diffs) {
  // Columns are paired by name and not by position, so one missing column does not make all those
  // after it look changed.
  std::map<std::string, std::size_t> got_pos, want_pos;
  for (std::size_t i = 0; i < got.size(); ++i) got_pos[got[i].name] = i;
  for (std::size_t i = 0; i < want.size(); ++i) want_pos[want[i].name] = i;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const ColumnFact& w = want[i];
    auto it = got_pos.find(w.name);
    if (it == got_pos.end()) {
      diffs.push_back(table + "." + w.name + ": column missing (want " + describe(w) + ")");
      continue;
    }
    const ColumnFact& g = got[it->second];
    // A column that differs in several ways gives one line showing both sides in full.
    if (g.type != w.type || g.notnull != w.notnull || g.dflt != w.dflt || g.pk != w.pk)
      diffs.push_back(table + "." + w.name + ": want " + describe(w) + "; got " + describe(g));
  }
  for (const ColumnFact& g : got)
    if (!want_pos.contains(g.name))
      diffs.push_back(table + "." + g.name + ": column not expected (" + describe(g) + ")");
  // Order of the columns both sides have.
  std::vector<std::string> want_order, got_order;
  // Only shared columns are lined up. If "name" is missing from id, name, qty, both sides come
  // down to id, qty, and the order is not reported on top of the missing column.
  for (const ColumnFact& w : want)
    if (got_pos.contains(w.name)) want_order.push_back(w.name);
  for (const ColumnFact& g : got)
    if (want_pos.contains(g.name)) got_order.push_back(g.name);
  if (want_order != got_order)
    diffs.push_back(table + ": column order differs; want " + join(want_order, ",") + "; got " +
                    join(got_order, ","));
}

// A text or composite primary key brings an automatic index; an INTEGER PRIMARY KEY (the rowid)
// does not.
bool needs_pk_index(const TableFacts& t) {
  // Counts the columns of the key whatever their position in it; none means there is no key and so
  // no index.
  std::size_t pk_cols = std::count_if(t.columns.begin(), t.columns.end(),
                                      [](const ColumnFact& c) { return c.pk > 0; });
  if (pk_cols == 0) return false;
  // Two or more key columns bring an index whatever their types. A single one brings none only if
  // its type is exactly INTEGER, since that column is then the rowid itself.
  return pk_cols > 1 || std::none_of(t.columns.begin(), t.columns.end(), [](const ColumnFact& c) {
           return c.pk == 1 && c.type == "INTEGER";
         });
}

// The first argument is what should be and the second what is; the messages depend on that order.
// Nothing stops at the first difference except a missing table, whose details would only repeat
// that it is missing.
std::vector<std::string> compare(const SchemaFacts& want, const SchemaFacts& got) {
  std::vector<std::string> diffs;
  for (const auto& [name, w] : want.tables) {
    auto it = got.tables.find(name);
    // An entry without columns came from a trigger alone, so the table counts as missing.
    if (it == got.tables.end() || it->second.columns.empty()) {
      diffs.push_back(name + ": table missing");
      continue;
    }
    const TableFacts& g = it->second;
    compare_columns(name, w.columns, g.columns, diffs);
    if (w.autoincrement != g.autoincrement)
      diffs.push_back(name + ": key " + (w.autoincrement ? "lacks" : "has unexpected") + " AUTOINCREMENT");
    // Compared as multisets, so the order in which the constraints stand in the CREATE text makes
    // no difference.
    std::multiset<std::string> wc, gc;
    for (const auto& c : w.checks) wc.insert(normalize_sql(c));
    for (const auto& c : g.checks) gc.insert(c);
    compare_sets(name + ": CHECK", wc, gc, diffs);
    compare_sets(name + ": reference", w.fks, g.fks, diffs);
    compare_sets(name + ": UNIQUE constraint on", w.uniques, g.uniques, diffs);
    for (const auto& [iname, wi] : w.indexes) {
      auto gi = g.indexes.find(iname);
      if (gi == g.indexes.end()) {
        diffs.push_back(name + ": index " + iname + " missing (want " + describe(wi) + ")");
      } else if (gi->second.unique != wi.unique || gi->second.columns != wi.columns ||
                 gi->second.where != wi.where) {
        diffs.push_back(name + ": index " + iname + ": want " + describe(wi) + "; got " +
                        describe(gi->second));
      }
    }
    for (const auto& [iname, gi] : g.indexes)
      if (!w.indexes.contains(iname))
        diffs.push_back(name + ": index " + iname + " not expected (" + describe(gi) + ")");
    compare_sets(name + ": trigger", w.triggers, g.triggers, diffs);
    // The manifest does not list these indexes, as their names are SQLite's. How many there should
    // be follows from the wanted columns: one or none.
    std::size_t want_pk_index = needs_pk_index(w) ? 1 : 0;
    if (g.pk_autoindexes != want_pk_index)
      diffs.push_back(name + ": " + std::to_string(g.pk_autoindexes) +
                      " primary-key index(es), want " + std::to_string(want_pk_index));
  }
  for (const auto& [name, g] : got.tables)
    if (!want.tables.contains(name) && !g.columns.empty()) diffs.push_back(name + ": table not expected");
  // Entries without columns were passed over by the loop before, so their triggers are named here
  // or they would be lost.
  for (const auto& [name, g] : got.tables)
    if (g.columns.empty() && !want.tables.contains(name))
      for (const auto& trig : g.triggers) diffs.push_back("trigger " + trig + " on unknown table " + name);
  for (const auto& [name, cols] : want.views) {
    auto it = got.views.find(name);
    if (it == got.views.end())
      diffs.push_back("view " + name + " missing");
    else if (it->second != cols)
      diffs.push_back("view " + name + ": want columns " + cols + "; got " + it->second);
  }
  for (const auto& [name, cols] : got.views)
    if (!want.views.contains(name)) diffs.push_back("view " + name + " not expected");
  return diffs;
}

struct Totals {
  std::size_t tables = 0, views = 0, triggers = 0, named_indexes = 0, auto_indexes = 0;
};

// The manifest's facts hold no number of primary-key indexes, so for them it is worked out from
// the columns; for the database the number really found is used.
Totals totals_of(const SchemaFacts& s, bool count_pk_indexes_from_columns) {
  Totals t;
  t.views = s.views.size();
  for (const auto& [name, tf] : s.tables) {
    if (!tf.columns.empty()) ++t.tables;
    t.triggers += tf.triggers.size();
    t.named_indexes += tf.indexes.size();
    // Each UNIQUE constraint has one automatic index, so the constraints can be counted in its
    // place.
    t.auto_indexes += tf.uniques.size();
    if (count_pk_indexes_from_columns) {
      if (needs_pk_index(tf)) ++t.auto_indexes;
    } else {
      t.auto_indexes += tf.pk_autoindexes;
    }
  }
  return t;
}

void expect_totals(const char* source, const Totals& t) {
  // Both sources go through the same checks, and the trace puts the name of the source into a
  // failure.
  SCOPED_TRACE(source);
  EXPECT_EQ(t.tables, kTableCount);
  EXPECT_EQ(t.views, kViewCount);
  EXPECT_EQ(t.triggers, kTriggerCount);
  EXPECT_EQ(t.named_indexes, kNamedIndexCount);
  EXPECT_EQ(t.auto_indexes, kAutoIndexCount);
}

// ---------------------------------------------------------------------------------------------

class SchemaManifestTest : public ::testing::Test {
 protected:
  // Runs once for the suite: making a company file and reading its whole schema is shared by the
  // tests, which only read the results.
  static void SetUpTestSuite() {
    manifest_ =
        new Manifest(read_manifest(std::string(test::test_data_dir()) + "/schema_manifest.txt"));
    // Made before the reader, which keeps a reference to it.
    read_errors_ = new std::vector<std::string>();
    // Declared first so that it goes last: the connection, then the database and then the
    // directory are given up, in that order.
    test::TempDir dir;
    std::unique_ptr<Database> db = test::fresh_company(dir.path());
    // A fatal check here would not say which test it belongs to; the null left in actual_ makes
    // SetUp fail for each test instead.
    if (!db) return;
    Connection conn = db->lock();
    Reader reader{conn, *read_errors_};
    actual_ = new SchemaFacts(reader.read());
    // Asked for separately because the reader leaves out tables whose names begin with sqlite_.
    auto seq = conn.prepare(
        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'");
    // A failed prepare, step or read ends as false, the same as a missing table, and the size test
    // then reports it.
    has_sequence_ = seq && seq->step().value_or(false) && seq->get_int64(0).value_or(0) == 1;
  }

  static void TearDownTestSuite() {
    delete manifest_;
    delete actual_;
    delete read_errors_;
    manifest_ = nullptr;
    actual_ = nullptr;
    read_errors_ = nullptr;
  }

  void SetUp() override {
    // These are fatal, so a test body does not run on half-read facts. A faulty manifest or an
    // unreadable file is named as such and does not turn up as a long list of differences.
    ASSERT_TRUE(manifest_->errors.empty()) << "malformed manifest:\n" << join(manifest_->errors, "\n");
    ASSERT_NE(actual_, nullptr) << "no new company file could be opened";
    ASSERT_TRUE(read_errors_->empty()) << "reading the schema failed:\n" << join(*read_errors_, "\n");
  }

  static inline Manifest* manifest_ = nullptr;
  static inline SchemaFacts* actual_ = nullptr;
  static inline std::vector<std::string>* read_errors_ = nullptr;
  static inline bool has_sequence_ = false;
};

TEST_F(SchemaManifestTest, NewFileMatchesManifest) {
  std::vector<std::string> diffs = compare(manifest_->facts, *actual_);
  EXPECT_TRUE(diffs.empty()) << diffs.size() << " difference(s) between the manifest and a new file:\n"
                             << join(diffs, "\n");
}

TEST_F(SchemaManifestTest, SizeOfSchema) {
  // True for the manifest, whose primary-key indexes have to be derived, and false for the file,
  // where they were counted.
  expect_totals("manifest", totals_of(manifest_->facts, true));
  expect_totals("new file", totals_of(*actual_, false));
  EXPECT_TRUE(has_sequence_) << "AUTOINCREMENT keys need sqlite_sequence";
}

// The comparison itself must notice each kind of difference; a comparer that always agrees would
// make the test above worthless.
TEST(SchemaManifestCompare, ReportsEachKindOfDifference) {
  SchemaFacts base;
  TableFacts& t = base.tables["things"];
  // The key is a single INTEGER column, so no primary-key index is expected, which agrees with the
  // 0 that pk_autoindexes starts with.
  t.columns = {{"id", "INTEGER", 0, "-", 1}, {"name", "TEXT", 1, "-", 0}, {"qty", "REAL", 0, "0", 0}};
  t.autoincrement = true;
  t.fks.insert(fk_text("name", "others", "id", "CASCADE"));
  t.uniques.insert("name");
  t.indexes["idx_things_qty"] = IndexFact{1, "qty", "qty is not null"};
  t.triggers.insert("trg_things_row_version");
  base.views["v"] = "a,b";
  // Must hold before the cases mean anything: if the base differed from itself, each change would
  // seem to have been noticed.
  ASSERT_TRUE(compare(base, base).empty());

  struct Case {
    const char* what;
    // A plain function pointer is enough, because the lambdas below capture nothing.
    void (*change)(SchemaFacts&);
    const char* expect_in_report;
  };
  // Each case makes one change and names a text the report must hold. The extra table is given a
  // column because an entry without columns is not taken for a table.
  const Case cases[] = {
      {"type", [](SchemaFacts& s) { s.tables["things"].columns[1].type = "INTEGER"; }, "things.name"},
      {"not null", [](SchemaFacts& s) { s.tables["things"].columns[1].notnull = 0; }, "things.name"},
      {"default", [](SchemaFacts& s) { s.tables["things"].columns[2].dflt = "1"; }, "things.qty"},
      {"pk", [](SchemaFacts& s) { s.tables["things"].columns[0].pk = 0; }, "things.id"},
      {"order", [](SchemaFacts& s) { std::swap(s.tables["things"].columns[1], s.tables["things"].columns[2]); },
       "column order"},
      {"missing column", [](SchemaFacts& s) { s.tables["things"].columns.pop_back(); }, "things.qty"},
      {"autoincrement", [](SchemaFacts& s) { s.tables["things"].autoincrement = false; }, "AUTOINCREMENT"},
      {"fk action", [](SchemaFacts& s) {
         s.tables["things"].fks = {fk_text("name", "others", "id", "NO ACTION")};
       }, "reference"},
      {"unique", [](SchemaFacts& s) { s.tables["things"].uniques.clear(); }, "UNIQUE"},
      {"index where", [](SchemaFacts& s) { s.tables["things"].indexes["idx_things_qty"].where = "-"; },
       "idx_things_qty"},
      {"index unique", [](SchemaFacts& s) { s.tables["things"].indexes["idx_things_qty"].unique = 0; },
       "idx_things_qty"},
      {"trigger", [](SchemaFacts& s) { s.tables["things"].triggers.clear(); }, "trg_things_row_version"},
      {"view columns", [](SchemaFacts& s) { s.views["v"] = "a"; }, "view v"},
      {"extra table", [](SchemaFacts& s) { s.tables["more"].columns = {{"id", "INTEGER", 0, "-", 1}}; }, "more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps the changes from adding up, so a report can come only from
    // the change under test.
    SchemaFacts changed = base;
    c.change(changed);
    std::vector<std::string> diffs = compare(base, changed);
    ASSERT_FALSE(diffs.empty());
    EXPECT_NE(join(diffs, "\n").find(c.expect_in_report), std::string::npos) << join(diffs, "\n");
  }

  // Two differences in different tables are both reported.
  SchemaFacts two = base;
  two.tables["things"].columns[1].notnull = 0;
  two.views["v"] = "b,a";
  // Exactly two: one line for the changed column and one for the view, whose columns are the same
  // but in another order.
  EXPECT_EQ(compare(base, two).size(), 2u);
}

TEST(SchemaManifestCompare, PartialConditionIgnoresLayoutAndParentheses) {
  EXPECT_EQ(partial_condition("CREATE UNIQUE INDEX i ON t(x) WHERE x IS NOT NULL"), "x is not null");
  // Normalized, this ends in "t(x)where(x is not null)". It tries a parenthesis on both sides of
  // the word, the dropped semicolon and the removal of the enclosing pair at once.
  EXPECT_EQ(partial_condition("CREATE UNIQUE INDEX i ON t (x)\n  where (x   IS NOT NULL);"), "x is not null");
  EXPECT_EQ(partial_condition("CREATE INDEX i ON t(x)"), "-");
}

}  // namespace
}  // namespace velquorn::db
