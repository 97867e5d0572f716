// The readers and writers whose rules go beyond a plain field list: the budget records' second
// form (an array of every value in field order), the backup schedule's check of the files the page
// sends back, the sales order's status (strict from the page, lenient from a row), the
// garnishment order the page sends flat, the replies whose parts are written as lists or as
// figures under names, the records also read as a list of their values, the import mapping's
// index read signed and refused below 0 last, the journal entry's party kept from its row, the
// grouped import's kind and the IIF import's options with the refusals their readers had before
// they were declared, and a key left out rather than written as null.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "models/backup/backup.h"
#include "models/currency/currency.h"
#include "models/imports/iif_records.h"
#include "models/imports/import_profile.h"
#include "models/imports/import_vocabulary.h"
#include "models/json_io.h"
#include "models/ledger/journal_entry.h"
#include "models/model_test_support.h"
#include "models/payroll/employee_records.h"
#include "models/reports/budget.h"
#include "models/reports/comparative.h"
#include "models/reports/custom_report.h"
#include "models/reports/tax_reports.h"
#include "models/sales/money_in.h"
#include "models/sales/sales_order.h"
#include "models/security/audit_log_entry.h"

using namespace velquorn;
using namespace velquorn::models;
using velquorn::test::keys_of;

namespace {

// Reads the tree into a fresh T and writes the T straight back as a tree, or hands on the reader's
// own error when it is refused. As each instantiation has the same signature, a table can hold
// records of different types behind one plain function pointer.
template <class T>
Result<json> read_then_write(const json& in) {
  // Value-initialised, so a field the reader leaves alone shows its default in the tree written
  // back, not an indeterminate value.
  T value{};
  if (auto r = read_input(in, value); !r) return fail(r.error());
  json out;
  to_json(out, value);
  return out;
}

using ReadThenWrite = Result<json> (*)(const json&);

// Each row's object is at once the input, the source of the array form and the expected output. So
// it must spell out every key, nulls included, in field order: the array is built by walking the
// keys, and a key out of place would put its value under another field.
TEST(BudgetForms, AnArrayOfEveryValueReadsAsTheObject) {
  struct Case {
    // Not only a label: the length refusal below is built from it, so it must match the record's
    // name in the reader's message word for word, as in "expected an array of 4 filter values".
    const char* what;
    ReadThenWrite read;
    json object;
  } cases[] = {
      {"budget", &read_then_write<Budget>,
       json::parse(R"({"id":4,"name":"Plan","fiscal_year":2025,"start_date":"2025-01-01",
                       "end_date":"2025-12-31","budget_type":"annual","status":"active",
                       "total_budgeted":1200.5,"total_spent":300,"notes":"n",
                       "created_at":"c","updated_at":null})")},
      {"filter", &read_then_write<BudgetFilter>,
       json::parse(R"({"fiscal_year":2025,"budget_type":null,"status":"draft","search":"x%"})")},
      {"budget item", &read_then_write<BudgetItem>,
       json::parse(R"({"id":null,"budget_id":4,"account_id":9,"class_id":2,"location_id":null,
                       "period_start":"2025-01-01","period_end":"2025-01-31",
                       "budgeted_amount":100,"actual_amount":80.25,"variance":19.75,"notes":null,
                       "created_at":null,"updated_at":null,"account_number":"6000",
                       "account_name":"Rent","class_name":null,"location_name":"North",
                       "is_income":true})")},
      {"budget alert", &read_then_write<BudgetAlert>,
       json::parse(R"({"id":3,"budget_id":4,"budget_item_id":null,"alert_type":"threshold",
                       "threshold_percent":80,"is_enabled":false,"last_triggered_at":null,
                       "created_at":"c","budget_name":"Plan","account_name":null})")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Relies on the json type keeping keys in the order they were parsed. With keys sorted by name
    // the values would no longer line up with the fields.
    json values = json::array();
    for (const auto& [key, value] : k.object.items()) values.push_back(value);
    const auto from_object = k.read(k.object);
    ASSERT_TRUE(from_object) << from_object.error().message;
    // Numbers compare by value here, so a whole 300 in the input equals the 300.0 that a
    // floating-point field writes back.
    EXPECT_EQ(*from_object, k.object);
    const auto from_values = k.read(values);
    ASSERT_TRUE(from_values) << from_values.error().message;
    EXPECT_EQ(*from_values, *from_object);

    // One value short, or one too many, names the length it wanted.
    for (const bool shorter : {true, false}) {
      // For the budget's 12 values the two rounds send 11 and 13. The refusal has to state the
      // length that came as well as the one wanted, so both figures are taken from the arrays and
      // not typed in.
      json wrong = values;
      // Erasing by position drops the last value. The 1 pushed in the other round is never judged
      // as a value, since the refusal expected is the one about length.
      if (shorter) wrong.erase(wrong.size() - 1);
      else wrong.push_back(1);
      const auto refused = k.read(wrong);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().message,
                fmt::format("invalid length {}, expected an array of {} {} values", wrong.size(),
                            values.size(), k.what));
    }
  }
}

