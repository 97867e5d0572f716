/*
 * Checks recurring bills and journal entries, whose lines are kept as JSON text in the
 * template_data column. The first tests call the line parsers directly: they return lines or an
 * empty list and report no error. The row tests then store such text and read it back through the
 * row mappers, which also work out a total from the parsed lines. The rule that runs through the
 * file is that a broken template costs a row its lines, while a broken column fails the row.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "models/ledger/recurring_templates.h"
#include "models/model_test_support.h"

using namespace velquorn;
using namespace velquorn::models;
using velquorn::test::exec;
using velquorn::test::keys_of;
using velquorn::test::map_first;
using velquorn::test::shadow_table;

namespace {

// One complete line without a wrapper, so that each case below can place it in a good or bad
// setting.
constexpr const char* kBillLine =
    R"({"account_id":5,"description":"Rent","quantity":1,"unit_price":900,"line_total":900,)"
    R"("line_order":0})";

// Parsing is all or nothing: one bad line also discards the good line beside it. The result
// carries no reason, so a caller cannot tell a broken template from one with no lines.
TEST(TemplateLines, BadBillTemplatesGiveNoLines) {
  const std::string line = kBillLine;
  // Duplicate keys are refused even inside an object that is otherwise ignored, so they must be
  // noticed while the text is read; a parsed object that kept one value for each key would no
  // longer show them. The line order 2147483648 is one past the signed 32-bit range, and 5.5 must
  // not be cut down to account 5.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"not JSON", "rent every month"},
      {"empty text", ""},
      {"empty object", "{}"},
      {"lines missing", R"({"items":[)" + line + "]}"},
      {"a line with only its account", R"({"lines":[{"account_id":5}]})"},
      {"trailing characters", R"({"lines":[)" + line + "]} x"},
      {"two values", R"({"lines":[]} {"lines":[]})"},
      {"duplicate key in a line",
       R"({"lines":[{"account_id":5,"account_id":6,"description":"Rent","quantity":1,)"
       R"("unit_price":900,"line_total":900,"line_order":0}]})"},
      {"duplicate lines key", R"({"lines":[)" + line + R"(],"lines":[]})"},
      {"duplicate key in an ignored object", R"({"lines":[)" + line + R"(],"meta":{"a":1,"a":2}})"},
      {"array with two elements", "[[" + line + "],[]]"},
      {"array of lines without the wrapper", "[" + line + "]"},
      {"lines not an array", R"({"lines":{"0":)" + line + "}}"},
      {"account id as a fraction",
       R"({"lines":[{"account_id":5.5,"description":"Rent","quantity":1,"unit_price":900,)"
       R"("line_total":900,"line_order":0}]})"},
      {"line order beyond 32 bits",
       R"({"lines":[{"account_id":5,"description":"Rent","quantity":1,"unit_price":900,)"
       R"("line_total":900,"line_order":2147483648}]})"},
      {"null description",
       R"({"lines":[{"account_id":5,"description":null,"quantity":1,"unit_price":900,)"
       R"("line_total":900,"line_order":0}]})"},
      {"one good line and one bad", R"({"lines":[)" + line + R"(,{"account_id":5}]})"},
  };
  for (const auto& k : cases)
    EXPECT_TRUE(parse_bill_template_lines(k.text).empty()) << k.name;
}

// Two shapes are accepted: an object with a "lines" key, or an outer array whose single element is
// the array of lines. That is why [[line]] works here while [line] and [[line],[]] are refused
// above.
TEST(TemplateLines, GoodBillTemplatesInBothShapes) {
  const std::string line = kBillLine;
  // White space around the value and unknown keys at either level do no harm. A null class_id
  // reads as no class, unlike a null description, which spoils the template.
  const std::string good[] = {
      R"({"lines":[)" + line + "]}",
      std::string(" \n\t") + R"({"lines":[)" + line + "]}" + " \n",
      "[[" + line + "]]",
      R"({"note":"other keys are ignored","lines":[)" + line + R"(],"x":[1,2]})",
      R"({"lines":[{"extra":true,"account_id":5,"description":"Rent","quantity":1,)"
      R"("unit_price":900,"line_total":900,"line_order":0,"class_id":null}]})",
  };
  for (const auto& text : good) {
    auto lines = parse_bill_template_lines(text);
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_EQ(lines[0].account_id, 5);
    EXPECT_EQ(lines[0].description, "Rent");
    EXPECT_EQ(lines[0].line_total, 900.0);
    EXPECT_EQ(lines[0].class_id, std::nullopt);
  }
}

// Journal lines are more lenient than bill lines: amounts and order fall back to zero and the
// description stays empty.
TEST(TemplateLines, AJournalLineNeedsOnlyItsAccount) {
  auto lines = parse_journal_template_lines(R"({"lines":[{"account_id":5}]})");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].account_id, 5);
  EXPECT_EQ(lines[0].debit_amount, 0.0);
  EXPECT_EQ(lines[0].credit_amount, 0.0);
  EXPECT_EQ(lines[0].line_order, 0);
  EXPECT_EQ(lines[0].description, std::nullopt);

  // The account is the one thing here without a default. A default also covers an absent key and
  // not a null one, so "debit_amount":null discards the line, as does a repeated description.
  EXPECT_TRUE(parse_journal_template_lines(R"({"lines":[{"debit_amount":5}]})").empty());
  EXPECT_TRUE(parse_journal_template_lines(R"({"lines":[{"account_id":5,"debit_amount":null}]})")
                  .empty());
  EXPECT_TRUE(
      parse_journal_template_lines(R"({"lines":[{"account_id":5,"description":"a","description":"b"}]})")
          .empty());
}

// Matching is case-sensitive, and an unknown word gives Monthly without an error. "Monthly" with a
// capital comes out right just because of that fallback, while "Weekly" turns into Monthly.
TEST(Frequency, StoredWordsAreExactElseMonthly) {
  struct Case {
    const char* stored;
    RecurrenceFrequency expected;
  } cases[] = {{"weekly", RecurrenceFrequency::Weekly},
               {"biweekly", RecurrenceFrequency::Biweekly},
               {"quarterly", RecurrenceFrequency::Quarterly},
               {"yearly", RecurrenceFrequency::Yearly},
               {"Monthly", RecurrenceFrequency::Monthly},
               {"Weekly", RecurrenceFrequency::Monthly},
               {"daily", RecurrenceFrequency::Monthly},
               {"", RecurrenceFrequency::Monthly}};
  for (const auto& k : cases) EXPECT_EQ(parse_frequency(k.stored), k.expected) << k.stored;

  // Input gets no such fallback: the "Weekly" that a stored row turns into Monthly is refused
  // here.
  RecurrenceFrequency f{};
  EXPECT_FALSE(read_input(json("Weekly"), f));
  ASSERT_TRUE(read_input(json("yearly"), f));
  EXPECT_EQ(f, RecurrenceFrequency::Yearly);
}

class RecurringRows : public test::CompanyDbTest {
 protected:
  void SetUp() override {
    CompanyDbTest::SetUp();
    exec(*db, "INSERT INTO vendors (id, company_name) VALUES (1, 'Landlord')");
  }
  // The values are pasted into the SQL text, so a frequency or template with a single quote would
  // break the statement. is_active goes in unquoted, which lets a test store 2 as a number. The
  // interval is not named, so the column default applies.
  void add_bill(std::int64_t id, std::string_view frequency, double tax, std::string_view data,
                std::string_view is_active = "1") {
    exec(*db, fmt::format("INSERT INTO recurring_bills (id, name, vendor_id, frequency, "
                          "next_run_date, tax_amount, template_data, is_active) VALUES "
                          "({}, 'Rent {}', 1, '{}', '2024-04-01', {}, '{}', {})",
                          id, id, frequency, tax, data, is_active));
  }
};

TEST_F(RecurringRows, BillTotalsAndFlags) {
  // The lines add up to 30.30. With the tax of 1.234 that makes 31.534, and the total is rounded
  // to 31.53.
  const std::string two_lines =
      R"({"lines":[{"account_id":5,"description":"a","quantity":1,"unit_price":10.10,)"
      R"("line_total":10.10,"line_order":0},{"account_id":5,"description":"b","quantity":1,)"
      R"("unit_price":20.20,"line_total":20.20,"line_order":1}]})";
  add_bill(1, "monthly", 1.234, two_lines);
  // Three deviations in one row: a template without lines, a capital in the frequency and an
  // active flag of 2.
  add_bill(2, "Monthly", 1.235, R"({"lines":[]})", "2");
  add_bill(3, "biweekly", 2.5, "not json", "0");

  auto one = map_first(*db, kRecurringBillById, map_recurring_bill_row, std::int64_t{1});
  ASSERT_TRUE(one) << one.error().message;
  EXPECT_EQ(one->lines.size(), 2u);
  EXPECT_EQ(one->total, 31.53);
  EXPECT_EQ(one->vendor_name, "Landlord");
  EXPECT_EQ(one->interval_count, 1);

  auto empty = map_first(*db, kRecurringBillById, map_recurring_bill_row, std::int64_t{2});
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_TRUE(empty->lines.empty());
  EXPECT_EQ(empty->total, 1.24);  // the tax alone, half away from zero
  EXPECT_TRUE(empty->is_active);  // 2 is active here
  EXPECT_EQ(empty->frequency, RecurrenceFrequency::Monthly);

  // The unreadable template does not fail the read. The bill comes back without lines, and its
  // total is the tax of 2.5 alone.
  auto bad = map_first(*db, kRecurringBillById, map_recurring_bill_row, std::int64_t{3});
  ASSERT_TRUE(bad) << bad.error().message;
  EXPECT_TRUE(bad->lines.empty());
  EXPECT_EQ(bad->total, 2.5);
  EXPECT_FALSE(bad->is_active);
  EXPECT_EQ(bad->frequency, RecurrenceFrequency::Biweekly);

  const json j = *one;
  // The JSON shows the parsed lines, and the stored template text has no key of its own. The total
  // is written too, although it is calculated and not stored by the insert.
  const std::vector<std::string> keys = {
      "id", "name", "vendor_id", "vendor_name", "frequency", "interval_count", "next_run_date",
      "end_date", "last_run_date", "due_days", "reference_number", "notes", "tax_amount",
      "lines", "is_active", "total", "created_at", "updated_at"};
  EXPECT_EQ(keys_of(j), keys);
  EXPECT_EQ(j["frequency"], "monthly");
  EXPECT_EQ(keys_of(j["lines"][0]),
            (std::vector<std::string>{"id", "bill_id", "account_id", "account_name",
                                      "description", "quantity", "unit_price", "line_total",
                                      "line_order", "class_id", "location_id", "product_id"}));
}

// The leniency covers what the template says, not whether it is there: a null template_data fails
// like a null name. Each round refills the table from main first, so that one damaged column is
// the sole cause of the error.
TEST_F(RecurringRows, RequiredColumnsFailButTheTemplateNever) {
  add_bill(1, "monthly", 0, R"({"lines":[]})");
  shadow_table(*db, "recurring_bills");
  for (const char* update : {"template_data = NULL", "name = NULL", "frequency = NULL",
                             "interval_count = 2147483648", "tax_amount = 'x'",
                             "is_active = NULL", "due_days = 2147483648"}) {
    exec(*db, "DELETE FROM recurring_bills");
    exec(*db, "INSERT INTO recurring_bills SELECT * FROM main.recurring_bills");
    exec(*db, std::string("UPDATE recurring_bills SET ") + update);
    auto r = map_first(*db, kRecurringBillById, map_recurring_bill_row, std::int64_t{1});
    ASSERT_FALSE(r) << update;
    EXPECT_EQ(r.error().kind, ErrorKind::Database);
  }
}

TEST_F(RecurringRows, JournalEntryTemplates) {
  // The debits 10.005 and 0.004 add up to 10.009, and the credit side holds 10.009 as well. The
  // total of 10.01 is therefore one side rounded to cents, not both sides added together.
  exec(*db, "INSERT INTO recurring_journal_entries (id, name, frequency, next_run_date, "
            "is_adjusting, template_data, is_active) VALUES "
            R"((1, 'Accrual', 'quarterly', '2024-04-01', 3, '{"lines":[{"account_id":5,)"
            R"("debit_amount":10.005},{"account_id":6,"debit_amount":0.004,"credit_amount":10.009}]}', 0),)"
            R"((2, 'Empty', 'daily', '2024-04-01', 0, '{"lines":[]}', 1))");
  auto one = map_first(*db, kRecurringJournalEntryById, map_recurring_journal_entry_row,
                       std::int64_t{1});
  ASSERT_TRUE(one) << one.error().message;
  EXPECT_EQ(one->lines.size(), 2u);
  EXPECT_EQ(one->total, 10.01);
  EXPECT_TRUE(one->is_adjusting);  // any non-zero value
  EXPECT_FALSE(one->is_active);
  EXPECT_EQ(one->frequency, RecurrenceFrequency::Quarterly);

  // "daily" is not a known word, so this row reads as Monthly, and no lines give a total of zero.
  auto two = map_first(*db, kRecurringJournalEntryById, map_recurring_journal_entry_row,
                       std::int64_t{2});
  ASSERT_TRUE(two) << two.error().message;
  EXPECT_EQ(two->total, 0.0);
  EXPECT_EQ(two->frequency, RecurrenceFrequency::Monthly);

  // The raw template text stays out of the JSON; callers see the parsed lines in its place.
  const json j = *one;
  EXPECT_EQ(keys_of(j).size(), 14u);
  EXPECT_FALSE(j.contains("template_data"));
  EXPECT_EQ(keys_of(j["lines"][0]),
            (std::vector<std::string>{"id", "journal_entry_id", "account_id", "description",
                                      "debit_amount", "credit_amount", "line_order", "class_id",
                                      "location_id", "account_number", "account_name"}));
}

}  // namespace
