// Reading a report definition, the catalogue the page designs with, and the statement a
// definition becomes (before anything runs).
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "common/json.h"
#include "services/reports/report_catalogue.h"
#include "services/reports/report_definition.h"
#include "services/reports/report_statement.h"

namespace velquorn::test {
namespace {

namespace rc = report_catalogue;
namespace rd = report_definition;
namespace rst = report_statement;

// One row of the table below: a definition's text and the front part of the message expected for
// it. Because refusal is matched as a prefix, a row can stop before the wording that depends on
// the parser, as the rows "limit past 64 bits" and "text after the value" do.
struct DefinitionCase {
  const char* name;
  const char* text;
  const char* refusal;  // empty when the definition is stored
};

// Reading checks shape only: keys present, types, listed words such as `gt` or `desc`, no repeated
// key. Names of fields and sort columns pass unchecked, so "nope" and "total__average" are stored
// here, and a bad field name is refused only when the statement is built. The source name is the
// exception, looked up while reading and with case counting. A null start date means no date,
// while null for a list is refused.
TEST(ReportDefinition, StoredOrRefusedByTheReadingRules) {
  const DefinitionCase cases[] = {
      {"empty object", "{}", "Invalid report definition: missing field `data_source`"},
      {"source only", R"({"data_source":"invoices"})", ""},
      {"source in capitals", R"({"data_source":"Invoices"})", "Unknown data source 'Invoices'"},
      {"columns null", R"({"data_source":"invoices","columns":null})",
       "Invalid report definition: invalid value for field `columns`: expected a list, found null"},
      {"start date null", R"({"data_source":"invoices","start_date":null})", ""},
      {"limit with a fraction", R"({"data_source":"invoices","limit":12.5})",
       "Invalid report definition: invalid value for field `limit`: expected a whole number, found the number 12.5"},
      {"limit zero", R"({"data_source":"invoices","limit":0})", ""},
      {"limit past 64 bits", R"({"data_source":"invoices","limit":9223372036854775808})",
       "Invalid report definition: invalid value for field `limit`: "},
      {"filter value a number",
       R"({"data_source":"invoices","filters":[{"field":"total","op":"gt","value":5}]})",
       "Invalid report definition: invalid value for field `filters`: element 0: invalid value for "
       "field `value`: expected a string, found the number 5"},
      {"filter value a string",
       R"({"data_source":"invoices","filters":[{"field":"total","op":"gt","value":"5"}]})", ""},
      {"filter without op", R"({"data_source":"invoices","filters":[{"field":"total","value":"5"}]})",
       "Invalid report definition: invalid value for field `filters`: element 0: missing field `op`"},
      {"func average",
       R"({"data_source":"invoices","aggregates":[{"field":"total","func":"average"}]})",
       "Invalid report definition: invalid value for field `aggregates`: element 0: invalid value "
       "for field `func`: expected one of `sum`, `avg`, `min`, `max`, `count`, found the string "
       "\"average\""},
      {"sort on total__average",
       R"({"data_source":"invoices","sorts":[{"column":"total__average","dir":"desc"}]})", ""},
      {"sort direction", R"({"data_source":"invoices","sorts":[{"column":"x","dir":"up"}]})",
       "Invalid report definition: invalid value for field `sorts`: element 0: invalid value for "
       "field `dir`: expected one of `asc`, `desc`, found the string \"up\""},
      {"two sorts keys", R"({"data_source":"invoices","sorts":[],"sorts":[]})",
       "Invalid report definition: the text repeats the key \"sorts\" in one object"},
      {"unknown key kept", R"({"data_source":"invoices","colour":{"any":[1,2]}})", ""},
      {"a list, not an object", "[]", "Invalid report definition: expected an object, found a list"},
      {"text after the value", R"({"data_source":"invoices"} x)", "Invalid report definition: "},
      {"unknown field is the runner's",
       R"({"data_source":"invoices","columns":["nope"],"group_by":["total"]})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = rd::parse_report_definition(c.text);
    if (std::string(c.refusal).empty()) {
      EXPECT_TRUE(r) << (r ? "" : r.error().message);
    } else {
      // Stops the test if the definition was accepted, since the lines below read an error that
      // would not be there.
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, ErrorKind::Validation);
      EXPECT_TRUE(r.error().message.starts_with(c.refusal)) << r.error().message;
    }
  }
}

TEST(ReportDefinition, ReadsEveryKeyIntoItsField) {
  // Gives every key a value so that a key read into the wrong field shows. The limit of -3 must
  // come back as written: reading does not clamp it, and row_cap does so later, turning it into 1.
  auto q = rd::read_report_text(R"({
    "data_source": "transactions", "columns": ["date", "debit"],
    "filters": [{"field": "customer", "op": "starts_with", "value": "Ac"}],
    "group_by": ["account_name"], "aggregates": [{"field": "debit", "func": "max"}],
    "sorts": [{"column": "debit__max", "dir": "desc"}],
    "start_date": "2024-01-01", "end_date": null, "limit": -3})");
  ASSERT_TRUE(q) << q.error().message;
  EXPECT_EQ(q->columns, (std::vector<std::string>{"date", "debit"}));
  // The size is asserted first because the next line indexes the list.
  ASSERT_EQ(q->filters.size(), 1u);
  EXPECT_EQ(q->filters[0].op, rd::FilterOp::starts_with);
  EXPECT_EQ(q->aggregates[0].func, rd::AggregateFunc::max);
  EXPECT_EQ(q->sorts[0].dir, rd::SortDir::desc);
  EXPECT_EQ(q->start_date, "2024-01-01");
  EXPECT_FALSE(q->end_date);
  EXPECT_EQ(q->limit, -3);
  // Written back and read again, it is the same definition.
  auto again = rd::read_report_query(json(*q));
  ASSERT_TRUE(again);
  // Compared as JSON, which also takes in keys not checked by hand above, such as group_by and the
  // filter's value.
  EXPECT_EQ(json(*again), json(*q));
}

TEST(ReportCatalogue, SchemaListsEverySourceWithoutItsSql) {
  const auto schema = json(rc::build_report_builder_schema());
  struct Expect {
    const char* key;
    std::size_t fields;
    const char* date_field;
  };
  // Listed in the catalogue's own order, as schema[i] is held against expected[i]. Adding,
  // removing or moving a source, or changing how many fields it has, means changing this table
  // too.
  const Expect expected[] = {{"transactions", 12, "date"}, {"invoices", 11, "date"},
                             {"bills", 11, "date"},        {"time_entries", 9, "date"},
                             {"payroll", 16, "pay_date"},  {"employees", 11, "hire_date"}};
  // Must stop the test on a mismatch: the loop indexes the schema by this table's length, and
  // reading a constant JSON array past its end is undefined.
  ASSERT_EQ(schema.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].key);
    EXPECT_EQ(schema[i]["key"], expected[i].key);
    EXPECT_EQ(schema[i]["fields"].size(), expected[i].fields);
    EXPECT_EQ(schema[i]["date_field"], expected[i].date_field);
    for (const auto& f : schema[i]["fields"]) {
      const std::string key = f["key"];
      // Named lists only for customer and vendor fields, and no key at all elsewhere.
      if (key == "customer") EXPECT_EQ(f.value("lookup", ""), "customers");
      else if (key == "vendor") EXPECT_EQ(f.value("lookup", ""), "vendors");
      else EXPECT_FALSE(f.contains("lookup")) << key;
      // A field may be one to group by or one to aggregate, or neither, but not both.
      EXPECT_FALSE(f["groupable"].get<bool>() && f["aggregatable"].get<bool>()) << key;
    }
  }
  const std::string text = schema.dump();
  // Looked for by name, because the loop below searches only for the from clauses and the field
  // expressions.
  EXPECT_EQ(text.find("je.is_posted"), std::string::npos);
  for (const auto& source : rc::sources()) {
    EXPECT_EQ(text.find(source.from_clause), std::string::npos);
    // Each expression is searched for with its quotes, so only a whole JSON string equal to it
    // fails. A short expression that happens to be part of a label or a longer key does not.
    for (const auto& f : source.fields)
      EXPECT_EQ(text.find(std::string("\"") + std::string(f.expression) + "\""), std::string::npos)
          << f.expression;
  }
  // Compared as text, which pins the order of the keys as well as their values. That order is not
  // alphabetical, so the JSON type has to keep keys as they were inserted. It also shows that a
  // field without a lookup has no such key, rather than a null one.
  ASSERT_EQ(schema[0]["fields"][0].dump(),
            R"({"key":"date","label":"Date","kind":"date","filterable":true,"groupable":true,"aggregatable":false})");
}