// The list holds all 12 budget values, so it gets past the length check and the refusal must come
// from the second value itself. The message names the key `name` even though no key was sent.
TEST(BudgetForms, AnArrayIsReadWithTheObjectsRules) {
  // The name sits second; a number there is refused as it would be under its key.
  const json values = json::array({nullptr, 5, 2025, "2025-01-01", "2025-12-31", "annual", "draft",
                                   0, 0, nullptr, nullptr, nullptr});
  Budget b;
  const auto refused = read_input(values, b);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "invalid value for field `name`: expected a string, found the number 5");
}

// The base has no `backups` key, so each row adds only what it tests. A bad list is refused with
// one fixed sentence whatever is wrong with it, be it a number in place of the list or a single
// file without its size.
TEST(BackupScheduleInput, TheFilesSentBackMustBeAListOfFiles) {
  const json base = json::parse(R"({"enabled":true,"folder":null,"frequency":"weekly","keep_count":7})");
  struct Case {
    const char* what;
    json backups;
    bool taken;
  } cases[] = {
      {"absent", json(), true},
      {"null", json(nullptr), true},
      {"an empty list", json::array(), true},
      {"a list of files",
       json::parse(R"([{"path":"/b/a.db","size_bytes":4096,"created_at":"2025-01-01T00:00:00Z"}])"),
       true},
      {"a number", json(3), false},
      {"a file without its size", json::parse(R"([{"path":"/b/a.db","created_at":""}])"), false},
      {"a negative size", json::parse(R"([{"path":"/b/a.db","size_bytes":-1,"created_at":""}])"),
       false},
  };
  // The input is copied from the base and the schedule is new for each row, so no row sees the
  // files or fields of the one before.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    json in = base;
    // A default json is null too, so the "absent" and "null" rows hold equal values and only the
    // label tells them apart. Renaming the "null" row would leave its key out and test absence
    // twice.
    if (!k.backups.is_null() || std::string(k.what) == "null") in["backups"] = k.backups;
    BackupSchedule s;
    const auto read = read_input(in, s);
    EXPECT_EQ(bool(read), k.taken);
    if (!read) { EXPECT_EQ(read.error().message, "`backups` must be a list of backup files"); }
    // Taking the files must not disturb the schedule's own fields, so these are checked in each
    // accepted row, with or without a list.
    if (read) {
      EXPECT_TRUE(s.enabled);
      EXPECT_EQ(s.frequency, "weekly");
      EXPECT_EQ(s.keep_count, 7);
    }
  }
}

// The input has two faults, a missing `keep_count` and a `backups` that is no list. Only the first
// may be reported, which pins the order of the two checks.
TEST(BackupScheduleInput, TheScheduleItselfIsCheckedBeforeItsFiles) {
  BackupSchedule s;
  const auto refused =
      read_input(json::parse(R"({"enabled":true,"frequency":"daily","backups":5})"), s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "missing field `keep_count`");
}

// The largest unsigned value must come through whole, which a reader going through a signed 64-bit
// number could not do. In the other direction -1 must be refused and not wrapped round to
// 18446744073709551615, 1.5 must not be cut to 1, and neither the text "7" nor true counts as a
// number.
TEST(WholeNumberInput, ASizeIsZeroOrMore) {
  struct Case {
    json given;
    bool taken;
    std::uint64_t expected;
  } cases[] = {
      {json(0), true, 0},
      {json(std::numeric_limits<std::uint64_t>::max()), true,
       std::numeric_limits<std::uint64_t>::max()},
      {json(-1), false, 0},
      {json(1.5), false, 0},
      {json("7"), false, 0},
      {json(true), false, 0},
  };
  for (const auto& k : cases) {
    std::uint64_t out = 0;
    const auto read = read_input(k.given, out);
    EXPECT_EQ(bool(read), k.taken) << k.given.dump();
    // The expected value means something only in accepted rows; the 0 in refused rows is filler.
    if (read) { EXPECT_EQ(out, k.expected); }
  }
}

