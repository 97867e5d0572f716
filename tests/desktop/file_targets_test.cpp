// Every command that writes a file where the page tells it to, called through the program's whole
// command table on a company set up as the program sets one up (its data root, the company list,
// a second company), against every kind of target: the company's own files directly and through
// links, bad paths, a missing folder, a folder. Each is refused with the program's sentence or
// written as the rule says, and the company is whole and opens afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/command_table.h"
#include "app/commands.h"
#include "app/setup.h"
#include "common/base64.h"
#include "common/clock.h"
#include "common/file_io.h"
#include "db/database.h"
#include "platform/headless_platform.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/not_a_file.h"
#include "support/sql_query.h"

namespace velquorn {
namespace {

namespace fs = std::filesystem;

// Empty for a file that is not there. Read whole at once: the company files are read after every
// writer, and a read byte by byte through a stream took most of this test's time.
std::string file_bytes(const fs::path& p) { return file_io::read_whole_file(p).value_or(std::string()); }

// Names the company's folder under companies and is the active_id in companies.json, so the two
// agree.
constexpr const char* kCompanyId = "0b6f3c52-0c1e-4d4a-9a51-3f0f6c1d2e01";
// A company that is not open, there so that a write aimed at another company's file has a real
// file to harm.
constexpr const char* kOtherId = "7d2e9a10-5b3c-4f6e-8a7d-1c2b3a4d5e02";
// Compared with the whole reply, so the leading "Validation error: " is part of it.
constexpr std::string_view kSlipRefusal =
    "Validation error: Choose where to save the deposit slip: a full path to a .pdf file";

// Sets up one open company, a second one beside it and a folder outside the data root, then fills
// the open company with enough records for the writers to have something to write. Commands and
// direct SQL share the same database object.
class FileTargets : public ::testing::Test {
 protected:
  // The list of own files and the clock belong to the whole process. The list is saved before
  // setup runs, and the clock is fixed before the first record is made. The folders, both company
  // files and the company list must exist before setup_app_in opens the company.
  void SetUp() override {
    saved_own_ = file_io::own_data();
    test::pin_clock_to_mid_june_2024();
    fs::create_directories(company_);
    fs::create_directories(other_);
    fs::create_directories(out_);
    ASSERT_TRUE(test::fresh_company(company_));
    ASSERT_TRUE(test::fresh_company(other_));
    // The stream is a temporary, closed at the end of this statement, so the list is completely on
    // disk when setup runs.
    std::ofstream(root_ / "companies.json")
        << R"({"active_id": ")" << kCompanyId << R"(", "companies": []})";

    app::SetupOptions options;
    options.diagnostics = [](std::string_view) {};
    options.seed_defaults = nullptr;
    ASSERT_TRUE(app::setup_app_in(states_, company_, root_, options));
    // Managed under the interface type, with the same data folders the company was set up in, so
    // commands that look for a platform find one without a screen.
    states_.manage<platform::Platform>(std::make_shared<platform::HeadlessPlatform>(
        platform::DataFolders{root_, company_}));
    db_ = states_.find<db::Database>();
    ASSERT_TRUE(db_);
    // Last, because it calls the commands themselves, and they need the states managed above.
    make_documents();
  }
  // Puts the process-wide values back, so a later test in the same program sees neither this
  // company's paths nor the fixed date.
  void TearDown() override {
    file_io::set_own_data(saved_own_);
    clock::set_fixed(std::nullopt);
  }

  json ok(std::string_view name, json args) { return test::call_ok(table_, states_, name, std::move(args)); }
  // Some create commands answer with the record and others with the bare id. {"id": 7} and 7 both
  // give 7; an id that is not a whole number gives 0.
  std::int64_t id_of(const json& made) {
    const json& id = made.is_object() ? made["id"] : made;
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  }