TEST(ReportCatalogue, LooksKeysUpExactlyWithinTheirSource) {
  auto invoices = rc::find_report_source("invoices");
  auto bills = rc::find_report_source("bills");
  // Both lookups must have succeeded before the double dereferences below: the first star opens
  // the result, the second follows the pointer to the source it holds.
  ASSERT_TRUE(invoices && bills);
  EXPECT_TRUE(rc::find_report_field(**invoices, "total"));
  auto capital = rc::find_report_field(**invoices, "Total");
  ASSERT_FALSE(capital);
  EXPECT_EQ(capital.error().message, "Unknown field 'Total'");
  // The invoices have a customer field, but a lookup in the bills does not fall back to another
  // source.
  auto elsewhere = rc::find_report_field(**bills, "customer");
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().message, "Unknown field 'customer'");
  EXPECT_EQ(rc::find_report_source("ledger").error().message, "Unknown data source 'ledger'");
  // A long key is quoted only in part.
  const std::string long_key(500, 'k');
  EXPECT_EQ(rc::find_report_source(long_key).error().message,
            "Unknown data source '" + std::string(40, 'k') + "\u2026'");
  // The size is in bytes. Cut as the source's key is above, the message takes 15 for the words and
  // opening quote, 40 for the key, 3 for the ellipsis and 1 for the closing quote: 59, well under
  // 80, where the whole key would take over 500.
  EXPECT_LT(rc::find_report_field(**invoices, long_key).error().message.size(), 80u);
  // Every source's date field is one of its own fields.
  for (const auto& s : rc::sources()) EXPECT_TRUE(rc::find_report_field(s, s.date_field)) << s.key;
}

