// Exports of the books: the CSV and JSON texts byte for byte, one record per row, the tables and
// columns that never leave, refusals that write nothing, and the copy of the database at a chosen
// path.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/shared_state.h"
#include "commands/backup/data_export_commands.h"
#include "common/clock.h"
#include "common/file_io.h"
#include "common/product.h"
#include "common/reply_outlet.h"
#include "db/database.h"
#include "services/backup/backup_files.h"
#include "services/backup/export_service.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/json_list_length.h"
#include "support/sql_query.h"

namespace velquorn {
namespace {

namespace fs = std::filesystem;
namespace ex = export_service;

// Read in blocks: the saved exports are many megabytes, and a character at a time through the
// stream's iterators took the sanitizer build seconds a file.
std::string slurp(const fs::path& p) {
  // Opened as binary so that line ends reach the comparisons unchanged. A file that cannot be
  // opened reads as an empty text and fails where content is expected.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // On an expiring stream str() hands over its buffer, which spares a second copy of a text of
  // many megabytes.
  return std::move(text).str();
}

// Records of a CSV text: line feeds outside quoted fields.
std::size_t csv_records(const std::string& text) {
  // The header counts as a record, and a last line without a line feed does not.
  std::size_t records = 0;
  bool quoted = false;
  for (const char c : text) {
    // A doubled quote inside a field flips the state twice and so changes nothing: the field \"a
    // \"\"b\"\"\" has six quotes and ends outside. A line feed within a quoted company name is
    // passed over.
    if (c == '"') quoted = !quoted;
    else if (c == '\n' && !quoted) ++records;
  }
  return records;
}

// One fresh company in a temporary folder, with the export commands registered and a separate
// folder for what they write. Tests compare a command's reply or saved file with the text the
// service builds directly.
class BooksExport : public ::testing::Test {
 protected:
  void SetUp() override {
    db = std::shared_ptr<db::Database>(test::fresh_company(dir.path()));
    states.manage(db);
    register_data_export_commands(table);
    table.freeze();
    // Kept apart from the company's own files, so a test can list the folder and see just what the
    // exports left there.
    fs::create_directories(out);
  }
  // The fixed time is shared by the whole process; clearing it gives the next test the real clock
  // again.
  void TearDown() override { clock::set_fixed(std::nullopt); }

  // `vehicles` made into a table of one untyped column, so each value keeps its storage class.
  void values_table(const std::vector<std::string>& values) {
    test::exec_sql(*db, "PRAGMA foreign_keys = OFF");
    test::exec_sql(*db, "DROP TABLE vehicles");
    // A column with no declared type converts nothing: 5.0 stays a real and '5' a text. With a
    // numeric type the cases would be altered before the export saw them. The ids count up from 1
    // in the order of insertion, which the expected texts rely on.
    test::exec_sql(*db, "CREATE TABLE vehicles (id INTEGER PRIMARY KEY, v)");
    test::exec_sql(*db, "PRAGMA foreign_keys = ON");
    // A value is an SQL expression, so a text has to bring its own quotes, as in \"'two'\".
    for (const auto& v : values) test::exec_sql(*db, "INSERT INTO vehicles (v) VALUES (" + v + ")");
  }

  // Arguments default to an empty object for the commands that take none.
  test::Reply call(std::string_view name, json args = json::object()) {
    return test::call_command(table, states, name, std::move(args));
  }