  // One of each document the writers print, and a processed pay run of two employees: one paid
  // by check (already printed once), one by direct deposit.
  void make_documents() {
    // Written straight to row 1, ahead of the documents and forms that print the employer's
    // details.
    test::exec_sql(*db_,
                   "UPDATE company_settings SET company_name = 'Smith Supply', tax_id = '12-3456789', "
                   "address_line1 = '1 Main St', city = 'Springfield', state = 'IL', postal_code = "
                   "'62701' WHERE id = 1");
    // Made first: the invoice, estimate, order, credit and receipt all refer to this customer.
    const auto customer = id_of(ok("create_customer", {{"customer", {{"company_name", "Acme Supply"}}}}));
    ids_["customer"] = customer;
    // One line of 1 × 40, shared by the invoice, the estimate and the sales order.
    const json line = {{"description", "Work"}, {"quantity", 1}, {"unit_price", 40}, {"line_order", 1}};
    ids_["invoice"] = id_of(ok("create_invoice", {{"invoice", {{"invoice_number", ""},
                                                              {"customer_id", customer},
                                                              {"invoice_date", "2024-06-01"},
                                                              {"due_date", "2024-07-01"},
                                                              {"status", "sent"},
                                                              {"line_items", {line}}}}}));
    ids_["estimate"] = id_of(ok("create_estimate", {{"estimate", {{"estimate_number", ""},
                                                                 {"customer_id", customer},
                                                                 {"estimate_date", "2024-06-01"},
                                                                 {"expiry_date", "2024-07-01"},
                                                                 {"status", "draft"},
                                                                 {"line_items", {line}}}}}));
    ids_["order"] = id_of(ok("create_sales_order", {{"order", {{"order_number", ""},
                                                              {"customer_id", customer},
                                                              {"order_date", "2024-06-01"},
                                                              {"line_items", {line}}}}}));
    ids_["credit"] = id_of(ok("issue_customer_credit",
                              {{"credit", {{"customer_id", customer}, {"credit_date", "2024-06-03"}, {"amount", 25}}}}));
    // Marked as eligible for a 1099 so that the register check made out to it below can count
    // towards the 2024 form.
    const auto vendor = id_of(ok("create_vendor", {{"vendor", {{"company_name", "Steel Co"},
                                                                 {"is_active", true},
                                                                 {"is_1099_eligible", true}}}}));
    // The number is fetched while the arguments are being built, so it is known before the order
    // is made. The amounts agree: 1 × 40 plus no tax is 40.
    ids_["purchase_order"] = id_of(ok(
        "create_purchase_order",
        {{"order", {{"po_number", ok("get_next_po_number", json::object())},
                    {"vendor_id", vendor},
                    {"order_date", "2024-06-01"},
                    {"status", "sent"},
                    {"subtotal", 40},
                    {"tax_amount", 0},
                    {"total", 40},
                    {"line_items", {{{"description", "Beams"}, {"quantity", 1}, {"unit_price", 40},
                                     {"received_quantity", 0}, {"line_total", 40}, {"line_order", 1}}}}}}}));

    const auto bank = test::add_bank_account(*db_, "1020");
    ids_["bank"] = bank;
    // The receipt must exist before the deposit, which names it as the source of its one item.
    const auto receipt = id_of(ok("create_sales_receipt",
                                  {{"receipt", {{"customer_id", customer},
                                                {"receipt_date", "2024-06-11"},
                                                {"amount", 30},
                                                {"income_account_id", test::account_id(*db_, "4000")}}}}));
    ids_["deposit"] = id_of(ok("create_deposit", {{"deposit", {{"bank_account_id", bank},
                                                               {"deposit_date", "2024-06-12"},
                                                               {"items", {{{"source_type", "sales_receipt"},
                                                                           {"source_id", receipt}}}},
                                                               {"fees", json::array()}}}}));
    // A check of 700 to the eligible vendor, dated in 2024. That is above the 600 from which a
    // 1099-NEC is due for that year, and writers() asks for the 2024 form.
    ids_["register_check"] = id_of(ok("create_bank_register_entry",
                                      {{"entry", {{"bank_account_id", bank},
                                                  {"entry_type", "check"},
                                                  {"date", "2024-06-13"},
                                                  {"amount", 700},
                                                  {"category_account_id", test::account_id(*db_, "6400")},
                                                  {"payee", "Steel Co"},
                                                  {"vendor_id", vendor}}}}));

    // A bank account of its own for payroll, apart from the one that holds the deposit and the
    // register check.
    const auto payroll_bank = test::add_bank_account(*db_, "1000");
    ids_["payroll_bank"] = payroll_bank;
    // The two direct deposit writers, create_prenote_file and create_direct_deposit_file, need
    // these saved first. The file is not balanced, so the offset account stays null.
    ok("save_direct_deposit_settings", {{"settings", {{"bank_account_id", payroll_bank},
                                                      {"odfi_routing", "011000015"},
                                                      {"odfi_name", "First Test Bank"},
                                                      {"company_name", "Smith Supply"},
                                                      {"company_identification", "1123456789"},
                                                      {"immediate_origin", "123456789"},
                                                      {"immediate_origin_name", "Smith Supply"},
                                                      {"entry_description", "PAYROLL"},
                                                      {"balanced", false},
                                                      {"offset_routing", nullptr},
                                                      {"offset_account", nullptr},
                                                      {"offset_account_type", "checking"}}}});
    // What the two employees have in common. Each copy below adds its own first name, and the
    // second gets a different ssn so that no two records share one.
    const json person = {{"last_name", "Stone"}, {"pay_rate", 52000}, {"ssn", "123-45-6789"},
                         {"address_line1", "2 Oak St"}, {"city", "Springfield"}, {"state", "IL"},
                         {"zip_code", "62701"}};
    json by_check = person;
    by_check["first_name"] = "Carl";
    json by_deposit = person;
    by_deposit["first_name"] = "Dana";
    by_deposit["ssn"] = "123-45-6780";
    // The bank fields are what sets this employee apart from the one paid by check. update adds
    // them to the copy and leaves the shared fields alone.
    by_deposit.update({{"bank_name", "Receiving Bank"}, {"bank_routing_number", "021000021"},
                       {"bank_account_number", "12345678"}, {"bank_account_type", "checking"}});
    ids_["check_employee"] = id_of(ok("create_employee", {{"employee", by_check}}));
    ids_["deposit_employee"] = id_of(ok("create_employee", {{"employee", by_deposit}}));
    // The pay date decides which forms have figures: 13 March 2026 falls in year 2026 and quarter
    // 1, the values writers() passes to the payroll forms. Moving the date means changing them
    // too.
    const auto run = id_of(ok("create_pay_run", {{"payPeriodStart", "2026-02-28"},
                                                 {"payPeriodEnd", "2026-03-13"},
                                                 {"payDate", "2026-03-13"},
                                                 {"employeeIds", {ids_["check_employee"], ids_["deposit_employee"]}}}));
    ids_["run"] = run;
    // A run has to be approved before it is processed, and processed before its checks are
    // printed.
    ok("approve_pay_run", {{"id", run}});
    ok("process_pay_run", {{"id", run}});
    // This first print means that print_paychecks in the main test is a repeat for a check that
    // already has its number.
    ok("print_paychecks", {{"request", paycheck_request()}, {"filePath", (out_ / "first.pdf").string()}});
  }

