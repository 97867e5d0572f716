// Whole files imported and previewed: steps that commit or leave nothing, files run twice,
// names created with their transaction or not at all, and the preview as the run's dry twin.
#include <fmt/format.h>

#include <fstream>
#include <iterator>

#include "common/abandon.h"
#include "iif_import/iif_fixture.h"
#include "db/database.h"

namespace velquorn::test {
namespace {

using namespace iif_import_service;

// The header lines fix the column order that the helpers below write by position, so a column
// added or moved here has to be changed in them too. They stand once, ahead of the transactions.
const std::string kHeaders = iif({"!TRNS|TRNSTYPE|DATE|ACCNT|NAME|AMOUNT|DOCNUM",
                                  "!SPL|TRNSTYPE|DATE|ACCNT|AMOUNT|MEMO", "!ENDTRNS"});

// The TRNS line carries the total and the SPL line the same amount negated, so the two add up to
// zero. Amounts are text, which lets a test pass in something that is no number.
std::string invoice(std::string_view docnum, std::string_view customer, std::string_view account = "Sales Revenue",
                    std::string_view amount = "100") {
  return iif({fmt::format("TRNS|INVOICE|2/1/2024|Accounts Receivable|{}|{}|{}", customer, amount, docnum),
              fmt::format("SPL|INVOICE|2/1/2024|{}|-{}|Work", account, amount), "ENDTRNS"});
}

// The signs are the reverse of an invoice's, so "0x10" stands as "-0x10" on the TRNS line. DOCNUM
// is left blank: a check has no number to be recognised by when the file is run again.
std::string check(std::string_view amount) {
  return iif({fmt::format("TRNS|CHECK|2/2/2024|Checking Account|Landlord|-{}|", amount),
              fmt::format("SPL|CHECK|2/2/2024|Rent Expense|{}|Rent", amount), "ENDTRNS"});
}

// The file as bytes, for "the preview changed nothing" checks.
std::string bytes_of(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class IifRunTest : public IifTest {
 protected:
  // Acme is there for all the tests, so an invoice to any other name tests a missing or created
  // customer.
  void SetUp() override {
    IifTest::SetUp();
    customer("Acme");
  }
  // Every transaction's status in the preview, in file order.
  std::vector<std::string> statuses(const IifPreview& p) {
    std::vector<std::string> out;
    // The message is added only where there is one, so a ready row compares equal to plain
    // "ready".
    for (const auto& t : p.transactions) out.push_back(t.status + (t.message ? ": " + *t.message : ""));
    return out;
  }
};

TEST_F(IifRunTest, APreviewLongerThanOnePartJudgesEveryTransactionInOrder) {
  // An imported invoice between fresh ones, across the parts the preview is read in.
  ASSERT_EQ(run(kHeaders + invoice("1250", "Acme")).imported, 1u);
  std::string text = kHeaders;
  for (int n = 1001; n <= 1450; ++n) text += invoice(std::to_string(n), "Acme");
  const auto p = preview(text);
  ASSERT_EQ(p.transactions.size(), 450u);
  // The numbers start at 1001, so the invoice imported beforehand, 1250, sits at index 249. A slip
  // in the order between two parts would show up as a wrong index.
  for (std::size_t i = 0; i < p.transactions.size(); ++i)
    EXPECT_EQ(p.transactions[i].status, i == 249 ? "already_imported" : "ready") << i;
}

TEST_F(IifRunTest, ARunWhoseCallerHasGoneStopsAndWritesNothingMore) {
  const auto flag = abandon::make_flag();
  // The scope ties the flag to the calls made while it is alive, so it has to outlast both the
  // import and the preview.
  const abandon::CallScope caller(flag);
  const std::string text = kHeaders + invoice("1001", "Acme") + check("50");
  flag->store(true);
  // Called directly and not through run(), because here the error itself is the result to be
  // checked.
  const auto stopped = iif_import_service::import_iif_file(*db, text, create_all());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message, abandon::kStopped);
  const auto previewed = iif_import_service::build_iif_preview(*db, text, create_all());
  ASSERT_FALSE(previewed);
  EXPECT_EQ(previewed.error().message, abandon::kStopped);
  EXPECT_EQ(integer("SELECT count(*) FROM invoices"), 0);
  EXPECT_EQ(integer("SELECT count(*) FROM journal_entries"), 0);
  // The flag is the call's own: with it down, the same file imports whole.
  flag->store(false);
  EXPECT_EQ(run(text).imported, 2u);
}

// A file without transactions is valid. Acme exists already, so only Bright Co is counted;
// r.created lists imported transactions and stays empty even though a customer was added.
TEST_F(IifRunTest, ListsOnly) {
  auto r = run(iif({"!CUST|NAME", "CUST|Bright Co", "CUST|Acme"}), create_all());
  EXPECT_EQ(r.imported + r.already_imported + r.skipped, 0u);
  EXPECT_TRUE(r.created.empty());
  EXPECT_EQ(r.customers_created, 1u);
  EXPECT_TRUE(r.errors.empty());
}

// In the first run the repeated invoice 1001 counts as already imported, but the two identical
// checks, which have no number, are both kept: one invoice and two checks make 3. The second run
// matches both checks again and adds only 1002, whose customer may now be created.
TEST_F(IifRunTest, TheSameFileTwice) {
  const auto text = kHeaders + invoice("1001", "Acme") + invoice("1001", "Acme") + check("50") + check("50") +
                    invoice("1002", "Nobody");
  auto first = run(text);
  EXPECT_EQ(first.imported, 3u);
  EXPECT_EQ(first.already_imported, 1u);  // the second 1001
  EXPECT_EQ(first.errors.size(), 1u);
  auto second = run(text, create_all());
  EXPECT_EQ(second.imported, 1u);  // only the one that failed before
  EXPECT_EQ(second.already_imported, 4u);
  EXPECT_TRUE(second.errors.empty());
  EXPECT_EQ(count("invoices"), 2);
  auto again = preview(text);
  EXPECT_EQ(statuses(again), std::vector<std::string>(5, "already_imported"));
}

// A refused transaction is undone alone and the ones after it still run. Created rows are listed
// without a gap, so index 1 is invoice 3.
TEST_F(IifRunTest, OneBadTransactionAmongGoodOnes) {
  auto r = run(kHeaders + invoice("1", "Acme") + invoice("2", "Stranger") + invoice("3", "Acme"));
  EXPECT_EQ(r.imported, 2u);
  EXPECT_EQ(r.errors, std::vector<std::string>{
                          "INVOICE 2: Customer \"Stranger\" isn't here — tick Create customers, or add them first."});
  ASSERT_EQ(r.created.size(), 2u);
  EXPECT_EQ(r.created[1].label, "Invoice 3");
}

// A bad cell makes its transaction a problem in the preview and an error in the run, with the same
// reason in both. It must never be read in part, for instance as 1 from "1e3".
TEST_F(IifRunTest, AnAmountWithALetterMakesItsTransactionAProblem) {
  struct Case {
    std::string text;
    std::string reason;
  };
  // Builds the expected text, quoting the cell as it stands in the file, sign included.
  const auto reason = [](std::string_view kind, std::string_view column, std::string_view cell) {
    return fmt::format("Its {} line's {} \"{}\" is not an amount: only digits with a sign and a point are read "
                       "(with $ and commas), so exponents, hex and words are refused.",
                       kind, column, cell);
  };
  // In the first four cases both lines are bad and the TRNS line is the one named. In the last
  // case the amounts 10 and -10 already balance and "0 dollars" would add nothing, yet the
  // transaction is refused.
  const Case cases[] = {
      {invoice("1", "Acme", "Sales Revenue", "1e3"), reason("TRNS", "AMOUNT", "1e3")},
      {invoice("2", "Acme", "Sales Revenue", "1E5"), reason("TRNS", "AMOUNT", "1E5")},
      {invoice("3", "Acme", "Sales Revenue", "1e308"), reason("TRNS", "AMOUNT", "1e308")},
      {check("0x10"), reason("TRNS", "AMOUNT", "-0x10")},
      {iif({"TRNS|INVOICE|2/1/2024|Accounts Receivable|Acme|10|5", "SPL|INVOICE|2/1/2024|Sales Revenue|-10|Work",
            "SPL|INVOICE|2/1/2024|Sales Revenue|0 dollars|Note", "ENDTRNS"}),
       reason("SPL", "AMOUNT", "0 dollars")},
  };
  std::string file = kHeaders;
  for (const auto& c : cases) file += c.text;
  file += invoice("9", "Acme");
  const auto p = preview(file);
  ASSERT_EQ(p.transactions.size(), std::size(cases) + 1);
  // Rows come in file order, so row i belongs to case i, and the good invoice added last is the
  // final row.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(statuses(p)[i], "problem: " + cases[i].reason) << i;
  EXPECT_EQ(statuses(p).back(), "ready");
  const auto r = run(file);
  EXPECT_EQ(r.imported, 1u);
  ASSERT_EQ(r.errors.size(), std::size(cases));
  EXPECT_EQ(r.errors[0], "INVOICE 1: " + cases[0].reason);
  EXPECT_EQ(count("invoices"), 1);
  // The one entry belongs to the good invoice; the refused transactions, the check among them,
  // left nothing in the journal.
  EXPECT_EQ(count("journal_entries"), 1);
}

// Invoice 1 first creates Fresh Co and then fails on its account, so the customer is rolled back
// with it. Invoice 2 has to create the customer again and must not use the id remembered from the
// first attempt.
TEST_F(IifRunTest, ANameCreatedForARefusedTransactionGoesWithIt) {
  auto options = create_all();
  // With account creation off, "Mystery" can't be resolved, and that is what refuses invoice 1
  // after its customer was made.
  options.create_missing_accounts = false;
  auto r = run(kHeaders + invoice("1", "Fresh Co", "Mystery") + invoice("2", "Fresh Co"), options);
  EXPECT_EQ(r.errors, std::vector<std::string>{
                          "INVOICE 1: Account \"Mystery\" isn't matched to one here — choose it under Accounts."});
  EXPECT_EQ(r.imported, 1u);
  // The counter is taken back together with the row; otherwise it would read 2 for the single
  // customer stored.
  EXPECT_EQ(r.customers_created, 1u);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM customers WHERE company_name = 'Fresh Co'"), 1);
  // Fails if the invoice was stored with an id left over from the customer that was rolled back.
  EXPECT_EQ(integer("SELECT customer_id FROM invoices WHERE invoice_number = '2'"),
            integer("SELECT id FROM customers WHERE company_name = 'Fresh Co'"));
}

// A payment and a transaction without a type are counted as skipped and give no error. The second
// has no SPL line either, which doesn't turn it into a problem.
TEST_F(IifRunTest, PaymentsAndUntypedTransactionsAreSkippedQuietly) {
  auto r = run(kHeaders + iif({"TRNS|PAYMENT|2/1/2024|Undeposited Funds|Acme|100|", "SPL|PAYMENT|2/1/2024|Accounts Receivable|-100|",
                               "ENDTRNS", "TRNS||2/1/2024|Checking Account||5|", "ENDTRNS"}));
  EXPECT_EQ(r.skipped, 2u);
  EXPECT_TRUE(r.errors.empty());
}

// The list step commits as a whole or not at all, but its failure doesn't stop the file: invoice 7
// needs only Acme and is still imported.
TEST_F(IifRunTest, AListStepFailingOnItsThirdRecordLeavesNoneOfIt) {
  // The trigger refuses only "Third", so First and Second are already inserted when the step fails
  // and there is something to undo.
  exec("CREATE TRIGGER refuse_third BEFORE INSERT ON customers WHEN NEW.company_name = 'Third' "
       "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
  auto r = run(iif({"!CUST|NAME", "CUST|First", "CUST|Second", "CUST|Third", "CUST|Fourth"}) + kHeaders +
                   invoice("7", "Acme"),
               create_all());
  ASSERT_FALSE(r.errors.empty());
  EXPECT_TRUE(r.errors[0].starts_with("Lists: ")) << r.errors[0];
  EXPECT_EQ(integer("SELECT COUNT(*) FROM customers WHERE company_name IN ('First', 'Second')"), 0);
  EXPECT_EQ(r.customers_created, 0u);
  EXPECT_EQ(r.imported, 1u);
}

// SQLite doesn't allow a BEGIN inside an open transaction, and a plain ROLLBACK would end the
// caller's. A refused step therefore has to be undone by itself, with the outer transaction left
// as it was.
TEST_F(IifRunTest, InsideAnOpenTransactionARefusedStepIsStillUndone) {
  auto options = create_all();
  options.create_missing_accounts = false;
  auto c = db->lock();
  ASSERT_TRUE(c.exec("BEGIN"));
  auto r = run(kHeaders + invoice("1", "Fresh Co", "Mystery") + invoice("2", "Acme"), options);
  EXPECT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.imported, 1u);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM customers WHERE company_name = 'Fresh Co'"), 0);
  // The import must neither commit nor roll back what the caller began; the COMMIT that follows
  // depends on it.
  EXPECT_TRUE(c.in_transaction());
  ASSERT_TRUE(c.exec("COMMIT"));
  EXPECT_EQ(count("invoices"), 1);
}

// Lists and transactions of several kinds go through the preview and then the run, and the two are
// compared row by row. It has good rows, an estimate to skip and a bill on an account that doesn't
// exist.
TEST_F(IifRunTest, ThePreviewIsTheRunWithoutWriting) {
  customer("Acme");  // a second Acme: the first by id is taken
  vendor("Landlord");
  const auto text =
      iif({"!ACCNT|NAME|ACCNTTYPE|ACCNUM", "ACCNT|Income:Design|INC|", "ACCNT|Expenses:Travel|EXP|",
           "!CUST|NAME", "CUST|New Client", "!INVITEM|NAME|INVITEMTYPE", "INVITEM|Logo|SERV"}) +
      kHeaders + invoice("1", "Acme") + invoice("2", "New Client", "Income:Design") +
      invoice("3", "Acme", "Expenses:Travel") + check("20") + check("0.004") +
      iif({"TRNS|ESTIMATE|2/1/2024|Estimates|Acme|5|E1", "ENDTRNS",
           "TRNS|BILL|2/3/2024|Accounts Payable|Landlord|-40|B1", "SPL|BILL|2/3/2024|Unknown Costs|40|",
           "ENDTRNS"});
  // The pass without create options only previews and leaves the data untouched, so the second
  // pass starts from the same state. The run follows only there, after its preview has been
  // checked for writes.
  for (bool create : {false, true}) {
    const auto file_before = bytes_of(db->path());
    const auto rows_before = stored_rows(*db);
    IifImportOptions options;
    if (create) options = create_all();
    auto p = preview(text, options);
    // The file's bytes and the stored rows are both compared: one shows what reached the disk, the
    // other what queries on this database see.
    EXPECT_EQ(bytes_of(db->path()), file_before);
    EXPECT_EQ(stored_rows(*db), rows_before);
    if (!create) {
      EXPECT_EQ(p.customers.new_names, std::vector<std::string>{"New Client"});
      EXPECT_EQ(p.customers.existing, 1u);
      EXPECT_EQ(p.items.new_names, std::vector<std::string>{"Logo"});
      continue;
    }
    ASSERT_EQ(p.transactions.size(), 7u);
    // Index 5 is the estimate, after three invoices and two checks.
    EXPECT_EQ(p.transactions[5].status, "skipped");
    EXPECT_EQ(p.transactions[5].becomes, "skip");
    // Every ready row imports and every problem row fails with the same text, row for row.
    auto r = run(text, options);
    // Two positions move through the run's results as the preview's rows are walked: a ready row
    // takes the next created entry, a problem row the next error, and a skipped row neither. A
    // "Lists: " error at the front would shift the errors, so the list step has to succeed here.
    std::size_t created = 0, error = 0;
    for (const auto& row : p.transactions) {
      if (row.status == "ready") {
        ASSERT_LT(created, r.created.size());
        EXPECT_EQ(r.created[created++].becomes, row.becomes);
      } else if (row.status == "problem") {
        ASSERT_LT(error, r.errors.size());
        EXPECT_EQ(r.errors[error++], iif_transaction_label(row) + ": " + *row.message);
      }
    }
    // Both positions must end at the end of their lists, or the run reported something that the
    // preview didn't show.
    EXPECT_EQ(created, r.created.size());
    EXPECT_EQ(error, r.errors.size());
    EXPECT_EQ(r.accounts_created, 2u);
    EXPECT_EQ(r.customers_created, 1u);
    EXPECT_EQ(r.items_created, 1u);
  }
}

// Lists the accounts and customers a user would have to settle before importing. "Zed" and
// "zed:Other" are one new customer, shown in the spelling met first. The Accounts Receivable name
// on the TRNS lines isn't listed among the accounts.
TEST_F(IifRunTest, ThePreviewsAccountsAndNames) {
  IifImportOptions options;
  options.account_map = {{"Mystery", account("6800")}};
  auto p = preview(kHeaders + invoice("1", "Acme:Job", "Mystery") + invoice("2", "Zed") + invoice("3", "zed:Other") +
                       invoice("4", "Acme") + invoice("5", "ACME:Other"),
                   options);
  ASSERT_EQ(p.accounts.size(), 2u);
  EXPECT_EQ(p.accounts[0].name, "Mystery");
  EXPECT_EQ(p.accounts[0].matched_by, "map");
  EXPECT_EQ(p.accounts[0].uses, 1u);
  EXPECT_EQ(p.accounts[1].name, "Sales Revenue");
  EXPECT_EQ(p.accounts[1].uses, 2u);  // the invoices refused at their customer use none
  EXPECT_EQ(p.customers.new_names, std::vector<std::string>{"Zed"});
  EXPECT_EQ(statuses(p)[0], "ready");
  EXPECT_EQ(statuses(p)[1], "problem: Customer \"Zed\" isn't here — tick Create customers, or add them first.");
}

// The same import through the commands, with options and results as JSON. Options that are left
// out are accepted, as only two are given here.
TEST_F(IifRunTest, TheCommands) {
  json options = {{"create_missing_customers", true}, {"account_map", {{"Sales", account("4000")}}}};
  const auto text = kHeaders + invoice("1", "Acme", "Sales");
  auto p = ok("preview_iif_import", {{"content", text}, {"options", options}});
  ASSERT_TRUE(p.is_object());
  EXPECT_EQ(p["transactions"][0]["status"], "ready");
  EXPECT_EQ(p["accounts"][0]["matched_by"], "map");
  auto r = ok("run_iif_import", {{"content", text}, {"options", options}});
  EXPECT_EQ(r["imported"], 1);
  EXPECT_EQ(r["created"][0]["label"], "Invoice 1");
  // A file holding nothing but a line break counts as empty.
  EXPECT_EQ(refused("run_iif_import", {{"content", "\n"}, {"options", json::object()}}),
            "Validation error: The file is empty.");
  // The map's values have to be numeric account ids; an account number given as a string is
  // refused.
  EXPECT_FALSE(call("preview_iif_import", {{"content", text}, {"options", {{"account_map", {{"Sales", "4000"}}}}}}).ok);
  // One byte over the limit is enough to be refused. The content is only line breaks, yet the
  // message is about size and not emptiness, so the size is checked first.
  const std::string huge(kMaxIifBytes + 1, '\n');
  EXPECT_EQ(refused("preview_iif_import", {{"content", huge}, {"options", json::object()}}),
            "Validation error: The file is larger than 16 MiB, too large to import.");
}

}  // namespace
}  // namespace velquorn::test