  // First, so that it is destroyed last, after the database inside it has been closed.
  test::TempDir dir;
  const fs::path out = dir / "out";
  std::shared_ptr<db::Database> db;
  app::StateRegistry states;
  app::CommandTable table;
};

TEST_F(BooksExport, EachStoredValueBecomesItsCsvField) {
  struct Case {
    std::string sql;
    std::string field;
  };
  // Quotes go round a field that holds a comma, a quote or a line feed; a lone carriage return or
  // outer spaces do not call for them. The apostrophe is for text: the number -5 stays bare while
  // the text -x gets one, and it stands inside the quotes in '=a,b. 9e999 is too large for a
  // double and becomes infinity. The byte ff is not valid UTF-8 and turns into the three bytes of
  // U+FFFD. That literal is split before B because B is a hex digit and would be read as part of
  // the escape.
  const std::vector<Case> cases = {
      {"NULL", ""},
      {"''", ""},
      {"'a,b'", "\"a,b\""},
      {"'\"hi\"'", "\"\"\"hi\"\"\""},
      {"'x' || char(13, 10) || 'y'", "\"x\r\ny\""},
      {"'x' || char(13) || 'y'", "x\ry"},
      {"' padded '", " padded "},
      {"2.0", "2"},
      {"0.1 + 0.2", "0.30000000000000004"},
      {"1e21", "1000000000000000000000"},
      {"-0.0", "-0"},
      {"9e999", "inf"},
      {"-9e999", "-inf"},
      {"-5", "-5"},
      {"x'00ff10'", "[BLOB]"},
      {"zeroblob(100000)", "[BLOB]"},
      // A spreadsheet would run these; the apostrophe keeps them text.
      {"'=1+1'", "'=1+1"},
      {"'@x'", "'@x"},
      {"'-x'", "'-x"},
      {"'+1'", "'+1"},
      {"char(9) || 'tab'", "'\ttab"},
      {"char(13) || 'cr'", "'\rcr"},
      {"'=a,b'", "\"'=a,b\""},
      {"CAST(x'41ff42' AS TEXT)", "A\xEF\xBF\xBD" "B"},
  };
  std::vector<std::string> values;
  std::string expected = "id,v\n";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    values.push_back(cases[i].sql);
    expected += std::to_string(i + 1) + "," + cases[i].field + "\n";
  }
  values_table(values);

  const auto reply = call("export_table_csv", {{"tableName", "vehicles"}});
  ASSERT_TRUE(reply.ok) << reply.text;
  // Taken out of the JSON reply as a string, so the comparison is with the CSV itself and not its
  // escaped form.
  EXPECT_EQ(reply.value.get<std::string>(), expected);
  // Tests the counting helper on known text: the line feed inside the quoted x and y must not add
  // a record. Later tests depend on this count.
  EXPECT_EQ(csv_records(expected), cases.size() + 1);
}

TEST_F(BooksExport, AnEmptyTableIsItsHeaderAndAColumnNameIsNeverQuoted) {
  test::exec_sql(*db, "PRAGMA foreign_keys = OFF");
  test::exec_sql(*db, "DROP TABLE vehicles");
  // The comma in the column name shows that the header is written as the names stand, without the
  // quoting that values get.
  test::exec_sql(*db, "CREATE TABLE vehicles (id INTEGER PRIMARY KEY, \"a,b\" TEXT)");
  // The result can hold an error in place of a text; compared with a string, an error fails as
  // surely as a wrong text.
  EXPECT_EQ(ex::build_table_csv(*db, "vehicles"), "id,a,b\n");
}

TEST_F(BooksExport, EachStoredValueBecomesItsJsonValue) {
  struct Case {
    std::string sql;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"NULL", "null"},
      {"5", "5"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"5.0", "5.0"},
      {"100.0", "100.0"},
      {"0.1", "0.1"},
      {"0.00001", "0.00001"},
      {"1e16", "1e16"},
      {"1e-7", "1e-7"},
      {"9.9e-6", "9.9e-6"},
      {"1.5e300", "1.5e300"},
      {"-2.5e-300", "-2.5e-300"},
      {"0.0", "0.0"},
      {"9e999", "null"},
      {"-9e999", "null"},
      {"x'616263'", "\"YWJj\""},
      {"x''", "\"\""},
      {"x'6162'", "\"YWI=\""},
      {"'line' || char(10) || 'feed'", "\"line\\nfeed\""},
      {"'caf\xC3\xA9'", "\"caf\xC3\xA9\""},
      {"'\"q\" \\ /'", "\"\\\"q\\\" \\\\ /\""},
      {"char(8, 12, 13, 9, 1, 31)", "\"\\b\\f\\r\\t\\u0001\\u001f\""},
      {"CAST(x'41ff' AS TEXT)", "\"A\xEF\xBF\xBD\""},
  };
  std::vector<std::string> values;
  // Built as the one member for the table, since the rest of the document depends on the seeded
  // rows.
  std::string expected = "\"vehicles\":[";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    values.push_back(cases[i].sql);
    if (i > 0) expected += ',';
    // Members follow the order of the columns with no spaces; the second case gives
    // {\"id\":2,\"v\":5}.
    expected += "{\"id\":" + std::to_string(i + 1) + ",\"v\":" + cases[i].value + "}";
  }
  expected += "]";
  values_table(values);

  const auto document = ex::build_export_document(*db, ex::DocumentLayout::compact);
  ASSERT_TRUE(document) << document.error().message;
  EXPECT_NE(document->find(expected), std::string::npos) << expected;
  // The reply is the same document, and it reads back.
  const auto reply = test::run_command(table, states, "export_data_json", json::object());
  ASSERT_TRUE(reply.ok) << reply.body;
  // The clock is not fixed here, so the two documents may carry different times. Both are compared
  // from the first table onward, past the leading members.
  EXPECT_EQ(reply.body.substr(reply.body.find(",\"account_tax_lines\"")),
            document->substr(document->find(",\"account_tax_lines\"")));
  EXPECT_TRUE(json::accept(reply.body)) << reply.body;
}