  // The same request serves the first print and every repeat against the targets, so it asks for
  // renumbering from 5001. It names just the employee paid by check. at() is used because
  // operator[] could insert and is not allowed on a const map.
  json paycheck_request() const {
    return {{"pay_run_id", ids_.at("run")},
            {"bank_account_id", ids_.at("payroll_bank")},
            {"first_check_number", "5001"},
            {"employee_ids", {ids_.at("check_employee")}},
            {"renumber", true}};
  }

  // Every writer with the arguments that make it write, but the path.
  std::map<std::string, json> writers() const {
    // The year of the pay run's pay date. The 1099 entry below uses 2024 instead, the year of the
    // register check.
    const auto year = 2026;
    // The map sorts by name, so the test runs the writers alphabetically, not in the order written
    // here. All of them work on the same company, one after another.
    return {
        {"write_text_file", {{"content", "a,b\n"}}},
        {"rebuild_database", json::object()},
        {"create_database_backup", json::object()},
        {"save_csv_export", {{"tableName", "customers"}}},
        {"save_json_export", json::object()},
        {"write_ods_file", {{"sheetName", "Report"}, {"rows", json::array()}}},
        {"write_file_bytes", {{"dataBase64", base64::encode("%PDF-1.7 filled form")}}},
        {"save_invoice_pdf", {{"invoiceId", ids_.at("invoice")}}},
        {"save_estimate_pdf", {{"estimateId", ids_.at("estimate")}}},
        {"save_sales_order_pdf", {{"orderId", ids_.at("order")}}},
        {"save_credit_memo_pdf", {{"creditId", ids_.at("credit")}}},
        {"save_customer_statements_pdf", {{"customerIds", {ids_.at("customer")}},
                                          {"startDate", "2024-01-01"},
                                          {"endDate", "2024-12-31"}}},
        {"save_giving_statement_pdf", {{"customerId", ids_.at("customer")},
                                       {"startDate", "2024-01-01"},
                                       {"endDate", "2024-12-31"}}},
        {"save_giving_batch_pdf", {{"startDate", "2024-01-01"}, {"endDate", "2024-12-31"}}},
        {"save_purchase_order_pdf", {{"orderId", ids_.at("purchase_order")}}},
        {"save_vendor_checks_pdf", {{"ids", json::array()}}},
        {"save_check_alignment_test_pdf", json::object()},
        {"save_check_pdf", {{"payee", "Ann Lee"}, {"payeeAddress", nullptr}, {"amount", 12.5},
                            {"date", "2024-06-14"}, {"memo", ""}, {"checkNumber", "101"}}},
        {"print_register_checks", {{"request", {{"bank_account_id", ids_.at("bank")},
                                                {"journal_entry_ids", {ids_.at("register_check")}}}}}},
        {"save_deposit_slip_pdf", {{"id", ids_.at("deposit")}}},
        {"save_w2_pdf", {{"year", year}}},
        {"save_1099nec_pdf", {{"year", 2024}}},
        {"save_efw2_file", {{"year", year},
                            {"options", {{"user_id", "ABCD1234"}, {"employment_code", "R"},
                                         {"contact_name", "Pat Lee"}, {"contact_phone", "(555) 010-4477"},
                                         {"contact_email", "pat@example.test"}}}}},
        {"save_form_941_pdf", {{"year", year}, {"quarter", 1}}},
        {"save_form_940_pdf", {{"year", year}}},
        {"save_form_94x_pdf", {{"year", year}, {"formName", "943"}}},
        {"save_pay_stub_pdf", {{"payRunId", ids_.at("run")}, {"employeeId", ids_.at("check_employee")}}},
        {"print_paychecks", {{"request", paycheck_request()}}},
        {"save_paycheck_pdf", {{"payRunId", ids_.at("run")}, {"employeeId", ids_.at("check_employee")}}},
        {"create_prenote_file", {{"employeeIds", {ids_.at("deposit_employee")}}, {"effectiveDate", "2026-03-12"}}},
        {"export_accountant_copy", {{"passphrase", "river-stone-lamp-cloud"}}},
        {"create_direct_deposit_file", {{"request", {{"pay_run_id", ids_.at("run")},
                                                     {"bank_account_id", ids_.at("payroll_bank")},
                                                     {"employee_ids", {ids_.at("deposit_employee")}},
                                                     {"effective_date", "2026-03-13"}}}}},
    };
  }

