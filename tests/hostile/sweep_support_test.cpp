// The sweeps' own machinery, where a fault would pass a faulty command unseen: the company's
// contents, read again only when they may have moved and with statements kept between readings,
// still name every table a change reached and none that a rolled-back change touched; a value
// lent to the calls is the whole value during each call, and whole again for the next; and the
// check of stored figures, whose columns are kept per schema, reads each company's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hostile/sweep_support.h"
#include "support/books_invariants.h"
#include "models/sales/invoice.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn {
namespace {

using sweep::CompanyContent;

// The shards of this area each run every test that does not divide its work: these run in the
// first alone.
bool in_first_shard() { return sweep::sweep_shard().index == 0; }

class CompanyContentReads : public test::CompanyDbTest {};

TEST_F(CompanyContentReads, EveryChangeThatReachedTheFileIsNamedAndNoRolledBackOne) {
  if (!in_first_shard()) GTEST_SKIP() << "runs in the first shard";
  test::exec_sql(*db,
                 "CREATE TABLE sweep_rows (v);"
                 "CREATE TABLE sweep_kept (k TEXT PRIMARY KEY, v) WITHOUT ROWID;"
                 "CREATE TABLE sweep_plain (v); INSERT INTO sweep_plain VALUES (1), (2);"
                 "CREATE TABLE sweep_named (name TEXT UNIQUE, v);"
                 "CREATE TABLE sweep_counted (id INTEGER PRIMARY KEY AUTOINCREMENT, v);"
                 "CREATE TABLE sweep_log (v);"
                 "CREATE TRIGGER sweep_logged AFTER UPDATE ON sweep_named BEGIN "
                 "  INSERT INTO sweep_log VALUES (new.v); END;"
                 "CREATE TABLE sweep_parent (id INTEGER PRIMARY KEY);"
                 "CREATE TABLE sweep_child (parent INTEGER REFERENCES sweep_parent (id) ON DELETE CASCADE);"
                 "INSERT INTO sweep_parent VALUES (1); INSERT INTO sweep_child VALUES (1);"
                 "CREATE VIRTUAL TABLE sweep_text USING fts5 (t)");
  CompanyContent content(*db);
  const auto first = content.read();
  EXPECT_EQ(content.read(), first) << "a reading with nothing moved is the one kept";

  auto beside = db::Database::open_beside(db->file());
  ASSERT_TRUE(beside) << beside.error().message;
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> tables;
  };
  const auto sql = [&](const char* text) { return [&, text] { test::exec_sql(*db, text); }; };
  const std::vector<Step> steps = {
      {"a committed row", sql("INSERT INTO sweep_rows VALUES (1)"), {"sweep_rows"}},
      {"a row of a table without rowids", sql("INSERT INTO sweep_kept VALUES ('a', 1)"), {"sweep_kept"}},
      {"a row changed in place", sql("UPDATE sweep_rows SET v = 2"), {"sweep_rows"}},
      {"a change rolled back", sql("BEGIN; INSERT INTO sweep_rows VALUES (3); ROLLBACK"), {}},
      {"another connection's commit",
       [&] { test::exec_sql(**beside, "INSERT INTO sweep_rows VALUES (4)"); },
       {"sweep_rows"}},
      {"a column added", sql("ALTER TABLE sweep_rows ADD COLUMN w DEFAULT 7"), {"sqlite_schema", "sweep_rows"}},
      {"a row of the altered table", sql("UPDATE sweep_rows SET w = 8 WHERE v = 4"), {"sweep_rows"}},
      {"a table made and filled", sql("CREATE TABLE sweep_new (v); INSERT INTO sweep_new VALUES (1)"),
       {"sqlite_schema", "sweep_new"}},
      {"a row of the new table", sql("INSERT INTO sweep_new VALUES (2)"), {"sweep_new"}},
      {"a table dropped", sql("DROP TABLE sweep_new"), {"sqlite_schema", "sweep_new"}},
      {"a read alone", sql("SELECT COUNT(*) FROM sweep_rows"), {}},
      // Changes that SQLite makes without visiting a row one by one, or as a side effect of
      // another table's change: a reading of only the tables written must still see them.
      {"every row of a table deleted", sql("DELETE FROM sweep_plain"), {"sweep_plain"}},
      {"a row replaced", sql("INSERT INTO sweep_named VALUES ('a', 1); INSERT OR REPLACE INTO sweep_named VALUES ('a', 2)"),
       {"sweep_named"}},
      {"a trigger's row", sql("UPDATE sweep_named SET v = 3"), {"sweep_log", "sweep_named"}},
      {"a counted row", sql("INSERT INTO sweep_counted (v) VALUES (1)"), {"sqlite_sequence", "sweep_counted"}},
      {"a row removed by its parent", sql("DELETE FROM sweep_parent"), {"sweep_child", "sweep_parent"}},
      {"a row of a virtual table", sql("INSERT INTO sweep_text VALUES ('ledger')"),
       {"sweep_text_content", "sweep_text_data", "sweep_text_docsize", "sweep_text_idx"}},
      {"a row of a table without rowids changed in place", sql("UPDATE sweep_kept SET v = v + 1"), {"sweep_kept"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const auto before = content.read();
    step.change();
    const auto after = content.read();
    auto changed = CompanyContent::changed(*before, *after);
    std::ranges::sort(changed);
    EXPECT_EQ(changed, step.tables);
    EXPECT_EQ(CompanyContent::changed(*after, *CompanyContent(*db).read()), std::vector<std::string>{})
        << "tables whose reading differs from a reading of every table";
  }
  EXPECT_GT(content.partial_reads(), 0u) << "the connection's own writes read only the tables written";
  // Most of the sweep's calls are refused and roll back what they wrote, and each is preceded by
  // writes that mostly touch no row: those cost no reading.
  const auto kept = content.read();
  test::exec_sql(*db, "BEGIN; UPDATE sweep_rows SET v = v + 1; INSERT INTO sweep_kept VALUES ('b', 2); ROLLBACK");
  EXPECT_EQ(content.read(), kept) << "a change rolled back leaves the reading kept";
  test::exec_sql(*db, "UPDATE sweep_rows SET v = 0 WHERE v < 0");
  EXPECT_EQ(content.read(), kept) << "a write that touched no row leaves the reading kept";
}

TEST_F(CompanyContentReads, StoredFiguresAreCheckedInTheColumnsOfEachCompanysOwnSchema) {
  if (!in_first_shard()) GTEST_SKIP() << "runs in the first shard";
  const std::set<std::string> swept = {"sweep_figures"};
  // A company of the usual schema knows no such table, before and after one that has it.
  const auto other = test::fresh_company(dir.path(), "other.db");
  ASSERT_TRUE(other);
  EXPECT_TRUE(test::stored_figure_faults(*other, swept).empty());

  test::exec_sql(*db,
                 "CREATE TABLE sweep_figures (a REAL NOT NULL DEFAULT 0, b REAL);"
                 "INSERT INTO sweep_figures (a, b) VALUES (1, NULL)");
  EXPECT_TRUE(test::stored_figure_faults(*db, swept).empty()) << "b is an optional figure";
  test::exec_sql(*db, "UPDATE sweep_figures SET a = 9e999");
  EXPECT_EQ(test::stored_figure_faults(*db, swept),
            std::vector<std::string>{"sweep_figures.a holds an infinity in 1 row(s)"});
  // A column added since the columns were first read is read too.
  test::exec_sql(*db,
                 "ALTER TABLE sweep_figures ADD COLUMN d REAL DEFAULT 1;"
                 "UPDATE sweep_figures SET a = 1, d = NULL");
  EXPECT_EQ(test::stored_figure_faults(*db, swept),
            std::vector<std::string>{"sweep_figures.d is a figure but is NULL (or was NaN) in 1 row(s)"});
  EXPECT_TRUE(test::stored_figure_faults(*other, swept).empty());
}

// How deep a value nested one in the next goes.
std::size_t depth_of(const json& v) {
  std::size_t depth = 0;
  for (const json* p = &v; p->is_structured() && p->size() == 1; p = p->is_array() ? &(*p)[0] : &p->front())
    ++depth;
  return depth;
}

TEST(SweepLending, ALentValueIsWholeInItsPlaceForEveryCallAndTakenBackAfter) {
  if (!in_first_shard()) GTEST_SKIP() << "runs in the first shard";
  const app::ArgSpec args[] = {
      {"invoice", true, app::ArgShape::Record, json{{"customer_id", 0}, {"line_items", json::array()}}}};
  const sweep::Sizes sizes{.long_list = 300};
  auto calls = sweep::variants(args, sizes);
  const json element = models::InvoiceLineItem{};
  std::vector<std::string> lent;
  // Twice over: what the first round took back is what the second lends.
  for (int round = 0; round < 2; ++round) {
    for (auto& call : calls) {
      if (!call.lent) continue;
      SCOPED_TRACE(call.what);
      lent.push_back(call.what);
      {
        const sweep::LentValue in_place(call, call.payload);
        const json& payload = std::get<json>(call.payload);
        const json& v = payload.at(call.at);
        if (call.at.empty()) {
          EXPECT_TRUE(v.is_array());
          EXPECT_EQ(depth_of(v), sweep::kPastTheLimit);
        } else if (v.is_string()) {
          // A huge text: of the arguments' size in an argument's place (or an unknown key's), of
          // the fields' inside a record.
          const auto& text = v.get_ref<const std::string&>();
          EXPECT_EQ(text.size(), call.at.parent_pointer().empty() ? sizes.argument_text : sizes.field_text);
          EXPECT_EQ(text.find_first_not_of('A'), std::string::npos);
        } else if (call.what.ends_with("elements")) {
          ASSERT_EQ(v.size(), sizes.long_list);
          EXPECT_TRUE(std::ranges::all_of(v, [&](const json& e) { return e == element; }));
          // The rest of the payload is the plausible record around it.
          EXPECT_EQ(payload["invoice"]["customer_id"], 1);
        } else {
          EXPECT_EQ(v.is_object(), call.what.find("objects") != std::string::npos);
          EXPECT_EQ(depth_of(v), sweep::kPastTheLimit);
        }
      }
      EXPECT_TRUE(std::get<json>(call.payload).at(call.at).is_null());
    }
  }
  // In each round: the payload itself, the argument as lists and as objects, and the long list;
  // the huge texts of the argument, of an unknown key, of the record's two fields and of each
  // field of the list's element.
  EXPECT_EQ(lent.size(), 2 * (4 + 4 + element.size()));
}

// The refusal's check for a value quoted back finds the lent value's texts apart from the rest of
// the payload, and keeps them from the first time a value is lent: a quote of either part is
// caught, the first time and every time after, and a quote of no more than the limit is not.
TEST(SweepLending, AQuoteOfALentValueOrOfTheRestOfThePayloadIsCaughtEveryTime) {
  if (!in_first_shard()) GTEST_SKIP() << "runs in the first shard";
  const std::string own = "own words " + std::string(60, 'o');
  // Lent values live as long as the process, as the sweep's own do.
  static const std::string tucked = "tucked away " + std::string(60, 't');
  static const std::string key = "key " + std::string(60, 'k');
  static json lent_text = std::string(200, 'L') + "!";
  static json lent_list = json::array({json{{"memo", tucked}}, json{{"memo", tucked}}, json{{key, 1}}});
  const auto call_lending = [&](json& lent) {
    return sweep::Call{"a lent value", json{{"note", own}, {"big", nullptr}}, &lent, json::json_pointer() / "big"};
  };
  const auto quote = [](const std::string& text, std::size_t length) {
    return "Not accepted: " + text.substr(0, length) + ".";
  };
  struct Case {
    const char* what;
    json* lent;
    std::string refusal;
    bool faulted;
  };
  const Case cases[] = {
      {"the lent text past the limit", &lent_text, quote(lent_text.get<std::string>(), 41), true},
      {"the lent text up to the limit", &lent_text, quote(lent_text.get<std::string>(), 40), false},
      {"a text inside a lent list", &lent_list, quote(tucked, 45), true},
      {"a key inside a lent list", &lent_list, "Unknown field " + key.substr(2, 50), true},
      {"the call's own argument beside the lent value", &lent_text, quote(own, 41), true},
      {"the call's own argument up to the limit", &lent_list, quote(own, 40), false},
      {"a sentence of the program's own", &lent_list, "That invoice is not open, so it cannot be changed now.", false},
  };
  for (int round = 0; round < 2; ++round)
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", round " << round);
      auto call = call_lending(*c.lent);
      const json kept = *c.lent;
      {
        const sweep::LentValue in_place(call, call.payload);
        EXPECT_EQ(!sweep::refusal_fault(c.refusal, call, call.payload).empty(), c.faulted);
        // The payload moved elsewhere, as the local sweep moves it into the command's call.
      }
      auto moved = call.payload;
      {
        const sweep::LentValue in_place(call, moved);
        EXPECT_EQ(!sweep::refusal_fault(c.refusal, call, moved).empty(), c.faulted);
      }
      EXPECT_EQ(*c.lent, kept) << "the lent value is taken back whole";
    }
}

}  // namespace
}  // namespace velquorn