TEST_F(BooksExport, TheFileFormIsIndentedAndLeadsWithVersionAndTime) {
  values_table({"5", "'two'"});
  // A build at a whole second has no fraction; one between seconds has as many digits as it needs.
  const auto noon = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{9} +
                    std::chrono::minutes{30};
  // Fixed so that the time in the file can be compared as text: 09:30 on 1 March 2025, written
  // with a +00:00 offset.
  clock::set_fixed(noon);
  const fs::path path = out / "export";
  const auto reply = call("save_json_export", {{"filePath", path.string()}});
  ASSERT_TRUE(reply.ok) << reply.text;
  // The path was given without an extension; the reply names the file that was really written.
  EXPECT_EQ(reply.value, (out / "export.json").string());
  const std::string text = slurp(out / "export.json");
  // Pins the layout: two spaces a level, the three leading members in this order, and an empty
  // table as [] on one line.
  EXPECT_TRUE(text.starts_with("{\n  \"version\": \"2.0\",\n  \"app_version\": \"" + std::string(kVersion) +
                               "\",\n  \"exported_at\": \"2025-03-01T09:30:00+00:00\",\n"
                               "  \"account_tax_lines\": [],\n"))
      << text.substr(0, 300);
  // The comma after the closing bracket is part of the match, so another table has to follow this
  // one.
  EXPECT_NE(text.find("  \"vehicles\": [\n    {\n      \"id\": 1,\n      \"v\": 5\n    },\n"
                      "    {\n      \"id\": 2,\n      \"v\": \"two\"\n    }\n  ],\n"),
            std::string::npos);
  // The text ends at the closing brace, with no line feed after it.
  EXPECT_TRUE(text.ends_with("]\n}")) << text.substr(text.size() - 40);

  // Every exportable table is a member, in name order, after the three leading ones.
  const json parsed = json::parse(text);
  std::vector<std::string> keys = test::keys_of(parsed);
  std::vector<std::string> expected_keys = {"version", "app_version", "exported_at"};
  const auto names = ex::list_exportable_tables(*db);
  ASSERT_TRUE(names);
  expected_keys.insert(expected_keys.end(), names->begin(), names->end());
  // Comparing lists checks the order as well as the names, so a table that is missing, added or
  // out of place fails.
  EXPECT_EQ(keys, expected_keys);

  // A quarter of a second later the time gains .250, where the whole second above had no fraction
  // at all.
  clock::set_fixed(noon + std::chrono::milliseconds{250});
  const auto between = ex::build_export_document(*db, ex::DocumentLayout::compact);
  ASSERT_TRUE(between);
  EXPECT_TRUE(between->starts_with(
      "{\"version\":\"2.0\",\"app_version\":\"" + std::string(kVersion) +
      "\",\"exported_at\":\"2025-03-01T09:30:00.250+00:00\",\"account_tax_lines\":[]"));
}