// Reads a definition that a test needs to be valid. A gtest ASSERT cannot be used in a function
// that returns a value, so a failed reading is recorded and an empty query is returned for the
// test to go on with.
rd::ReportQuery query_of(const char* text) {
  auto q = rd::read_report_text(text);
  EXPECT_TRUE(q) << (q ? "" : q.error().message);
  return q.value_or(rd::ReportQuery{});
}

TEST(ReportStatement, DetailReportTakesItsShapeFromTheCatalogue) {
  auto st = rst::build_report_statement(query_of(R"({"data_source":"invoices",
      "columns":["number","total"], "start_date":"2024-01-01",
      "filters":[{"field":"status","op":"eq","value":"paid"}],
      "sorts":[{"column":"total","dir":"desc"},{"column":"balance_due","dir":"asc"}]})"));
  ASSERT_TRUE(st) << st.error().message;
  // ORDER BY names a column by its place in the SELECT list, so total becomes 2. The sort on
  // balance_due is dropped without a refusal, as that column is not selected. With no end date
  // there is no upper condition.
  EXPECT_EQ(st->sql,
            "SELECT i.invoice_number AS c0, i.total AS c1 FROM invoices i JOIN customers c ON c.id "
            "= i.customer_id LEFT JOIN projects p ON p.id = i.project_id WHERE i.invoice_date >= ? "
            "AND i.status = ? ORDER BY 2 DESC LIMIT ?");
  // Parameters must stand in the order of the question marks: the start date, the filter, then the
  // limit. With no limit given the cap is 1000, and the statement asks for one row more, 1001.
  EXPECT_EQ(st->parameters, (std::vector<rst::Parameter>{std::string("2024-01-01"),
                                                         std::string("paid"), std::int64_t{1001}}));
}

