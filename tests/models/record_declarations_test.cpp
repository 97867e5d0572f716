// Every declared record (models/record_fields.h) checked against its own declaration: a mistake in
// a field list would otherwise show only where one command happens to use that field.
// - JSON: a seeded example the reader takes comes back from the writer with every field it read.
// - Rows: a record read from a table reads every column the table has (but the ones it skips on
//   purpose) and names none the table lacks; a synthetic row of seeded values maps back to them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/commands.h"
#include "db/database.h"
#include "models/record_io.h"
#include "support/company_fixture.h"

using namespace velquorn;
using models::record::RecordInfo;
using models::record::RowSource;

namespace {

// The command table names every command module, so every record a command reads or answers is
// linked in and declared by the time the tests run.
std::span<const RecordInfo> records() {
  static const bool linked = [] {
    (void)app::build_command_table();
    return true;
  }();
  (void)linked;
  return models::record::declared_records();
}

TEST(RecordDeclarations, EveryRecordComesBackFromItsWriterAsItsReaderTookIt) {
  ASSERT_FALSE(records().empty());
  for (const RecordInfo& r : records()) {
    if (!r.reads) continue;
    SCOPED_TRACE(std::string(r.name));
    for (const int salt : {1, 2}) {
      const json in = r.seed(salt, false);
      const auto out = r.round_trip(in);
      ASSERT_TRUE(out) << out.error().message << "\n" << in.dump();
      std::string where;
      EXPECT_TRUE(r.same_both_ways(in, *out, where))
          << "field " << where << "\nin:  " << in.dump() << "\nout: " << out->dump();
    }
  }
}

// A reply is written field by field (`vq_write_json`), not as a tree: its text must be the bytes
// its tree dumps to, with the same keys in the same order, a field left out where the tree leaves
// it out and a record written as a list where the tree is one. Texts are made awkward where the
// reader takes them (escapes, non-ASCII, broken UTF-8), so the writer's own escaping is compared.
json awkward_texts(json v) {
  if (v.is_string()) return v.get<std::string>() + " \"q\"\\\n\x01 caf\xc3\xa9 \xe2\x98 \xff";
  if (v.is_structured())
    for (auto& item : v) item = awkward_texts(item);
  return v;
}

TEST(RecordDeclarations, EveryRecordIsWrittenAsItsTreeDumps) {
  for (const RecordInfo& r : records()) {
    if (!r.texts) continue;
    SCOPED_TRACE(std::string(r.name));
    // A reply has no reader and is written with its defaults. A seed made awkward may hold a text
    // its reader refuses (a date, a word): the plain seed beside it must be read.
    struct Input {
      json value;
      bool must_read;
    };
    std::vector<Input> inputs;
    if (!r.reads) inputs.push_back({json::object(), true});
    else
      for (const int salt : {1, 2})
        for (const bool every : {false, true}) {
          inputs.push_back({r.seed(salt, every), true});
          inputs.push_back({awkward_texts(inputs.back().value), false});
        }
    for (const Input& in : inputs) {
      const std::string shown = in.value.dump(-1, ' ', false, json::error_handler_t::replace);
      const auto texts = r.texts(in.value);
      if (!texts) {
        EXPECT_FALSE(in.must_read) << texts.error().message << "\n" << shown;
        continue;
      }
      EXPECT_EQ(texts->first, texts->second) << "from " << shown;
    }
  }
}

// A group of fields shared by several records stands in each record's list once: taken twice, or
// beside a field of its own name, the writer would silently write the key once, from whichever
// came last, and a row would read one column into two members.
TEST(RecordDeclarations, EveryKeyAndColumnIsDeclaredOnce) {
  for (const RecordInfo& r : records()) {
    SCOPED_TRACE(std::string(r.name));
    std::set<std::string_view> keys, columns;
    for (const auto& f : r.shape().fields) {
      EXPECT_TRUE(keys.insert(f.key).second) << "key " << f.key;
      if (f.has_column && r.rows != RowSource::by_position) {
        EXPECT_TRUE(columns.insert(f.column).second) << "column " << f.column;
      }
    }
  }
}

TEST(RecordDeclarations, AReaderRefusesAnObjectThatIsNotOne) {
  for (const RecordInfo& r : records()) {
    if (!r.reads) continue;
    SCOPED_TRACE(std::string(r.name));
    const auto out = r.round_trip(json(5));
    ASSERT_FALSE(out);
    // A reader of its own may name the object it wanted ("an object of labels").
    const std::string& message = out.error().message;
    EXPECT_TRUE(message == "expected an object, found the number 5" ||
                (message.starts_with("expected an object of ") &&
                 message.ends_with(", found the number 5")))
        << message;
  }
}

class RecordRows : public test::CompanyDbTest {};

TEST_F(RecordRows, EveryTableRecordReadsEveryColumnOfItsTable) {
  for (const RecordInfo& r : records()) {
    if (r.rows != RowSource::table) continue;
    SCOPED_TRACE(fmt::format("{} ({})", r.name, r.table));
    std::set<std::string> table_columns;
    {
      auto c = db->lock();
      auto st = c.prepare(fmt::format("SELECT name FROM pragma_table_info('{}')", r.table));
      ASSERT_TRUE(st) << st.error().message;
      while (true) {
        auto row = st->step();
        ASSERT_TRUE(row) << row.error().message;
        if (!*row) break;
        table_columns.insert(*st->get_text(0));
      }
    }
    ASSERT_FALSE(table_columns.empty()) << "no such table";
    std::set<std::string> read;
    for (const auto& col : r.row_columns(r.seed(1, true))) {
      if (col.joined) continue;
      read.insert(col.column);
      EXPECT_TRUE(table_columns.contains(col.column)) << "reads a column the table lacks: " << col.column;
    }
    for (const auto skipped : r.skipped_columns()) read.insert(std::string(skipped));
    for (const auto& column : table_columns)
      EXPECT_TRUE(read.contains(column)) << "leaves out the table's column " << column;
  }
}

TEST_F(RecordRows, ASyntheticRowOfSeededValuesMapsBackToThem) {
  for (const RecordInfo& r : records()) {
    if (r.rows == RowSource::none) continue;
    SCOPED_TRACE(std::string(r.name));
    const json full = r.seed(3, true);
    const auto columns = r.row_columns(full);
    std::string select;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      select += i ? ", " : "SELECT ";
      select += r.rows == RowSource::by_position
                    ? fmt::format("?{}", i + 1)
                    : fmt::format("?{} AS \"{}\"", i + 1, columns[i].column);
    }
    auto c = db->lock();
    auto st = c.prepare(select);
    ASSERT_TRUE(st) << st.error().message << "\n" << select;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const json& v = columns[i].value;
      const int at = static_cast<int>(i) + 1;
      if (v.is_null()) st->bind(at, nullptr);
      else if (v.is_number_integer()) st->bind(at, v.get<std::int64_t>());
      else if (v.is_number()) st->bind(at, v.get<double>());
      else if (v.is_string()) st->bind(at, v.get<std::string>());
      else FAIL() << "a column value of the wrong kind: " << v.dump();
    }
    auto row = st->step();
    ASSERT_TRUE(row && *row);
    const auto out = r.map_to_json(*st);
    ASSERT_TRUE(out) << out.error().message;
    for (const auto& col : columns) {
      if (col.key.empty()) continue;
      EXPECT_EQ((*out)[col.key], full[col.key]) << "column " << col.column;
    }
  }
}

}  // namespace