TEST_F(BooksExport, EveryTableExportsOneRecordPerRowAndItsCountMatches) {
  // The name holds a line feed and a comma and the note holds quotes, so counting bare line feeds
  // would find one record too many.
  test::exec_sql(*db, "INSERT INTO customers (company_name, notes) VALUES ('Two\nLines, Inc.', 'a \"b\"')");
  test::exec_sql(*db, "INSERT INTO customers (company_name) VALUES ('=HYPERLINK(\"x\")')");
  const auto counts = call("get_exportable_tables");
  ASSERT_TRUE(counts.ok) << counts.text;
  ASSERT_FALSE(counts.value.empty());
  std::int64_t rows = 0;
  for (const auto& t : counts.value) {
    // Exactly these two members in this order; an extra one in the reply would fail here.
    ASSERT_EQ(test::keys_of(t), (std::vector<std::string>{"name", "row_count"}));
    const std::string name = t.at("name");
    // The name can be joined into the SQL because it comes from the exporter's own list.
    const auto count = test::query_int(*db, "SELECT COUNT(*) FROM " + name);
    EXPECT_EQ(t.at("row_count").get<std::int64_t>(), count) << name;
    const auto csv = ex::build_table_csv(*db, name);
    ASSERT_TRUE(csv) << name << ": " << csv.error().message;
    // One more than the rows, for the header; an empty table gives 1.
    EXPECT_EQ(csv_records(*csv), static_cast<std::size_t>(count) + 1) << name;
    rows += count;
  }
  EXPECT_GT(rows, 0);  // the seeded chart and account types at least
  // Confirms that the two awkward rows were there to be exported.
  EXPECT_EQ(test::query_int(*db, "SELECT COUNT(*) FROM customers"), 2);
}

TEST_F(BooksExport, OnlyListedTablesLeaveAndTheSummaryCountsItsTwelve) {
  // A name has to be on the list and in the database to be offered. This table exists without
  // being listed, and mileage_rates is dropped below; neither may appear.
  test::exec_sql(*db, "CREATE TABLE zz_scratch (id INTEGER PRIMARY KEY)");
  test::exec_sql(*db, "DROP TABLE mileage_rates");
  const auto names = ex::list_exportable_tables(*db);
  ASSERT_TRUE(names);
  EXPECT_TRUE(std::ranges::is_sorted(*names));
  for (const std::string_view never : {"zz_scratch", "users", "email_settings", "payment_settings",
                                       "backup_schedule", "app_settings", "sqlite_sequence", "mileage_rates"})
    EXPECT_EQ(std::ranges::find(*names, never), names->end()) << never;
  // A fixed count, so adding or removing a listed table calls for a change here as well.
  EXPECT_EQ(ex::export_allow_list().size(), 114u);
  EXPECT_NE(std::ranges::find(*names, "journal_entry_lines"), names->end());

  test::exec_sql(*db, "INSERT INTO customers (company_name) VALUES ('A'), ('B')");
  const auto summary = call("get_export_summary");
  ASSERT_TRUE(summary.ok) << summary.text;
  std::vector<std::string> order;
  for (const auto& t : summary.value) order.push_back(t.at("name"));
  // The summary keeps its own order, which is not by name; the two places read below, 0 for
  // customers and 9 for accounts, depend on it.
  EXPECT_EQ(order, (std::vector<std::string>{"customers", "invoices", "estimates", "vendors", "bills",
                                              "products", "services", "projects", "employees",
                                              "accounts", "journal_entries", "recurring_invoices"}));
  EXPECT_EQ(summary.value.at(0).at("row_count"), 2);
  EXPECT_EQ(summary.value.at(9).at("row_count"), test::query_int(*db, "SELECT COUNT(*) FROM accounts"));
}