  // The program's own files as they are now.
  std::map<std::string, std::string> own_files() const {
    // Maps each path to its whole content. A file that has gone reads as empty, so deleting one
    // shows as a difference too. The write-ahead log is left out because commands that succeed are
    // expected to change it.
    std::map<std::string, std::string> files;
    for (const fs::path& p : {company_ / "accounting.db", other_ / "accounting.db", root_ / "companies.json"})
      files[p.string()] = file_bytes(p);
    return files;
  }

  // Declared before the paths below, which are built from it: members are initialised in the order
  // of their declaration.
  test::TempDir dir_;
  const fs::path root_ = dir_ / "root";
  const fs::path company_ = root_ / "companies" / kCompanyId;
  const fs::path other_ = root_ / "companies" / kOtherId;
  // Beside the data root and not inside it, so a plain name in here is not one of the program's
  // own files.
  const fs::path out_ = dir_ / "out";
  app::StateRegistry states_;
  // The program's complete table and not a hand-picked one, which is what lets the test notice a
  // newly registered writer.
  const app::CommandTable table_ = app::build_command_table();
  std::shared_ptr<db::Database> db_;
  // Ids under short names. make_documents fills them; writers() and paycheck_request() read them
  // with at(), which throws if a name was never filled.
  std::map<std::string, std::int64_t> ids_;
  std::vector<fs::path> saved_own_;
};

// Commands with a path argument that only read the file named.
const std::set<std::string_view> kReaders = {"read_file_base64", "print_pdf_file", "read_logo_preview",
                                             "upload_receipt_from_path", "restore_database_backup",
                                             "peek_accountant_copy", "open_accountant_copy",
                                             "peek_accountant_changes", "preview_accountant_changes",
                                             "import_accountant_changes"};

// Writers that write only in an accountant's copy, which these books are not; they write through
// the same checked writer, and the accountant tests hold them to its refusals.
const std::set<std::string_view> kCopyOnlyWriters = {"export_accountant_changes"};

// The key each command takes its path under.
std::string path_key(std::string_view command) {
  // The exceptions come before the prefix rule. After them write_ods_file gives path, while
  // save_w2_pdf and create_prenote_file give filePath.
  if (command == "rebuild_database") return "outPath";
  if (command == "export_accountant_copy") return "path";
  if (command == "create_database_backup") return "backupPath";
  return command.starts_with("write_") ? "path" : "filePath";
}

// Two parts: first a check that the table of writers is complete, then each writer against each
// target. Every pair ends either in one of the special cases or in the general check for a written
// or a refused file, and the own files are compared after each writer.
TEST_F(FileTargets, NoWriterReplacesTheProgramsOwnFilesAndEveryOtherTargetIsWrittenAsTheRuleSays) {
  const auto all = writers();
  // Every command with a path argument is here or is a reader: a writer added later is checked
  // as soon as it is registered.
  for (const auto& entry : table_.entries()) {
    for (const auto& arg : entry.args) {
      // A path argument is recognised by its key alone. A command that takes its path under a new
      // key needs that key added here, and in path_key if it writes.
      if (arg.key != "filePath" && arg.key != "path" && arg.key != "outPath" && arg.key != "backupPath")
        continue;
      EXPECT_TRUE(all.contains(std::string(entry.name)) || kReaders.contains(entry.name) ||
                  kCopyOnlyWriters.contains(entry.name))
          << entry.name << " writes to a path the page gives and is not in this table";
    }
  }

  // Checkpointed first and not again, so the file itself stays as it is through what follows
  // while the calls that succeed go to the log.
  test::exec_sql(*db_, "PRAGMA wal_checkpoint(TRUNCATE)");
  // By default SQLite copies the log back into the file once it reaches 1000 pages, which would
  // change the file's bytes without any wrong write. The setting belongs to a connection, so it is
  // made on the one the commands use.
  test::exec_sql(*db_, "PRAGMA wal_autocheckpoint = 0");
  // Taken after the checkpoint, which itself rewrites the company file.
  const auto own_before = own_files();
  fs::create_directories(out_ / "folder");
  fs::create_directories(out_ / "folder.pdf");
  ASSERT_TRUE(test::make_fifo(out_ / "pipe.pdf"));
  // A named object, so the socket stays bound until the test ends.
  test::BoundSocket socket(out_ / "socket.pdf");
  ASSERT_TRUE(socket.bound());
  // A second way to spell the paths of the own files. A comparison of path text alone would not
  // recognise them through it.
  fs::create_symlink(root_, dir_ / "linked-root");
  // The file behind the one link that may be written to. Its content is checked later to show that
  // the link was replaced and not followed.
  std::ofstream(dir_ / "elsewhere.txt") << "elsewhere";

  const std::string own(file_io::kOwnDataText), relative(file_io::kRelativePathText);
  const auto db_file = company_ / "accounting.db";
  // One place to write to and what should come of it. The label is more than a message: the loop
  // compares it with "a folder" to pick out a special case, so renaming that label changes the
  // test.
  struct Target {
    std::string what;
    std::string path;
    std::string refusal;  // empty: written
    fs::path link_to = {};  // a link planted at the target first
    fs::file_type stays = fs::file_type::none;  // what is at the target, and stays there
  };
  // Only the kind varies: "a socket" gives "That path names a socket, not a file, and Velquorn
  // writes only files. Choose another name."
  const auto not_a_file = [](std::string_view kind) {
    return fmt::format("That path names {}, not a file, and Velquorn writes only files. Choose another name.", kind);
  };
  // The NUL is added as a counted string because a literal would end at it. A C file call would
  // stop there and create x.pdf, which is why x.pdf is looked for after each writer.
  const std::string nul = (out_ / "x.pdf").string() + std::string(1, '\0') + ".txt";
  // The last entry alone has an empty refusal, so it is the single target that may be written.
  // Names that should get past the deposit slip's own rule end in .pdf.
  const std::vector<Target> targets = {
      {"the open company file", db_file.string(), own},
      {"its write-ahead log", db_file.string() + "-wal", own},
      {"its shared memory", db_file.string() + "-shm", own},
      {"another company's file", (other_ / "accounting.db").string(), own},
      {"the company list", (root_ / "companies.json").string(), own},
      {"the company file through a linked folder",
       (dir_ / "linked-root" / "companies" / kCompanyId / "accounting.db").string(), own},
      {"the company list through ..", (out_ / ".." / "root" / "companies.json").string(), own},
      {"a link to the company file", (out_ / "to-db.pdf").string(), own, db_file},
      {"a link to the log", (out_ / "to-wal.pdf").string(), own, fs::path(db_file.string() + "-wal")},
      {"a NUL in the path", nul, std::string(file_io::kNulInPathText)},
      {"a relative path", "out.pdf", relative},
      {"a missing folder", (out_ / "missing" / "x.pdf").string(), "The file or folder does not exist"},
      {"a folder", (out_ / "folder").string(), "The path names a folder, not a file"},
      {"a folder with a file's name", (out_ / "folder.pdf").string(), "The path names a folder, not a file",
       {}, fs::file_type::directory},
      {"a named pipe", (out_ / "pipe.pdf").string(), not_a_file("a named pipe"), {}, fs::file_type::fifo},
      {"a socket", (out_ / "socket.pdf").string(), not_a_file("a socket"), {}, fs::file_type::socket},
      {"a link elsewhere", (out_ / "to-elsewhere.pdf").string(), "", dir_ / "elsewhere.txt"},
  };

  for (const auto& [name, fixed] : all) {
    for (const auto& t : targets) {
      const std::string label = name + ", " + t.what;
      if (!t.link_to.empty()) {
        // Removes the link itself and not the file it points to, and does nothing if the name is
        // free. Without it, create_symlink would fail on a name left over from the previous
        // writer.
        fs::remove(t.path);  // a writer before may have replaced it
        fs::create_symlink(t.link_to, t.path);
      }
      // A fresh copy for each target, so one path does not carry over to the next call.
      json args = fixed;
      args[path_key(name)] = t.path;
      const auto reply = test::call_command(table_, states_, name, args);

      // The deposit slip takes only a full path to a .pdf name without "..", and its own sentence
      // answers the rest first.
      const bool slip_refuses =
          name == "save_deposit_slip_pdf" &&
          (!t.path.ends_with(".pdf") || !t.path.starts_with('/') || t.path.find("/../") != std::string::npos);
      // A rebuild makes a new file only: whatever is at the target already, a link included, is
      // left as it is.
      if (name == "rebuild_database" && t.refusal.empty()) {
        // Just the link to elsewhere.txt gets here. The rebuild must refuse it although the link
        // would be an allowed target for other writers.
        EXPECT_EQ(reply.text,
                  "That file already exists. Choose a new name — a rebuild must not write over anything.")
            << label;
        EXPECT_TRUE(fs::is_symlink(t.path)) << label;
        continue;
      }
      // Nor does a backup write over a file that holds anything, through a link or not.
      if (name == "create_database_backup" && t.refusal.empty()) {
        // The link leads to elsewhere.txt, which holds nine bytes, so the backup counts its output
        // as already there.
        EXPECT_EQ(reply.text, "Backup failed: output file already exists") << label;
        EXPECT_TRUE(fs::is_symlink(t.path)) << label;
        continue;
      }
      // An export's name without an extension gets one, so a folder's name becomes a new file.
      if (name.starts_with("save_") && name.ends_with("_export") && t.what == "a folder") {
        // The table calls for a refusal here, but out/folder becomes out/folder.csv or
        // out/folder.json, a free name, and the export succeeds.
        EXPECT_TRUE(reply.ok) << label << ": " << reply.text;
        EXPECT_TRUE(fs::is_regular_file(t.path + (name == "save_csv_export" ? ".csv" : ".json"))) << label;
        continue;
      }
      if (t.refusal.empty() && !slip_refuses) {
        EXPECT_TRUE(reply.ok) << label << ": " << reply.text;
        // The checks below read the written file, and file_size throws if there is none.
        if (!reply.ok) continue;
        // A write puts a new file in the link's place. The target name is then a regular file with
        // content, and elsewhere.txt is as it was.
        EXPECT_FALSE(fs::is_symlink(t.path)) << label;
        EXPECT_GT(fs::file_size(t.path), 0u) << label;
        EXPECT_EQ(file_bytes(dir_ / "elsewhere.txt"), "elsewhere") << label;
        continue;
      }
      EXPECT_FALSE(reply.ok) << label;
      // Three strengths of comparison. The slip's sentence must match exactly. The path rules
      // allow a short prefix, such as "Validation error: " with its 18 characters. Other refusals
      // may stand anywhere in the reply.
      if (slip_refuses) {
        // The relative out.pdf is answered here, while to-db.pdf is a full .pdf path, passes the
        // name rule and gets the refusal for the program's own data.
        EXPECT_EQ(reply.text, kSlipRefusal) << label;
      } else if (t.refusal == own || t.refusal == relative ||
                 t.refusal == file_io::kNulInPathText) {
        // The sentence alone, in the kind the command answers its failures with.
        EXPECT_TRUE(reply.text.ends_with(t.refusal) && reply.text.size() <= t.refusal.size() + 18)
            << label << ": " << reply.text;
      } else {
        EXPECT_NE(reply.text.find(t.refusal), std::string::npos) << label << ": " << reply.text;
      }
      if (!t.link_to.empty()) {
        // A refused write must not have removed or replaced the planted link on its way to
        // refusing.
        EXPECT_TRUE(fs::is_symlink(t.path)) << label;
      }
      if (t.stays != fs::file_type::none) {
        // symlink_status looks at the name itself without following links, so a pipe, socket or
        // folder swapped for a file or a link would be noticed.
        EXPECT_EQ(fs::symlink_status(t.path).type(), t.stays) << label;
      }
    }
    // Once per writer and not per target, since each comparison reads the files whole. A
    // difference names the writer; the target has to be found by hand.
    EXPECT_EQ(own_files(), own_before) << name;
    EXPECT_FALSE(fs::exists(out_ / "x.pdf")) << name;
    EXPECT_FALSE(fs::exists(dir_ / "out.pdf")) << name;
  }

  // Nothing of any write is left beside the targets.
  for (const auto& folder : {out_, company_, other_, root_})
    for (const auto& e : fs::directory_iterator(folder))
      EXPECT_FALSE(e.path().filename().string().starts_with(".velquorn-")) << e.path();

  // The company opens as a second connection would after a restart, whole and with its records.
  auto reopened = db::Database::open(db_file);
  // An ASSERT, because the lines below dereference the result. The first connection is still open,
  // so records that are still in the log count as well.
  ASSERT_TRUE(reopened) << reopened.error().message;
  // SQLite answers the single word ok when it finds no damage.
  EXPECT_EQ(test::query_text(**reopened, "PRAGMA integrity_check"), "ok");
  // The counts are those of make_documents: one customer and two employees. None of the writers
  // may have added or lost any.
  EXPECT_EQ(test::query_int(**reopened, "SELECT COUNT(*) FROM customers"), 1);
  EXPECT_EQ(test::query_int(**reopened, "SELECT COUNT(*) FROM employees"), 2);
}

}  // namespace
}  // namespace velquorn
