// The documents a host draws for its clients against the page's own commands. Two copies of one
// company: each document is drawn on the first through the host and saved on the second by the
// command the page runs at the desktop; the bytes must be the same, and so must what was answered
// beside them and the rows a printing or a file wrote.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/commands.h"
#include "boundary/remote_company.h"
#include "common/base64.h"
#include "common/clock.h"
#include "services/documents/customer_statement_pdf.h"
#include "services/giving/giving_pdf.h"
#include "services/giving/giving_statement_service.h"
#include "services/sales/customer_statement_service.h"
#include "services/security/session_secrets.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

using boundary::AreaGrants;

// One document: the host's operation and its arguments, and how the desktop makes the same bytes
// on the twin: the page's command saving to `file` (its arguments without the path), or, for a
// document the page only shows, the drawing itself.
struct Drawn {
  // This name does three jobs: it is what the host is asked for, it labels a failure in the loop,
  // and it names the file the twin's command writes. Two entries with the same operation would
  // therefore write to one path.
  std::string_view operation;
  // Members are spelled in snake_case as a remote client sends them. Null stands for a call
  // without arguments, as for the alignment test.
  json wire;
  // Stays empty for the entries that set `drawing`: the loop looks at `drawing` first and then
  // calls no command.
  std::string_view command = {};
  // The loop adds `filePath` to a copy of this, because the folder is made while the test runs and
  // the path differs for each document.
  json page = json::object();
  // Set when the reply is an object that carries the document next to other answers, such as "pdf"
  // for printed checks. Left empty, the whole reply is taken as the base64 text.
  std::string_view document_member = {};  // the reply's member holding the bytes, if not the reply
  // Needs an entry with a `command`. One with a `drawing` produces no command value, so the
  // comparison would be against null.
  std::string_view beside = {};           // the reply's other member, compared with the command's value
  // Gives the raw bytes, not base64. An empty string means nothing could be drawn, and the loop
  // turns that into a failure.
  std::function<std::string(db::Database&)> drawing = {};
};

// Keeps the clock still for the whole test. The host and the twin draw a document one after the
// other, so a running clock could put two different times into bytes that have to match.
class HostDocuments : public RemoteCompanyTest {
 protected:
  void SetUp() override {
    // Pinned before the base set-up, so whatever that step reads from the clock is already the
    // pinned day.
    pin_clock_to_mid_june_2024();
    RemoteCompanyTest::SetUp();
    // One session with the first flag set and the same five low bits in both masks. It makes the
    // host calls in both tests, so no refusal here is meant to come from a missing grant.
    admin = session(1, "Admin", AreaGrants{true, 0x1F, 0x1F});
  }
  void TearDown() override {
    // The pinned time lives outside the fixture, so it is released here or the next test in the
    // same process would inherit it.
    clock::set_fixed(std::nullopt);
    RemoteCompanyTest::TearDown();
  }

  // Takes the id from either shape of answer: an object with an "id" member, or the bare number
  // itself. An error object has no "id", so it is checked as a whole, fails the expectation with
  // its first 300 characters, and yields 0. The test then runs on with id 0, so the first failure
  // reported is the one to read.
  std::int64_t id_of(const json& reply) {
    const json& id = reply.is_object() && reply.contains("id") ? reply["id"] : reply;
    EXPECT_TRUE(id.is_number_integer()) << reply.dump().substr(0, 300);
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  }
  // Takes a pay run through its three steps in order: created, approved, processed. The last two
  // answer null on success, so any error object shows up at the step that caused it. Called as
  // `run_of({bo})`, the braces make a JSON list of one id.
  std::int64_t run_of(json employees) {
    const auto run = id_of(ask(admin, "create_pay_run", {{"pay_period_start", "2026-02-28"},
                                                         {"pay_period_end", "2026-03-13"},
                                                         {"pay_date", "2026-03-13"},
                                                         {"employee_ids", std::move(employees)}}));
    EXPECT_EQ(ask(admin, "approve_pay_run", {{"id", run}}), json(nullptr));
    EXPECT_EQ(ask(admin, "process_pay_run", {{"id", run}}), json(nullptr));
    return run;
  }
  // Binary mode matters: text mode may translate line ends on some platforms and change the bytes
  // compared. A file that was never written reads as an empty string, which the loop rejects
  // before comparing.
  static std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Puts a readable marker in place of bytes that can't be decoded instead of stopping. The marker
  // then differs from the desktop's bytes, so the mistake surfaces in the comparison.
  static std::string decoded(const json& text) {
    if (!text.is_string()) return "(not a text: " + text.dump().substr(0, 200) + ")";
    return base64::decode(text.get<std::string>()).value_or("(not base64)");
  }