TEST_F(BooksExport, NoPasswordKeyHashOrConnectionAddressLeavesInAnyExport) {
  // Replaces row 1 if the fresh company already has one, where a plain INSERT would fail on the
  // duplicate id. The same goes for the next two tables.
  test::exec_sql(*db, "INSERT OR REPLACE INTO email_settings (id, smtp_host, smtp_password) "
                      "VALUES (1, 'smtp.example.test', 'PLANTED-SMTP-PASSWORD')");
  test::exec_sql(*db, "INSERT OR REPLACE INTO payment_settings (id, stripe_secret_key, stripe_webhook_secret) "
                      "VALUES (1, 'PLANTED-PAYMENT-KEY', 'PLANTED-WEBHOOK-SECRET')");
  test::exec_sql(*db, "INSERT OR REPLACE INTO simplefin_connection (id, access_url) "
                      "VALUES (1, 'https://PLANTED-FEED-URL@bridge.example.test')");
  test::exec_sql(*db, "INSERT INTO qbwc_connections (app_name, app_url, username, password) "
                      "VALUES ('Shop', 'https://shop.example.test', 'sync', 'PLANTED-CONNECTOR-PASSWORD')");
  test::exec_sql(*db, "INSERT INTO users (login, display_name, password_hash) "
                      "VALUES ('pat', 'Pat', 'PLANTED-USER-HASH')");
  test::exec_sql(*db, "INSERT INTO employees (first_name, last_name, pay_rate, bank_routing_number, "
                      "bank_account_number, bank_account_last_four, ssn_encrypted, ssn_last_four) VALUES "
                      "('Eve', 'Stone', 52000, 'PLANTED-ROUTING', 'PLANTED-ACCOUNT', '3210', "
                      "'ENC:PLANTED-SSN', '6789')");
  // Distinct marks, so a failure tells which secret got out. The tax number is stored as
  // ENC:PLANTED-SSN, and searching without the prefix finds it with or without that prefix.
  const std::vector<std::string> planted = {
      "PLANTED-SMTP-PASSWORD", "PLANTED-PAYMENT-KEY", "PLANTED-WEBHOOK-SECRET", "PLANTED-FEED-URL",
      "PLANTED-CONNECTOR-PASSWORD", "PLANTED-USER-HASH", "PLANTED-ROUTING", "PLANTED-ACCOUNT",
      "PLANTED-SSN"};

  // Pairs of a label and an exported text; the label is there for the failure message.
  std::vector<std::pair<std::string, std::string>> exports;
  const auto document = call("save_json_export", {{"filePath", (out / "all.json").string()}});
  ASSERT_TRUE(document.ok) << document.text;
  exports.emplace_back("the JSON file", slurp(out / "all.json"));
  // The raw body is kept, not a parsed value, so a mark anywhere in the reply would be found.
  exports.emplace_back("the JSON reply", test::run_command(table, states, "export_data_json", json::object()).body);
  const auto names = ex::list_exportable_tables(*db);
  ASSERT_TRUE(names);
  // The CSV takes its own way out of the database, so passing for the JSON alone would not prove
  // anything about it.
  for (const auto& name : *names) {
    const auto csv = call("export_table_csv", {{"tableName", name}});
    ASSERT_TRUE(csv.ok) << name;
    exports.emplace_back(name, csv.value.get<std::string>());
  }
  for (const auto& [what, text] : exports)
    for (const auto& secret : planted) EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << what;

  // The employee still leaves, with what is not secret.
  const auto employees = ex::build_table_csv(*db, "employees");
  ASSERT_TRUE(employees);
  EXPECT_NE(employees->find("Stone"), std::string::npos);
  // The last four digits of the tax number do leave. The full value is left out together with its
  // column, so not even the column's name appears in the header.
  EXPECT_NE(employees->find("6789"), std::string::npos);
  EXPECT_EQ(employees->find("ssn_encrypted"), std::string::npos);
}