TEST(ReportStatement, FilterValuesAreBoundByTheFieldsKind) {
  struct Case {
    const char* filter;       // field, op and value as the definition gives them
    const char* refusal;      // empty when the statement is built
    // Left at its default in refused rows, where it is not read.
    rst::Parameter bound{};
  };
  // The operator matters as well as the field's kind. Comparing total needs a plain number: blanks
  // around it are trimmed and an exponent is read, but a thousands comma, a currency sign, hex or
  // an empty text is refused. With contains the same field is matched as text, so "1,0" is
  // accepted. Pattern characters are taken out of the value before the wildcards are added:
  // "50%_off" becomes "%50off%".
  const Case cases[] = {
      {R"({"field":"total","op":"gt","value":"1,000"})",
       "'1,000' is not a number for field 'Total'"},
      {R"({"field":"total","op":"gt","value":" 1000 "})", "", 1000.0},
      {R"({"field":"total","op":"gt","value":""})", "'' is not a number for field 'Total'"},
      {R"({"field":"total","op":"lte","value":"$5"})", "'$5' is not a number for field 'Total'"},
      {R"({"field":"total","op":"lte","value":"0x10"})", "'0x10' is not a number for field 'Total'"},
      {R"({"field":"total","op":"eq","value":"-2.5e1"})", "", -25.0},
      {R"({"field":"status","op":"eq","value":""})", "", std::string("")},
      {R"({"field":"date","op":"gte","value":"2024-01-01"})", "", std::string("2024-01-01")},
      {R"({"field":"customer","op":"contains","value":"50%_off"})", "", std::string("%50off%")},
      {R"({"field":"customer","op":"starts_with","value":""})", "", std::string("%")},
      {R"({"field":"total","op":"contains","value":"1,0"})", "", std::string("%1,0%")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    // The joined string is a temporary that lasts until the end of this whole statement, so the
    // pointer stays valid while query_of reads it.
    auto st = rst::build_report_statement(query_of(
        (std::string(R"({"data_source":"invoices","columns":["number"],"filters":[)") + c.filter +
         "]}")
            .c_str()));
    if (std::string(c.refusal).empty()) {
      ASSERT_TRUE(st) << st.error().message;
      ASSERT_EQ(st->parameters.size(), 2u);  // the filter's value, then the row cap
      // The comparison covers the type held as well as the value: " 1000 " has to be bound as the
      // double 1000.0, not as text or an integer.
      EXPECT_EQ(st->parameters[0], c.bound);
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message, c.refusal);
    }
  }
}

TEST(ReportStatement, RefusalsComeInTheOrderTheDefinitionIsChecked) {
  struct Case {
    const char* definition;
    const char* refusal;
  };
  // Some rows hold two faults, to fix which is reported first: the unknown source comes before the
  // unknown column "x". In the last row the field is refused before its value "x" is tried as a
  // number. An unknown field is quoted by the key given, while one that can't be grouped or
  // aggregated is named by its label, so number appears as 'Invoice #'.
  const Case cases[] = {
      {R"({"data_source":"ledger","columns":["x"]})", "Unknown data source 'ledger'"},
      {R"({"data_source":"invoices"})", "Select at least one column"},
      {R"({"data_source":"invoices","columns":["total","Total"]})", "Unknown field 'Total'"},
      {R"({"data_source":"invoices","group_by":["number"]})", "Field 'Invoice #' can't be grouped by"},
      {R"({"data_source":"invoices","aggregates":[{"field":"status","func":"sum"}]})",
       "Field 'Status' can't be aggregated"},
      // A bad column is found before a bad filter.
      {R"({"data_source":"invoices","columns":["nope"],"filters":[{"field":"total","op":"gt","value":"x"}]})",
       "Unknown field 'nope'"},
      {R"({"data_source":"invoices","columns":["total"],"filters":[{"field":"nope","op":"gt","value":"x"}]})",
       "Unknown field 'nope'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    auto st = rst::build_report_statement(query_of(c.definition));
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().kind, ErrorKind::Validation);
    EXPECT_EQ(st.error().message, c.refusal);
  }
}

TEST(ReportStatement, RowCapHoldsTheLimitBetweenOneAndTenThousand) {
  // No limit gives 1000, not the ceiling. Anything else is clamped, so 0 and -3 become 1 and 50000
  // becomes 10000. The two extremes of the 64-bit range would expose any arithmetic done on the
  // limit before it is clamped, such as adding the statement's extra row, which would overflow.
  const std::pair<std::optional<std::int64_t>, std::int64_t> cases[] = {
      {std::nullopt, 1000}, {0, 1}, {-3, 1}, {5, 5}, {10000, 10000}, {50000, 10000},
      {INT64_MAX, 10000}, {INT64_MIN, 1}};
  for (const auto& [limit, cap] : cases) EXPECT_EQ(rst::row_cap(limit), cap);
}

}  // namespace
}  // namespace velquorn::test