// The words are matched with their case, so "Closed" is refused where "closed" is taken. An order
// sent without a status is open, but a status sent as null is refused: leaving the key out and
// sending null are different things for this field.
TEST(SalesOrderInput, TheStatusIsOneOfFourWordsExactly) {
  const json base = json::parse(R"({"order_number":"SO-1","customer_id":3,"order_date":"2025-02-01"})");
  struct Case {
    json status;
    const char* refusal;  // none: taken
    SalesOrderStatus expected;
  } cases[] = {
      {json(), nullptr, SalesOrderStatus::Open},
      {json("closed"), nullptr, SalesOrderStatus::Closed},
      {json("partially_invoiced"), nullptr, SalesOrderStatus::PartiallyInvoiced},
      {json("Closed"),
       "invalid value for field `status`: expected one of `open`, `partially_invoiced`, "
       "`closed`, `cancelled`, found the string \"Closed\"",
       SalesOrderStatus::Open},
      {json(nullptr), "invalid value for field `status`: expected a string, found null",
       SalesOrderStatus::Open},
  };
  for (const auto& k : cases) {
    json in = base;
    // Both json() and json(nullptr) are null, so the refusal decides between them. The first row
    // expects none and its key stays out; the last expects one and its null is really sent.
    if (!k.status.is_null() || k.refusal) in["status"] = k.status;
    SalesOrder o;
    const auto read = read_input(in, o);
    SCOPED_TRACE(in.dump());
    if (k.refusal) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().message, k.refusal);
    } else {
      ASSERT_TRUE(read) << read.error().message;
      EXPECT_EQ(o.status, k.expected);
    }
  }
}

// The three stored fields are passed over, not refused, so a page may send back a whole record it
// was given. The order keeps its defaults, and the 9 sent as `row_version` never reaches it.
TEST(SalesOrderInput, StoredTimesAndVersionAreNotTakenFromThePage) {
  SalesOrder o;
  ASSERT_TRUE(read_input(json::parse(R"({"order_number":"SO-1","customer_id":3,
      "order_date":"2025-02-01","created_at":"x","updated_at":"y","row_version":9})"),
                         o));
  EXPECT_EQ(o.created_at, std::nullopt);
  EXPECT_EQ(o.updated_at, std::nullopt);
  EXPECT_EQ(o.row_version, 0);
}

// The id is sent last on purpose, to show that the written order comes from the record and not
// from the input.
TEST(GarnishmentInputForm, ReadAndWrittenFlatWithTheIdFirst) {
  const json in = json::parse(R"({"employee_id":5,"garnishment_type":"child_support",
      "method":"percent","amount":0,"percent":25,"max_percent":50,"priority":1,
      "is_active":true,"id":12})");
  GarnishmentInput g;
  ASSERT_TRUE(read_input(in, g));
  // The order's fields arrive beside the id with no nesting, and order() gives them back as a
  // Garnishment. `description` was not sent and reads as none.
  const Garnishment order = g.order();
  EXPECT_EQ(order.employee_id, 5);
  EXPECT_EQ(order.garnishment_type, "child_support");
  EXPECT_DOUBLE_EQ(order.percent, 25);
  EXPECT_EQ(order.description, std::nullopt);
  const json out = g;
  // The input has 9 keys and the output 11: `description` and `created_at` are written although
  // nothing was sent for them. The comparison covers the order as well as the names.
  const std::vector<std::string> keys = {"id",      "employee_id", "garnishment_type",
                                         "description", "method", "amount",
                                         "percent", "max_percent", "priority",
                                         "is_active", "created_at"};
  EXPECT_EQ(keys_of(out), keys);
  EXPECT_EQ(out["id"], 12);

  GarnishmentInput missing;
  // Works on a copy with one key removed, so the refusal can only be due to that key.
  // `max_percent` has no default to fall back on.
  json without = in;
  without.erase("max_percent");
  const auto refused = read_input(without, missing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "missing field `max_percent`");
}