TEST_F(BooksExport, ATableOffTheListIsRefusedAndNothingIsWritten) {
  test::exec_sql(*db, "DROP TABLE mileage_rates");
  // The match is exact: a capital letter or a trailing space is enough for a refusal. Tables that
  // exist but are not listed, a listed name whose table was dropped, and a name with SQL behind it
  // get the same answer.
  for (const std::string name : {"Customers", "customers ", "sqlite_sequence", "users", "backup_schedule",
                                 "mileage_rates", "customers; DROP TABLE accounts", ""}) {
    EXPECT_EQ(call("export_table_csv", {{"tableName", name}}).text, "Invalid table name: " + name);
    const fs::path target = out / "refused.csv";
    EXPECT_EQ(call("save_csv_export", {{"tableName", name}, {"filePath", target.string()}}).text,
              "Invalid table name: " + name);
    // The check comes before the file is touched, so a refusal leaves not even an empty file at
    // the target.
    EXPECT_FALSE(fs::exists(target)) << name;
  }
  // A name far too long is quoted cut, never echoed whole.
  const std::string huge(100000, 'A');
  // A name of 100,000 letters comes back in a message of under 100 bytes that still shows how it
  // began.
  const auto refused = call("export_table_csv", {{"tableName", huge}}).text;
  EXPECT_TRUE(refused.starts_with("Invalid table name: AAAA")) << refused;
  EXPECT_LT(refused.size(), 100u);
  // The service words its refusal differently from the commands; both wordings are fixed here.
  EXPECT_EQ(ex::ensure_table_exportable("Accounts").error().message,
            "Table 'Accounts' is not in the allowed export list");
  EXPECT_EQ(ex::count_table_rows(*db, "users").error().message,
            "Table 'users' is not in the allowed export list");
  // The name that carried DROP TABLE accounts was not run: the seeded accounts are still there.
  EXPECT_GT(test::query_int(*db, "SELECT COUNT(*) FROM accounts"), 0);
}

TEST_F(BooksExport, APathWithoutAnExtensionGetsTheExports) {
  // What counts is the last part of the path. A dot in a folder name is no extension, and neither
  // is the dot that begins .backup. A path ending in a slash has no last part and stays as it is,
  // while .. is taken as a name and gets .csv after its two dots. An extension that is already
  // there is kept, even .txt.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/d/accounts", "/d/accounts.csv"},
      {"/d/accounts.txt", "/d/accounts.txt"},
      {"/d/.backup", "/d/.backup.csv"},
      {"/d/archive.tar.gz", "/d/archive.tar.gz"},
      {"/d.v2/accounts", "/d.v2/accounts.csv"},
      {"/d/", "/d/"},
      {"/d/..", "/d/...csv"},
  };
  for (const auto& [path, written] : cases) EXPECT_EQ(ex::with_default_extension(path, "csv"), written) << path;
}