  RemoteSession admin;
};

// Runs in three stages: fill one company's books, copy them to a twin, then draw each document on
// both. Some drawings write rows, such as check numbers, which later drawings and the closing
// queries read. Both copies therefore have to go through the same documents in the same order.
TEST_F(HostDocuments, EachIsTheBytesTheDesktopSavesWithTheSameAnswerAndRows) {
  // The books both copies start from, written through the host.
  exec_sql(*db, "UPDATE company_settings SET company_name = 'Smith Payroll', tax_id = '12-3456789', "
                "address_line1 = '1 Main St', city = 'Springfield', state = 'IL', postal_code = '62701' WHERE id = 1");
  const auto bank = add_bank_account(*db, "1010");
  const auto ada = id_of(ask(admin, "create_customer", {{"customer", {{"company_name", "Ada Giving"},
                                                                      {"email", "ada@example.org"}}}}));
  exec_sql(*db, "INSERT INTO vendors (company_name, is_1099_eligible) VALUES ('Harbor Supply', 1)");
  // Read straight after the insert, while the new vendor holds the highest id. The checks and the
  // vendor payment below refer to it.
  const auto harbor = query_int(*db, "SELECT MAX(id) FROM vendors");
  // Makes register checks that differ only in their amount. It captures `bank` and `harbor` by
  // reference, so both must be set before it is defined.
  const auto to_print = [&](double amount) {
    return id_of(ask(admin, "create_bank_register_entry",
                     {{"entry", {{"bank_account_id", bank}, {"entry_type", "check"}, {"date", "2024-06-03"},
                                 {"amount", amount}, {"category_account_id", account_id(*db, "6400")},
                                 {"payee", "Harbor Supply"}, {"vendor_id", harbor}, {"to_print", true}}}}));
  };
  const auto first_check = to_print(700);
  const auto second_check = to_print(40);
  const auto receipt = id_of(ask(admin, "create_sales_receipt",
                                 {{"receipt", {{"customer_id", ada}, {"receipt_date", "2024-03-05"}, {"amount", 25},
                                               {"income_account_id", account_id(*db, "4000")}}}}));
  // Built on the receipt above, whose id is its one item, so the receipt has to exist first.
  // `json::array` keeps that item in a list although there is just one object.
  const auto deposit = id_of(ask(admin, "create_deposit",
                                 {{"deposit", {{"bank_account_id", bank}, {"deposit_date", "2024-03-06"},
                                               {"items", json::array({{{"source_type", "sales_receipt"},
                                                                       {"source_id", receipt}}})}}}}));
  // Dated in March 2024 like the receipt and the deposit, so it lies inside the period from
  // January to December 2024 that the statements ask for.
  const auto credit = id_of(ask(admin, "issue_customer_credit",
                                {{"credit", {{"customer_id", ada}, {"credit_date", "2024-03-07"}, {"amount", 20}}}}));
  exec_sql(*db, fmt::format("INSERT INTO vendor_payments (payment_number, vendor_id, payment_date, amount, "
                            "payment_method, check_number, bank_account_id) VALUES ('VP-1', {}, '2024-03-08', 125, "
                            "'check', '501', {})",
                            harbor, bank));
  const auto payment = query_int(*db, "SELECT MAX(id) FROM vendor_payments");
  // Starts from members shared by both employees and lays `more` over them, so a member given
  // there adds to the base or replaces it. An empty object leaves the base as it is.
  const auto employee = [&](std::string_view first, json more) {
    json e = {{"first_name", first}, {"last_name", "Stone"}, {"pay_rate", 52000}, {"ssn", "234567891"}};
    for (auto& [k, v] : more.items()) e[k] = v;
    return id_of(ask(admin, "create_employee", {{"employee", e}}));
  };
  const auto bo = employee("Bo", json::object());
  // Eve has bank details and Bo has none: Eve is the one named in the direct deposit and prenote
  // files, Bo the one whose paycheck is printed.
  const auto eve = employee("Eve", {{"bank_name", "Receiving Bank"}, {"bank_routing_number", "021000021"},
                                    {"bank_account_number", "987654321012"}, {"bank_account_type", "checking"}});
  // Two runs over the same dates, one for each employee, so printing the paycheck and writing the
  // deposit file work on separate runs. Their pay date, 2026-03-13, is why the payroll forms below
  // ask for 2026 and its first quarter.
  const auto checks_run = run_of({bo});
  const auto deposit_run = run_of({eve});
  // Saved before the twin is made, so both copies hold the same settings when the deposit files
  // are drawn. An ASSERT, because those files could not be compared meaningfully without them.
  ASSERT_TRUE(ask(admin, "save_direct_deposit_settings",
                  {{"settings", {{"bank_account_id", nullptr}, {"odfi_routing", "011000015"},
                                 {"odfi_name", "First Test Bank"}, {"company_name", "Smith Payroll"},
                                 {"company_identification", "1123456789"}, {"immediate_origin", "123456789"},
                                 {"immediate_origin_name", "Smith and Sons"}, {"entry_description", "PAYROLL"},
                                 {"balanced", false}, {"offset_routing", nullptr}, {"offset_account", nullptr},
                                 {"offset_account_type", "checking"}}}})
                  .is_object());

  SeededCompany start;
  // The books are complete at this point. A row written to the first company after this copy would
  // be missing on the twin and show up as a difference.
  start.keep(*db);
  TempDir twin_dir;
  const auto twin = company_from(start.file(), twin_dir.path(), "twin.db");
  const app::CommandTable table = app::build_command_table();
  app::StateRegistry twin_states;
  // `twin` keeps ownership, and the deleter that does nothing stops the registry from freeing the
  // database a second time. This relies on `twin` being declared before `twin_states`, so that it
  // is destroyed after it.
  twin_states.manage(std::shared_ptr<db::Database>(twin.get(), [](db::Database*) {}));
  twin_states.manage(std::make_shared<security::SessionKey>());

  const json period = {{"start_date", "2024-01-01"}, {"end_date", "2024-12-31"}};
  // The same dates as `period` with the camelCase names the page uses. A change to one has to be
  // made to the other, or the two sides draw different periods.
  const json page_period = {{"startDate", "2024-01-01"}, {"endDate", "2024-12-31"}};
  // Takes `base` by value, so the shared periods stay unchanged while each entry adds its own
  // members.
  const auto with = [](json base, json more) {
    for (auto& [k, v] : more.items()) base[k] = v;
    return base;
  };
  // Used for both sides: the names inside `options` are the same on the wire and on the page,
  // unlike the arguments around them.
  const json efw2_options = {{"user_id", "ABCD1234"}, {"employment_code", "R"}, {"contact_name", "Pat"},
                             {"contact_phone", "5550104477"}, {"contact_email", "pat@example.test"}};
  // The order is part of the test. The paycheck copy is asked for after the paychecks are printed,
  // and the deposit file comes before the prenote, which gives them the numbers 1 and 2 checked at
  // the end. Inner braces such as `{ada}` make a list of one id.
  const std::vector<Drawn> documents = {
      {"render_customer_statement_pdf", with(period, {{"customer_id", ada}}), {}, {}, {}, {},
       [&](db::Database& d) {
         // Builds the statement from the twin's own rows, with the id the customer had when the
         // books were copied.
         auto statement = customer_statement_service::build_customer_statement(d, ada, "2024-01-01", "2024-12-31");
         return statement ? pdf_service::build_customer_statement_pdf(d, *statement).value_or("") : "";
       }},
      {"render_customer_statements_pdf", with(period, {{"customer_ids", {ada}}}), "save_customer_statements_pdf",
       with(page_period, {{"customerIds", {ada}}})},
      {"render_credit_memo_pdf", {{"credit_id", credit}}, "save_credit_memo_pdf", {{"creditId", credit}}},
      {"render_giving_statement_pdf", with(period, {{"customer_id", ada}}), "save_giving_statement_pdf",
       with(page_period, {{"customerId", ada}})},
      {"render_giving_batch_pdf", period, "save_giving_batch_pdf", page_period, "pdf", "count"},
      {"render_gift_receipt_pdf", {{"source_type", "sales_receipt"}, {"source_id", receipt}}, {}, {}, {}, {},
       [&](db::Database& d) {
         // Loaded by the same kind and id that the wire arguments name. A gift that isn't found
         // becomes an empty string, and so a failure.
         auto gift = giving::load_gift_receipt(d, "sales_receipt", receipt);
         return gift ? pdf_service::build_giving_pdf(d, *gift, true).value_or("") : "";
       }},
      {"render_deposit_slip_pdf", {{"id", deposit}}, "save_deposit_slip_pdf", {{"id", deposit}}},
      {"render_1099nec_pdf", {{"year", 2024}}, "save_1099nec_pdf", {{"year", 2024}}},
      // Left out on the wire, the memo and number are empty, as the page sends them.
      {"render_check_pdf", {{"payee", "Birch Paper"}, {"amount", 42.5}, {"date", "2024-06-03"}, {"currency", "EUR"}},
       "save_check_pdf",
       {{"payee", "Birch Paper"}, {"amount", 42.5}, {"date", "2024-06-03"}, {"memo", ""}, {"checkNumber", ""},
        {"currency", "EUR"}}},
      {"render_check_alignment_test_pdf", nullptr, "save_check_alignment_test_pdf"},
      {"render_vendor_checks_pdf", {{"ids", {payment}}}, "save_vendor_checks_pdf", {{"ids", {payment}}}},
      {"render_register_checks_pdf",
       {{"request", {{"bank_account_id", bank}, {"journal_entry_ids", {first_check, second_check}},
                     {"first_number", "0098"}}}},
       "print_register_checks",
       {{"request", {{"bank_account_id", bank}, {"journal_entry_ids", {first_check, second_check}},
                     {"first_number", "0098"}}}},
       "pdf", "printed"},
      {"render_paychecks_pdf",
       {{"request", {{"pay_run_id", checks_run}, {"bank_account_id", bank}, {"employee_ids", {bo}},
                     {"first_check_number", "1001"}}}},
       "print_paychecks",
       {{"request", {{"pay_run_id", checks_run}, {"bank_account_id", bank}, {"employee_ids", {bo}},
                     {"first_check_number", "1001"}}}},
       "pdf", "checks"},
      // After the printing: the stored copy of the check just printed.
      {"render_paycheck_pdf", {{"pay_run_id", checks_run}, {"employee_id", bo}}, "save_paycheck_pdf",
       {{"payRunId", checks_run}, {"employeeId", bo}}},
      {"render_pay_stub_pdf", {{"pay_run_id", checks_run}, {"employee_id", bo}}, "save_pay_stub_pdf",
       {{"payRunId", checks_run}, {"employeeId", bo}}},
      {"render_form_941_pdf", {{"year", 2026}, {"quarter", 1}}, "save_form_941_pdf", {{"year", 2026}, {"quarter", 1}}},
      {"render_form_940_pdf", {{"year", 2026}}, "save_form_940_pdf", {{"year", 2026}}},
      {"render_form_94x_pdf", {{"year", 2026}, {"form_name", "941"}}, "save_form_94x_pdf",
       {{"year", 2026}, {"formName", "941"}}},
      {"render_w2_pdf", {{"year", 2026}}, "save_w2_pdf", {{"year", 2026}}},
      {"render_efw2_file", {{"year", 2026}, {"options", efw2_options}}, "save_efw2_file",
       {{"year", 2026}, {"options", efw2_options}}, "file"},
      {"render_direct_deposit_file",
       {{"request", {{"pay_run_id", deposit_run}, {"bank_account_id", bank}, {"employee_ids", {eve}},
                     {"effective_date", "2026-03-13"}}}},
       "create_direct_deposit_file",
       {{"request", {{"pay_run_id", deposit_run}, {"bank_account_id", bank}, {"employee_ids", {eve}},
                     {"effective_date", "2026-03-13"}}}},
       "file"},
      {"render_prenote_file", {{"employee_ids", {eve}}, {"effective_date", "2024-06-03"}}, "create_prenote_file",
       {{"employeeIds", {eve}}, {"effectiveDate", "2024-06-03"}}, "file"},
  };

  std::size_t compared = 0;
  for (const auto& d : documents) {
    SCOPED_TRACE(std::string(d.operation));
    const json reply = ask(admin, d.operation, d.wire);
    // Stops the test at the first refusal, since later documents may depend on rows this one
    // should have written.
    ASSERT_FALSE(reply.contains("err")) << reply.dump();
    const std::string remote = decoded(d.document_member.empty() ? reply : reply[std::string(d.document_member)]);
    std::string local;
    json value;
    if (d.drawing) {
      // Leaves `value` null, which is harmless because entries drawn this way name no `beside`
      // member.
      local = d.drawing(*twin);
    } else {
      // The W-2 file has to be tested first, because its name also ends in "_file". So
      // "render_efw2_file" gives txt, "render_prenote_file" gives ach, and "render_w2_pdf" falls
      // through to pdf.
      const std::string_view kind = d.operation == "render_efw2_file" ? "txt"
                                    : d.operation.ends_with("_file")  ? "ach"
                                                                      : "pdf";
      const auto file = twin_dir / fmt::format("{}.{}", d.operation, kind);
      // A copy, because the entry is const and the path must be added. Null arguments become an
      // empty object first.
      json page = d.page.is_null() ? json::object() : d.page;
      page["filePath"] = file.string();
      const Reply saved = call_command(table, twin_states, d.command, page);
      ASSERT_TRUE(saved.ok) << saved.text;
      local = file_bytes(file);
      value = saved.value;
    }
    // Two empty strings would be equal, so a document that neither side produced must be caught
    // before the comparison.
    ASSERT_FALSE(local.empty());
    // Compared inside EXPECT_TRUE so that a mismatch prints two sizes. EXPECT_EQ would print both
    // binary documents into the log.
    EXPECT_TRUE(remote == local) << "the host's bytes are not the desktop's (" << remote.size() << " against "
                                 << local.size() << ")";
    if (!d.beside.empty()) {
      // The named member of the host's reply is held against the whole value the command returned,
      // such as "count" for the giving batch.
      EXPECT_EQ(plain_json(reply[std::string(d.beside)]), plain_json(value));
    }
    ++compared;
  }
  // The loop either visits each entry or leaves the test through an ASSERT, so this number guards
  // the table itself. Adding or dropping a document means changing it.
  EXPECT_EQ(compared, 22u);

  // What the printings and the files wrote, the same on both copies: each query's rows as one text.
  const auto rows = [](db::Database& d, std::string_view each_row) {
    // Each query must name its one column `r`. With no rows group_concat gives NULL, which becomes
    // an empty string here.
    return query_text(d, fmt::format("SELECT group_concat(r, ';') FROM ({})", each_row)).value_or("");
  };
  // The queries pick what must agree and leave out what may differ. `printed_at` is reduced to
  // whether it is set, and the file's hash stands for its content. Joining NULL with `||` gives
  // NULL, which group_concat would skip, so IFNULL keeps the row of a file without a pay run.
  for (const std::string_view each_row :
       {"SELECT id || ',' || (printed_at IS NOT NULL) AS r FROM vendor_payments",
        "SELECT journal_entry_id || ',' || check_number || ',' || to_print AS r FROM bank_register_details "
        "ORDER BY journal_entry_id",
        "SELECT id || ',' || check_number AS r FROM payroll_items WHERE check_number IS NOT NULL ORDER BY id",
        "SELECT COUNT(*) AS r FROM paycheck_copies",
        "SELECT id || ',' || kind || ',' || IFNULL(pay_run_id, '-') || ',' || entry_count || ',' || total_amount || "
        "',' || file_sha256 AS r FROM direct_deposit_files ORDER BY id",
        "SELECT id || ',' || tax_year AS r FROM filings ORDER BY id"}) {
    SCOPED_TRACE(std::string(each_row));
    EXPECT_EQ(rows(*db, each_row), rows(*twin, each_row));
    // Without this, a table that neither side wrote to would pass as equal.
    EXPECT_NE(rows(*db, each_row), "");
  }
  // The host names its files itself; the desktop's carry the path they were saved to.
  EXPECT_EQ(rows(*db, "SELECT file_name AS r FROM direct_deposit_files ORDER BY id"),
            "direct-deposit-1.ach;prenote-2.ach");
}