// These replies are compared as dumped text, because the order of keys and the form of numbers are
// part of what is checked. A tree comparison would accept 3 for 3.0.
TEST(ListAndNamedReplies, AreWrittenAsThePageTakesThemApart) {
  TaxSummary tax;
  tax.form = "schedule_c";
  tax.form_name = "Schedule C";
  tax.start_date = "2025-01-01";
  tax.end_date = "2025-12-31";
  tax.basis = "accrual";
  // The accounts are pairs and are written as two-element lists, ["4000 Sales",120.5], not as
  // objects. The unmapped entries below likewise become lists of three. The second line has no
  // accounts and still writes an empty list.
  tax.lines.push_back({"1", "Gross receipts", TaxLineKind::income, 120.5, {{"4000 Sales", 120.5}}});
  tax.lines.push_back({"none", "Not on the return", TaxLineKind::deduction, 3, {}});
  tax.total_income = 120.5;
  tax.unmapped.push_back({7, "6100 Odd", -2.25});

  ComparativeReport comparative;
  comparative.columns.push_back({"2025", "2025-01-01", "2025-12-31"});
  // JSON has no NaN, so the second figure is written as null and keeps its place in the column
  // list. `net_income` is put in before `gross_profit` but written after it, so the subtotals come
  // out by name and not in the order they were added.
  comparative.subtotals["net_income"] = {10.0, std::nan("")};
  comparative.subtotals["gross_profit"] = {4.0};
  comparative.basis = "cash";

  HealthReport health;
  health.ok = false;
  health.messages = {"row 3 missing from idx_x"};
  health.repairable_by_reindex = true;
  health.depth = "full";

  struct Case {
    const char* what;
    json written;
    const char* expected;
  } cases[] = {
      {"tax summary", json(tax),
       R"({"form":"schedule_c","form_name":"Schedule C","start_date":"2025-01-01",)"
       R"("end_date":"2025-12-31","basis":"accrual","lines":[{"code":"1","label":"Gross receipts",)"
       R"("kind":"income","amount":120.5,"accounts":[["4000 Sales",120.5]]},{"code":"none",)"
       R"("label":"Not on the return","kind":"deduction","amount":3.0,"accounts":[]}],)"
       R"("total_income":120.5,"total_deductions":0.0,"unmapped":[[7,"6100 Odd",-2.25]]})"},
      {"comparative report", json(comparative),
       R"({"columns":[{"label":"2025","start":"2025-01-01","end":"2025-12-31"}],"sections":[],)"
       R"("subtotals":{"gross_profit":[4.0],"net_income":[10.0,null]},"basis":"cash","class_id":null})"},
      {"health report", json(health),
       R"({"ok":false,"messages":["row 3 missing from idx_x"],"repairable_by_reindex":true,)"
       R"("depth":"full"})"},
  };
  for (const auto& k : cases) EXPECT_EQ(k.written.dump(), k.expected) << k.what;
}

// The index is read as a signed number first and checked against 0 only once the other fields are
// in. So -1 gets the range refusal when the rest is sound, but loses to a missing `target_field`.
TEST(ColumnMappingInput, AnIndexBelowZeroIsRefusedAfterEveryOtherField) {
  // The last row's 18446744073709551615 does not fit a signed 64-bit number, so it is refused as
  // not being a whole number, in the same words as 1.5, and not by the range check.
  struct Case {
    const char* given;
    const char* refusal;  // empty: taken
    std::size_t index;
  } cases[] = {
      {R"({"source_index":3,"source_header":"Name","target_field":"name"})", "", 3},
      {R"({"source_index":-1,"source_header":"Name","target_field":"name"})",
       "invalid value for field `source_index`: expected a whole number from 0", 0},
      // The other fields are read first: their refusal wins over the index's.
      {R"({"source_index":-1,"source_header":"Name"})", "missing field `target_field`", 0},
      {R"({"source_index":1.5,"source_header":"Name","target_field":"name"})",
       "invalid value for field `source_index`: expected a whole number, found the number 1.5", 0},
      {R"({"source_index":18446744073709551615,"source_header":"Name","target_field":"name"})",
       "invalid value for field `source_index`: expected a whole number, found the number "
       "18446744073709551615",
       0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.given);
    ColumnMapping m;
    const auto read = read_input(json::parse(k.given), m);
    // An empty refusal marks an accepted row, so the test is on the first character and not on the
    // pointer, which is never null here.
    if (*k.refusal) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().message, k.refusal);
    } else {
      ASSERT_TRUE(read) << read.error().message;
      EXPECT_EQ(m.source_index, k.index);
    }
  }
}