TEST_F(BooksExport, ASavedCsvReplacesTheChosenFileWholeAndAMissingFolderIsNamed) {
  test::exec_sql(*db, "INSERT INTO customers (company_name) VALUES ('Acme')");
  // The stream is a temporary, closed at the end of the statement, so the old content is on disk
  // before the export starts.
  std::ofstream(out / "customers.csv") << "an older export, much longer than the new one will be, "
                                          "so a write over it in place would leave its tail";
  const auto saved = call("save_csv_export", {{"tableName", "customers"}, {"filePath", (out / "customers").string()}});
  ASSERT_TRUE(saved.ok) << saved.text;
  EXPECT_EQ(saved.value, (out / "customers.csv").string());
  // Equality over the whole file, so one byte left from the longer text would fail.
  EXPECT_EQ(slurp(out / "customers.csv"), *ex::build_table_csv(*db, "customers"));

  const fs::path missing = out / "no-such-folder" / "customers.csv";
  const auto refused = call("save_csv_export", {{"tableName", "customers"}, {"filePath", missing.string()}});
  EXPECT_EQ(refused.text, "Couldn't save " + missing.string() + ": The file or folder does not exist");
  // The missing folder is reported and not created.
  EXPECT_FALSE(fs::exists(missing.parent_path()));
  const auto json_refused = call("save_json_export", {{"filePath", (out / "no-such-folder" / "x").string()}});
  // The message quotes x.json although x was asked for: the extension is added before the write is
  // tried.
  EXPECT_EQ(json_refused.text,
            "Couldn't save " + (out / "no-such-folder" / "x.json").string() + ": The file or folder does not exist");
}

// Files of many megabytes are written in pieces as the rows are read: the saved files hold
// exactly the texts the exports make whole, across every piece's edge.
TEST_F(BooksExport, ExportsLargerThanManyPiecesAreSavedWholeAndInOrder) {
  // About 9 MB: a row's text of 700 to 1,300 bytes, so rows end at every place in a piece.
  test::exec_sql(*db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9000) "
                      "INSERT INTO customers (company_name, notes) SELECT 'Customer ' || i, "
                      "printf('%.*c', 700 + (i * 37) % 600, 'x') || i FROM n");
  // The reading of the clock is part of the JSON text. Without a fixed time the saved file and the
  // document built after it could differ in exported_at alone.
  const auto noon = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{9};
  clock::set_fixed(noon);
  const auto csv = call("save_csv_export", {{"tableName", "customers"}, {"filePath", (out / "customers.csv").string()}});
  ASSERT_TRUE(csv.ok) << csv.text;
  const auto whole_csv = ex::build_table_csv(*db, "customers");
  ASSERT_TRUE(whole_csv);
  // Guards the test itself: rows average about 1,000 bytes and there are 9,000 of them, which
  // clears the 8,388,608 bytes asked for. A smaller export might fit in too few pieces to prove
  // anything.
  ASSERT_GT(whole_csv->size(), std::size_t{8} << 20);
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of nine megabytes.
  EXPECT_TRUE(slurp(out / "customers.csv") == *whole_csv);
  EXPECT_EQ(csv_records(*whole_csv), 9001u);

  const auto saved = call("save_json_export", {{"filePath", (out / "all.json").string()}});
  ASSERT_TRUE(saved.ok) << saved.text;
  const auto whole_json = ex::build_export_document(*db, ex::DocumentLayout::indented);
  ASSERT_TRUE(whole_json);
  // The saved file takes the indented form; the replies further down take the compact one.
  EXPECT_TRUE(slurp(out / "all.json") == *whole_json);
  EXPECT_EQ(test::json_list_length(*whole_json, "customers"), 9000u);

  // Answered as replies, they leave in pieces as they are written when the caller takes them: no
  // piece near the export's size, and the pieces and what is left make exactly the whole reply.
  const auto compact = ex::build_export_document(*db, ex::DocumentLayout::compact);
  ASSERT_TRUE(compact);
  // The CSV travels as a JSON string, so its expected reply is the quoted and escaped text, while
  // the JSON document is the reply as it stands.
  const std::vector<std::pair<std::string, std::string>> replies = {
      {"export_table_csv", json(*whole_csv).dump()}, {"export_data_json", *compact}};
  for (const auto& [name, expected] : replies) {
    const json args = name == "export_table_csv" ? json{{"tableName", "customers"}} : json::object();
    std::vector<std::size_t> sizes;
    std::string joined;
    {
      // The outlet is not passed to the command; it takes effect by being alive. The inner braces
      // end it before the second one is made.
      ReplyOutlet outlet([&](std::string_view piece) {
        sizes.push_back(piece.size());
        // The piece is a view and is copied at once; returning true asks for the next one.
        joined.append(piece);
        return true;
      });
      const auto reply = test::run_command(table, states, name, args);
      ASSERT_TRUE(reply.ok) << name << ": " << reply.body;
      // The body holds what was still unsent at the end, so it has to be added after the pieces to
      // restore the order.
      joined += reply.body;
    }
    EXPECT_TRUE(joined == expected) << name;
    // Lower and upper bound together: more than four pieces, with none as large as 3,145,728
    // bytes, shows that the export was not gathered whole and then sent.
    EXPECT_GT(sizes.size(), 4u) << name;
    for (const auto size : sizes) EXPECT_LT(size, std::size_t{3} << 20) << name;
    // A reader that goes away stops the export with an error, not a cut-off reply.
    ReplyOutlet gone([](std::string_view) { return false; });
    const auto stopped = test::run_command(table, states, name, args);
    EXPECT_FALSE(stopped.ok) << name;
    EXPECT_NE(stopped.body.find("reader went away"), std::string::npos) << stopped.body;
  }
}