// Arguments a drawing refuses, in the words a client has always been given: a record named by its
// own name, a year read as 32 bits, list members as ids, a paycheck's members picked by name only,
// and a record member read by the record's own reader.
TEST_F(HostDocuments, UnreadableArgumentsAreRefusedInTheReadersWords) {
  // One call and the exact message expected back; the error's kind is the same for each case and
  // is added in the loop.
  struct Refused {
    std::string_view operation;
    json args;
    std::string_view message;
  };
  // Each case fails while its arguments are being read, so no records are set up. 99999999999 is
  // beyond 2147483647, the largest 32-bit integer, and is refused for its size, not its type. In
  // the first case the start date is wrong as well, yet the answer is about `customer_id`: the id
  // is read first.
  const Refused cases[] = {
      {"render_customer_statement_pdf", {{"customer_id", "a"}, {"start_date", 1}, {"end_date", "2024"}},
       "invalid type: string \"a\", expected i64"},
      {"render_customer_statements_pdf", {{"customer_ids", {"a"}}, {"start_date", "2024-01-01"}, {"end_date", "2024-02-01"}},
       "invalid type: string \"a\", expected i64"},
      {"render_1099nec_pdf", {{"year", 99999999999}}, "invalid value: integer `99999999999`, expected i32"},
      {"render_form_941_pdf", {{"year", 99999999999}}, "invalid value: integer `99999999999`, expected i32"},
      {"render_paychecks_pdf", {{"request", 5}}, "invalid type: integer `5`, expected struct PrintPaychecksRequest"},
      {"render_paychecks_pdf", json::array({1}), "invalid type: integer `1`, expected struct PrintPaychecksRequest"},
      {"render_register_checks_pdf", {{"request", 5}}, "invalid type: integer `5`, expected struct PrintRegisterChecks"},
      {"render_register_checks_pdf", {{"request", json::object()}}, "missing field `bank_account_id`"},
      {"render_direct_deposit_file", {{"request", 5}}, "invalid type: integer `5`, expected struct DirectDepositRequest"},
      {"render_efw2_file", {{"options", 5}, {"year", 2026}}, "invalid type: integer `5`, expected struct Efw2Options"},
      {"render_paycheck_pdf", nullptr, "invalid type: null, expected i64"},
      {"render_paycheck_pdf", json::array({1, 2}), "invalid type: null, expected i64"},
      {"render_paycheck_pdf", {{"pay_run_id", 1}}, "invalid type: null, expected i64"},
      {"render_check_pdf", {{"payee", "A"}, {"amount", "1"}, {"date", "2024-01-01"}},
       "invalid type: string \"1\", expected f64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.operation, c.args.dump()));
    // An EXPECT, so one wrong message does not hide the cases after it.
    EXPECT_EQ(err_only(ask(admin, c.operation, c.args)), err("invalid_args", c.message));
  }
}

}  // namespace
}  // namespace velquorn::test