// The length refusals are spelled out row by row because the records word them differently: the
// returned check does not say how many values came, and the audit filter alone says what kind of
// values they are.
TEST(ListForms, ARecordSentAsItsValuesReadsAsTheObject) {
  struct Case {
    const char* what;
    ReadThenWrite read;
    json object;
    const char* wrong_length;  // the refusal of a list one value short
    // Each of these lists has the full number of values, so the length check lets it through. The
    // exchange rate's refusal counts places from 0: in 7, "CHF", "USD", "1.1" the text is element
    // 3.
    json bad;                  // a list with a value its field refuses
    const char* bad_refusal;
  } cases[] = {
      {"audit filter", &read_then_write<AuditFilter>,
       json::parse(R"({"table_name":"invoices","record_id":4,"action":null,"date_from":"2025-01-01",
                       "date_to":null,"limit":20})"),
       "invalid length 5, expected an array of 6 filter values",
       json::array({nullptr, "4", nullptr, nullptr, nullptr, nullptr}),
       "invalid value for field `record_id`: expected a whole number, found the string \"4\""},
      {"returned check", &read_then_write<ReturnCheck>,
       json::parse(R"({"source_type":"payment","source_id":7,"return_date":"2025-03-01",
                       "bank_fee":15.0,"bank_fee_account_id":null,"customer_fee":25.0})"),
       "expected an array of 6 values",
       json::array({"payment", 7, nullptr, 0, nullptr, 0}),
       "invalid value for field `return_date`: expected a string, found null"},
      // A value is refused by its place in the list.
      {"exchange rate", &read_then_write<ExchangeRate>,
       json::parse(R"({"id":7,"from_currency_code":"CHF","to_currency_code":"USD","rate":1.1,
                       "effective_date":"2024-01-01","source":"manual","created_at":null})"),
       "invalid length 6, expected an array of 7 values",
       json::array({7, "CHF", "USD", "1.1", "2024-01-01", "manual", nullptr}),
       "element 3: expected a number, found the string \"1.1\""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // As in the budget test, the keys must stand in field order, since the walk over them decides
    // each value's place.
    json values = json::array();
    for (const auto& [key, value] : k.object.items()) values.push_back(value);
    const auto from_object = k.read(k.object);
    ASSERT_TRUE(from_object) << from_object.error().message;
    EXPECT_EQ(*from_object, k.object);
    const auto from_values = k.read(values);
    ASSERT_TRUE(from_values) << from_values.error().message;
    EXPECT_EQ(*from_values, k.object);

    json shorter = values;
    shorter.erase(shorter.size() - 1);
    const auto refused = k.read(shorter);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, k.wrong_length);

    const auto bad = k.read(k.bad);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, k.bad_refusal);
  }
}

// The fixture supplies the `db` the rows are read through. The queries select constants and name
// no table, so the test does not depend on entries being stored.
class JournalEntryRow : public test::CompanyDbTest {};

TEST_F(JournalEntryRow, ThePartyIsReadFromTheRowButNeitherWrittenNorTakenFromThePage) {
  // Without a FROM clause the query ends in its column list, so the party columns can be added
  // simply by appending text. The comma comes with the appended part.
  const std::string entry =
      "SELECT 5 AS id, 'JE-5' AS entry_number, '2025-02-01' AS entry_date, NULL AS description, "
      "'bill' AS source_type, 9 AS source_id, 1 AS is_posted, 0 AS is_adjusting, 0 AS is_closing, "
      "NULL AS posted_at, NULL AS posted_by, NULL AS created_at, NULL AS updated_at, "
      "2 AS row_version";
  const auto with_party = test::map_first(
      *db, entry + ", 11 AS customer_id, 12 AS vendor_id", map_row<JournalEntry>);
  ASSERT_TRUE(with_party) << with_party.error().message;
  EXPECT_EQ(with_party->customer_id, 11);
  EXPECT_EQ(with_party->vendor_id, 12);
  EXPECT_TRUE(with_party->is_posted);
  EXPECT_EQ(with_party->row_version, 2);

  // A query that leaves the party out reads none.
  const auto without = test::map_first(*db, entry, map_row<JournalEntry>);
  ASSERT_TRUE(without) << without.error().message;
  EXPECT_EQ(without->customer_id, std::nullopt);
  EXPECT_EQ(without->vendor_id, std::nullopt);

  // `source_id` is looked for as well, to show that the party alone is held back and not all the
  // fields that point at other records.
  const json written = *with_party;
  EXPECT_FALSE(written.contains("customer_id"));
  EXPECT_FALSE(written.contains("vendor_id"));
  EXPECT_EQ(written["source_id"], 9);

  JournalEntry from_page;
  // Starts from what was written, which lacks the party, and adds a customer by hand. The read
  // succeeds and ignores it; the entry number shows that the rest was taken.
  json sent = written;
  sent["customer_id"] = 11;
  ASSERT_TRUE(read_input(sent, from_page));
  EXPECT_EQ(from_page.customer_id, std::nullopt);
  EXPECT_EQ(from_page.entry_number, "JE-5");
}