TEST_F(BooksExport, AManualBackupIsProvedSoundAndNeverWritesOverAFile) {
  test::exec_sql(*db, "INSERT INTO customers (company_name) VALUES ('Kept')");
  // Unlike the CSV and JSON exports, the backup is written at exactly the path given.
  const fs::path chosen = out / "books-backup";  // no extension is added
  ASSERT_TRUE(call("create_database_backup", {{"backupPath", chosen.string()}}).ok);
  EXPECT_EQ(backup::verify_database_file(chosen), true);
  {
    // Opened as a database of its own to read the customer back; the braces close it before the
    // steps that follow.
    auto copy = db::Database::open(chosen);
    ASSERT_TRUE(copy);
    EXPECT_EQ(test::query_text(**copy, "SELECT company_name FROM customers"), "Kept");
  }

  // A file there is kept as it was; an empty one is taken.
  std::ofstream(out / "taken.db") << "someone else's file";
  EXPECT_EQ(call("create_database_backup", {{"backupPath", (out / "taken.db").string()}}).text,
            "Backup failed: output file already exists");
  EXPECT_EQ(slurp(out / "taken.db"), "someone else's file");
  // A link to an existing file is refused as well, and the link itself stays in place, neither
  // followed nor replaced.
  fs::create_symlink(out / "taken.db", out / "link.db");
  EXPECT_EQ(call("create_database_backup", {{"backupPath", (out / "link.db").string()}}).text,
            "Backup failed: output file already exists");
  EXPECT_TRUE(fs::is_symlink(out / "link.db"));
  // Opening and flushing with nothing written makes a file of zero bytes, the one kind of existing
  // file the backup may take over.
  std::ofstream(out / "empty.db").flush();
  ASSERT_TRUE(call("create_database_backup", {{"backupPath", (out / "empty.db").string()}}).ok);
  EXPECT_EQ(backup::verify_database_file(out / "empty.db"), true);

  const auto missing = call("create_database_backup", {{"backupPath", (out / "nowhere" / "b.db").string()}});
  // Just the start is compared, because the rest of the sentence is the reason for the failure and
  // is not pinned here.
  EXPECT_TRUE(missing.text.starts_with("Backup failed: ")) << missing.text;
  EXPECT_FALSE(fs::exists(out / "nowhere"));

  // Nothing of a copy is left beside the targets.
  for (const auto& e : fs::directory_iterator(out))
    EXPECT_FALSE(e.path().filename().string().starts_with(".velquorn-")) << e.path();
}

}  // namespace
}  // namespace velquorn