// Some rows carry two faults to fix the order of the checks: with a null kind and no grouping
// column, it is `group_by` that is reported. A null option of the IIF import, by contrast, takes
// its default, so a null `account_map` comes back as an empty object.
TEST(ImportOptionsInput, NullsAndRefusalsAreReadAsBefore) {
  struct Case {
    const char* what;
    ReadThenWrite read;
    const char* given;
    const char* refusal;  // empty: taken, and written as `written`
    const char* written;
  } cases[] = {
      // A null kind is refused as a missing one, but only once the grouping column is read.
      {"null kind", &read_then_write<GroupedImportMapping>, R"({"group_by":"No","kind":null})",
       "missing field `kind`", ""},
      {"null kind, no grouping", &read_then_write<GroupedImportMapping>, R"({"kind":null})",
       "missing field `group_by`", ""},
      {"unknown kind", &read_then_write<GroupedImportMapping>, R"({"group_by":"No","kind":"quote"})",
       "invalid value for field `kind`: expected one of `invoice`, `sales_order`, `purchase_order`, "
       "found the string \"quote\"",
       ""},
      {"grouping defaults", &read_then_write<GroupedImportMapping>,
       R"({"group_by":"No","kind":"invoice","header_fields":[{"field":"date","columns":["D"]}]})", "",
       R"({"group_by":"No","kind":"invoice","kind_column":null,"kind_values":[],
           "header_fields":[{"field":"date","columns":["D"],"separator":" ","as_attributes":false}],
           "line_fields":[],"create_missing_customers":false,"create_missing_products":false})"},
      // Every option may be null, and reads as left out.
      {"null options", &read_then_write<IifImportOptions>,
       R"({"account_map":null,"create_missing_accounts":null,"create_missing_items":true})", "",
       R"({"account_map":{},"create_missing_accounts":false,"create_missing_customers":false,
           "create_missing_vendors":false,"create_missing_items":true})"},
      {"account map", &read_then_write<IifImportOptions>, R"({"account_map":{"Bank":7}})", "",
       R"({"account_map":{"Bank":7},"create_missing_accounts":false,"create_missing_customers":false,
           "create_missing_vendors":false,"create_missing_items":false})"},
      {"account map as a list", &read_then_write<IifImportOptions>, R"({"account_map":[7]})",
       "invalid value for field `account_map`: expected an object, found a list", ""},
      // The refusal names the field, not the account.
      {"account id as text", &read_then_write<IifImportOptions>, R"({"account_map":{"Bank":"7"}})",
       "invalid value for field `account_map`: expected a whole number, found the string \"7\"", ""},
      {"flag as text", &read_then_write<IifImportOptions>, R"({"create_missing_vendors":"yes"})",
       "invalid value for field `create_missing_vendors`: expected true or false, found the string \"yes\"",
       ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto out = k.read(json::parse(k.given));
    // The `written` text may be parsed only in the accepted branch: refused rows leave it empty,
    // and an empty text is not valid JSON.
    if (*k.refusal) {
      // The dump is evaluated only when the assertion fails, that is, when there is a value to
      // show. The error texts streamed in the other branch work the same way.
      ASSERT_FALSE(out) << out->dump();
      EXPECT_EQ(out.error().message, k.refusal);
    } else {
      ASSERT_TRUE(out) << out.error().message;
      EXPECT_EQ(*out, json::parse(k.written));
    }
  }
}

// The three flags are given by position: filterable, groupable, aggregatable. The only difference
// that matters between the two fields is the last value, absent in one and "customers" in the
// other.
TEST(LeftOutWhenNone, AFieldWithoutALookupHasNoKeyAtAll) {
  SchemaField plain{"memo", "Memo", FieldKind::text, true, false, false, std::nullopt};
  SchemaField named{"customer", "Customer", FieldKind::text, true, true, false, "customers"};
  // The whole object is compared, so a `lookup` written as null would fail here just as a wrong
  // value would.
  EXPECT_EQ(json(plain), json::parse(R"({"key":"memo","label":"Memo","kind":"text","filterable":true,
                                         "groupable":false,"aggregatable":false})"));
  EXPECT_EQ(json(named).at("lookup"), "customers");
  EXPECT_EQ(keys_of(json(named)).back(), "lookup");
}

}  // namespace
