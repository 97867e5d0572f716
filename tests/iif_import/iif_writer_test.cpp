// IIF transactions written as documents: lines and signs, sales tax shares and rates, credit
// memos, bills, vendor credits, purchase orders and journal entries, with their refusals.
#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>

#include "iif_import/iif_fixture.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::test {
namespace {

using namespace iif_import_service;

// Feeds short IIF texts through the importer and checks what each one leaves in the database,
// along with its label, warnings or error. transaction() writes one TRNS block with pipes between
// the fields, file_of() puts the header rows in front and turns pipes into tabs, and the fixture's
// run() imports the result. A test then takes the created document from only_document() and reads
// its rows by id. Signs are the file's own: the header amount and the split amounts sum to zero,
// so an invoice has a positive header and negative sales lines. The field order in the format
// strings must match these headers.
constexpr std::string_view kSalesHeaders =
    "!TRNS|TRNSTYPE|DATE|ACCNT|NAME|AMOUNT|DOCNUM|MEMO\n"
    "!SPL|TRNSTYPE|DATE|ACCNT|AMOUNT|PRICE|QNTY|EXTRA|TAXABLE|MEMO|INVITEM\n"
    "!ENDTRNS\n";

// The cases fill this by position, and since the fields are all strings, a field inserted in the
// middle would shift values without a compile error.
struct Split {
  std::string account;
  std::string amount;
  std::string price = "";
  std::string qty = "";
  std::string extra = "";
  std::string taxable = "";
  std::string memo = "";
  std::string item = "";
};

// Replaces pipes inside values too, so no name, memo or account in a test may contain one.
std::string tabs(std::string text) {
  for (auto& c : text)
    if (c == '|') c = '\t';
  return text;
}

// Amounts are passed as text so that a case controls their exact spelling, such as "-200" or
// "0.004". The date is fixed, and the due date and overdue checks below depend on it.
std::string transaction(std::string type, std::string trns_account, std::string name, std::string amount,
                        std::string docnum, const std::vector<Split>& splits, std::string memo = "") {
  std::string out = fmt::format("TRNS|{}|1/15/2024|{}|{}|{}|{}|{}\n", type, trns_account, name, amount, docnum, memo);
  for (const auto& s : splits)
    out += fmt::format("SPL|{}|1/15/2024|{}|{}|{}|{}|{}|{}|{}|{}\n", type, s.account, s.amount, s.price, s.qty,
                       s.extra, s.taxable, s.memo, s.item);
  out += "ENDTRNS\n";
  return out;
}

std::string file_of(const std::string& transactions) {
  return tabs(std::string(kSalesHeaders) + transactions);
}

// Stores the customer and vendor that the transactions name. The importer does not make up a
// missing customer here: the "unknown customer" case below is refused for that reason.
class IifWriterTest : public IifTest {
 protected:
  void SetUp() override {
    IifTest::SetUp();
    acme = customer("Acme");
    // The 15 is the vendor's payment days: a bill dated 2024-01-15 comes out due 2024-01-30.
    landlord = vendor("Landlord", 15);
  }
  // The one document a file of one transaction made, or the test fails.
  IifCreatedDocument only_document(const IifImportResult& r) {
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed import is recorded
    // here and an empty document is returned, which keeps created[0] from being read when it does
    // not exist.
    EXPECT_EQ(r.imported, 1u) << (r.errors.empty() ? "" : r.errors[0]);
    return r.created.empty() ? IifCreatedDocument{} : r.created[0];
  }
  // Joins the invoice's lines into one string, so a single comparison covers price, quantity, tax,
  // rate and order. The inner SELECT sorts before group_concat joins. Stored reals print with a
  // decimal point, hence "100.0x1.0", and an invoice without lines gives an empty string.
  std::string line_figures(std::int64_t invoice_id) {
    return text("SELECT group_concat(unit_price || 'x' || quantity || '+' || tax_amount || ':' || "
                "COALESCE(tax_rate_id, '-'), ' ') FROM (SELECT * FROM invoice_line_items WHERE invoice_id = ?1 "
                "ORDER BY line_order)",
                invoice_id)
        .value_or("");
  }
  std::int64_t acme = 0, landlord = 0;
};

TEST_F(IifWriterTest, SalesTaxSharesAndRate) {
  struct Case {
    std::string name;
    std::vector<Split> splits;
    std::string trns_amount;
    // A line gets a rate id only if exactly one active rate fits. With two rates of 7 % the choice
    // is ambiguous and the line shows "-".
    int rates_of_seven;
    std::string lines;  // "{price}x{qty}+{tax}:{rate}" per line; R stands for the 7 % rate's id
  };
  // Tax goes to the lines marked Y, or to all lines by amount if none is marked: 7.00 over 60 and
  // 40 gives 4.20 and 2.80. In "taxable line" the 7.00 falls on 60 alone, about 11.67 %, so the 7
  // % rate does not fit. In "thirds" the last line takes the odd cent, 0.34. In the last case 9.99
  // x 3 is 29.97, three cents short of 30, so the price becomes 30 / 3 = 10.
  const std::vector<Case> cases = {
      {"one rate",
       {{"Sales Revenue", "-100.00"}, {"Sales Tax Payable", "-7.00", "7%", "", "AUTOSTAX"}},
       "107.00", 1, "100.0x1.0+7.0:R"},
      {"taxable line",
       {{"Sales Revenue", "-60.00", "", "", "", "Y"}, {"Sales Revenue", "-40.00"}, {"Sales Tax Payable", "-7.00"}},
       "107.00", 1, "60.0x1.0+7.0:- 40.0x1.0+0.0:-"},
      {"by amount",
       {{"Sales Revenue", "-60.00"}, {"Sales Revenue", "-40.00"}, {"Sales Tax Payable", "-7.00"}},
       "107.00", 1, "60.0x1.0+4.2:R 40.0x1.0+2.8:R"},
      {"thirds",
       {{"Sales Revenue", "-10.00", "", "", "", "Y"},
        {"Sales Revenue", "-10.00", "", "", "", "Y"},
        {"Sales Revenue", "-10.00", "", "", "", "Y"},
        {"Sales Tax Payable", "-1.00", "", "", "AUTOSTAX"}},
       "31.00", 0, "10.0x1.0+0.33:- 10.0x1.0+0.33:- 10.0x1.0+0.34:-"},
      {"two rates of seven",
       {{"Sales Revenue", "-100.00"}, {"Sales Tax Payable", "-7.00", "7%", "", "AUTOSTAX"}},
       "107.00", 2, "100.0x1.0+7.0:-"},
      {"quantity and amount",
       {{"Sales Revenue", "-30", "", "3"}, {"Sales Revenue", "-30", "9.99", "3"}},
       "60", 0, "10.0x3.0+0.0:- 10.0x3.0+0.0:-"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Rates made by earlier cases stay in the table, so they are switched off; otherwise the count
    // of matching rates would grow from case to case.
    exec("UPDATE tax_rates SET is_active = 0");
    std::int64_t seven = 0;
    // Only the last id is kept, which is enough because R appears just in cases with one rate.
    for (int i = 0; i < c.rates_of_seven; ++i) seven = tax_rate(fmt::format("Seven {} {}", n, i), 7.0, false);
    // A fresh number per case is needed because an invoice number already in use is refused.
    auto r = run(file_of(transaction("INVOICE", "Accounts Receivable", "Acme", c.trns_amount,
                                     fmt::format("T{}", ++n), c.splits)));
    auto doc = only_document(r);
    std::string want = c.lines;
    // The id put in place of R is all digits, so each pass removes one ":R" and the loop ends.
    for (auto at = want.find(":R"); at != std::string::npos; at = want.find(":R"))
      want.replace(at, 2, ":" + std::to_string(seven));
    EXPECT_EQ(line_figures(doc.id), want) << c.name;
    EXPECT_TRUE(r.warnings.empty()) << c.name << ": " << (r.warnings.empty() ? "" : r.warnings[0]);
  }
}

TEST_F(IifWriterTest, PricesKeptWithinACentAndTheTotalsWarning) {
  // 3.33 x 3 is 9.99, within a cent of the 10.00 on the split, so the price is kept. Over five
  // lines the missing cents add up to 49.95 against 50.00, which brings the warning.
  std::vector<Split> five(5, Split{"Sales Revenue", "-10.00", "3.33", "3"});
  auto r = run(file_of(transaction("INVOICE", "Accounts Receivable", "Acme", "50.00", "1005", five)));
  auto doc = only_document(r);
  EXPECT_EQ(doc.label, "Invoice 1005");
  EXPECT_DOUBLE_EQ(real("SELECT total FROM invoices WHERE id = ?1", doc.id), 49.95);
  EXPECT_EQ(r.warnings, std::vector<std::string>{"Invoice 1005: totals 49.95 here against 50.00 in the file."});
  // The reference is built from the transaction type and the file's number.
  EXPECT_EQ(text("SELECT external_ref FROM invoices WHERE id = ?1", doc.id), "iif:INVOICE:1005");
  // Sent, and already past due on the pinned clock.
  EXPECT_EQ(text("SELECT status FROM invoices WHERE id = ?1", doc.id), "overdue");
}

TEST_F(IifWriterTest, CreditMemoAmountAndItsTaxWarning) {
  // The signs are the reverse of an invoice's. The credit is a single amount with one income
  // account, so the 3.50 of tax is folded into the 53.50 and the warning says so.
  auto r = run(file_of(transaction(
      "CREDIT MEMO", "Accounts Receivable", "Acme", "-53.50", "CM9",
      {{"Sales Revenue", "50.00"}, {"Sales Tax Payable", "3.50", "", "", "AUTOSTAX"}})));
  auto doc = only_document(r);
  EXPECT_EQ(doc.becomes, "customer_credit");
  EXPECT_EQ(doc.label, "Customer credit CM9");
  EXPECT_EQ(text("SELECT amount || '|' || income_account_id || '|' || customer_id FROM customer_credits WHERE id = ?1",
                 doc.id),
            fmt::format("53.5|{}|{}", account("4000"), acme));
  EXPECT_EQ(r.warnings, std::vector<std::string>{
                            "Credit memo CM9: its 3.50 of sales tax is credited with the rest, to the income account."});
}

TEST_F(IifWriterTest, BillsAndVendorCredits) {
  auto r = run(file_of(transaction("BILL", "Accounts Payable", "Landlord", "-200", "INV-77",
                                   {{"Rent Expense", "120"}, {"Utilities Expense", "80"}})));
  auto bill = only_document(r);
  // The bill gets a number of our own, and the vendor's INV-77 is kept as the reference number and
  // shown in the label.
  const auto number = text("SELECT bill_number FROM bills WHERE id = ?1", bill.id).value_or("");
  EXPECT_TRUE(number.starts_with("BILL-")) << number;
  EXPECT_EQ(bill.label, fmt::format("Bill {} (their INV-77)", number));
  EXPECT_EQ(text("SELECT total || '|' || reference_number || '|' || due_date || '|' || status FROM bills WHERE id = ?1",
                 bill.id),
            "200.0|INV-77|2024-01-30|unpaid");

  // The type is still BILL; the positive header amount is what turns it into a vendor credit. The
  // split's -50 is stored as a positive unit cost.
  auto vc = run(file_of(transaction("BILL", "Accounts Payable", "Landlord", "50", "",
                                    {{"Office Supplies", "-50", "", "", "", "", "Returned toner"}})));
  auto credit = only_document(vc);
  EXPECT_EQ(credit.becomes, "vendor_credit");
  EXPECT_TRUE(credit.label.starts_with("Vendor credit VC-")) << credit.label;
  EXPECT_DOUBLE_EQ(real("SELECT amount FROM vendor_credits WHERE id = ?1", credit.id), 50.0);
  EXPECT_EQ(text("SELECT unit_cost || '|' || account_id FROM vendor_credit_lines WHERE credit_id = ?1", credit.id),
            fmt::format("50.0|{}", account("6400")));
}

// A credit the file gives no number is written under a drawn one. A draw that repeats a number
// another credit of its book holds is drawn again, and the refused try leaves nothing behind (a
// vendor credit's entry is posted before its row).
TEST_F(IifWriterTest, ACreditDealtATakenNumberIsWrittenUnderAnother) {
  // Each book's draws are dealt CAFE00, CAFE00, CAFE01, ...: the first credit takes CAFE00, and the
  // second is dealt it again before the next.
  ledger_service::set_entry_number_source(
      [draws = std::map<std::string, int, std::less<>>{}](std::string_view prefix) mutable {
        // The count is kept per prefix, so each book starts afresh. Draws 1, 2 and 3 give max(0,
        // -1) = 0, max(0, 0) = 0 and max(0, 1) = 1, that is CAFE00, CAFE00, CAFE01.
        return fmt::format("{}CAFE{:02}", prefix, std::max(0, ++draws[std::string(prefix)] - 2));
      });
  // The number source outlives the test body, so a destructor clears it on every way out,
  // including an exception; later tests in the same process would otherwise draw CAFE numbers.
  struct DealtNumbersEnd {
    ~DealtNumbersEnd() { ledger_service::set_entry_number_source({}); }
  } dealt_numbers_end;
  struct Case {
    std::string_view name;
    std::function<std::string(int)> transaction;  // the n-th credit of the book, for n cents
    std::string_view label;                        // before the number
    std::string_view entry_source;                 // its entries' source type
  };
  const std::vector<Case> cases = {
      {"credit memo",
       [](int n) {
         // The document number is left empty so that one has to be drawn. The argument becomes
         // whole units of money: 10 gives "-10.00".
         return transaction("CREDIT MEMO", "Accounts Receivable", "Acme", fmt::format("-{}.00", n), "",
                            {{"Sales Revenue", fmt::format("{}.00", n)}});
       },
       "Customer credit CM-", "customer_credit"},
      {"vendor credit",
       [](int n) {
         return transaction("BILL", "Accounts Payable", "Landlord", fmt::format("{}.00", n), "",
                            {{"Office Supplies", fmt::format("-{}.00", n)}});
       },
       "Vendor credit VC-", "vendor_credit"},
  };
  for (const auto& c : cases) {
    // The order of the two imports matters: this one takes CAFE00, so that the next is refused it
    // once and must draw again.
    EXPECT_EQ(only_document(run(file_of(c.transaction(10)))).label, fmt::format("{}CAFE00", c.label)) << c.name;
    EXPECT_EQ(only_document(run(file_of(c.transaction(20)))).label, fmt::format("{}CAFE01", c.label)) << c.name;
    // Lists the entries of this source in the order they were posted. An entry left behind by the
    // refused try would appear as a third description.
    EXPECT_EQ(text(fmt::format("SELECT group_concat(description, '|') FROM (SELECT description FROM "
                               "journal_entries WHERE source_type = '{}' ORDER BY id)",
                               c.entry_source)),
              fmt::format("{0}CAFE00|{0}CAFE01", c.label))
        << c.name;
  }
}

TEST_F(IifWriterTest, JournalEntries) {
  auto check = run(file_of(transaction("CHECK", "Checking Account", "Landlord", "-100", "1042",
                                       {{"Rent Expense", "100"}}, "March rent")));
  auto doc = only_document(check);
  EXPECT_EQ(doc.becomes, "journal_entry");
  EXPECT_EQ(doc.label, "Check 1042 — Landlord — March rent");
  // The description is the label with " (from IIF)" added, so a reader of the ledger can tell
  // where the entry came from.
  EXPECT_EQ(text("SELECT description || '|' || source_type FROM journal_entries WHERE id = ?1", doc.id),
            "Check 1042 — Landlord — March rent (from IIF)|iif_import");
  EXPECT_EQ(text("SELECT group_concat(a.account_number || ':' || l.debit_amount || '/' || l.credit_amount || ':' || "
                 "l.line_order, ' ') FROM (SELECT * FROM journal_entry_lines WHERE journal_entry_id = ?1 ORDER BY "
                 "line_order) l JOIN accounts a ON a.id = l.account_id",
                 doc.id),
            "1010:0.0/100.0:1 6200:100.0/0.0:2");
}

TEST_F(IifWriterTest, Refusals) {
  // Takes the number PO-7 beforehand for the "used purchase order number" case.
  exec(fmt::format("INSERT INTO purchase_orders (po_number, vendor_id, order_date, status) VALUES ('PO-7', {}, "
                   "'2024-01-01', 'draft')", landlord));
  struct Case {
    std::string name;
    std::string transaction;
    std::string error;
  };
  // Several cases turn on figures: 0.004 rounds to no cents, so no journal line is left; -100 + 99
  // is off by -1.00; a sales split of 7 with tax of -7 charges tax while the invoice comes to 0.
  // "Zed Corp:Job" is looked up by the part before the colon.
  const std::vector<Case> cases = {
      {"journal below a cent",
       transaction("GENERAL JOURNAL", "Rent Expense", "", "0.004", "", {{"Checking Account", "-0.004"}}),
       "GENERAL JOURNAL #1: It has fewer than two lines with amounts."},
      {"deposit to receivables",
       transaction("DEPOSIT", "Checking Account", "", "100", "D1", {{"Accounts Receivable", "-100"}}),
       "DEPOSIT D1: It posts to Accounts Receivable, which only invoices, bills and their payments may move here. "
       "Enter it as one of those."},
      {"only a tax line",
       transaction("INVOICE", "Accounts Receivable", "Acme", "7", "I1", {{"Sales Tax Payable", "-7"}}),
       "INVOICE I1: It has no lines."},
      {"used purchase order number",
       transaction("PURCHORDER", "Purchase Orders", "Landlord", "10", "PO-7", {{"Office Supplies", "10"}}),
       "PURCHORDER PO-7: Purchase order number PO-7 is already used here."},
      {"unbalanced", transaction("CHECK", "Checking Account", "", "-100", "9", {{"Rent Expense", "99"}}),
       "CHECK 9: Its lines don't balance (off by -1.00)."},
      {"no customer", transaction("INVOICE", "Accounts Receivable", "", "5", "I2", {{"Sales Revenue", "-5"}}),
       "INVOICE I2: It names no customer."},
      {"unknown customer",
       transaction("INVOICE", "Accounts Receivable", "Zed Corp:Job", "5", "I3", {{"Sales Revenue", "-5"}}),
       "INVOICE I3: Customer \"Zed Corp\" isn't here — tick Create customers, or add them first."},
      {"unmatched account",
       transaction("BILL", "Accounts Payable", "Landlord", "-5", "B1", {{"Mystery", "5"}}),
       "BILL B1: Account \"Mystery\" isn't matched to one here — choose it under Accounts."},
      {"sales tax on nothing",
       transaction("INVOICE", "Accounts Receivable", "Acme", "0", "I4",
                   {{"Sales Revenue", "7"}, {"Sales Tax Payable", "-7"}}),
       "INVOICE I4: It charges sales tax on nothing."},
      {"credit memo for nothing",
       transaction("CREDIT MEMO", "Accounts Receivable", "Acme", "5", "C1", {{"Sales Revenue", "-5"}}),
       "CREDIT MEMO C1: A credit memo for nothing."},
  };
  for (const auto& c : cases) {
    // Taken anew for each case and compared after the run, so a refusal that leaves a partial
    // write behind is caught.
    const auto before = stored_rows(*db);
    auto r = run(file_of(c.transaction));
    EXPECT_EQ(r.imported, 0u) << c.name;
    EXPECT_EQ(r.errors, std::vector<std::string>{c.error}) << c.name;
    EXPECT_EQ(stored_rows(*db), before) << c.name;
  }
  // A date that cannot be read, and an invoice number that is already used.
  auto r = run(tabs(std::string(kSalesHeaders) +
                    "TRNS|INVOICE|15/01/2024|Accounts Receivable|Acme|5|I5\nSPL|INVOICE||Sales Revenue|-5\n"));
  // The month comes first in these dates, so 15 cannot be one. The block is written out because
  // transaction() fixes the date.
  EXPECT_EQ(r.errors, std::vector<std::string>{"INVOICE I5: Its date \"15/01/2024\" can't be read."});
  run(file_of(transaction("INVOICE", "Accounts Receivable", "Acme", "5", "I6", {{"Sales Revenue", "-5"}})));
  // Clears the mark of the first import, so that only the invoice number itself can stop the
  // second one.
  exec("UPDATE invoices SET external_ref = NULL");
  r = run(file_of(transaction("INVOICE", "Accounts Receivable", "Acme", "5", "I6", {{"Sales Revenue", "-5"}})));
  EXPECT_EQ(r.errors, std::vector<std::string>{"INVOICE I6: Invoice number I6 is already used here."});
}

TEST_F(IifWriterTest, PurchaseOrdersAreNumberedWhenTheFileGivesNoNumber) {
  // Must be read before the import, which adds a row. It takes the highest number after "PO-" plus
  // one, padded to four digits; an empty table gives PO-0001.
  const auto next = text("SELECT 'PO-' || printf('%04d', COALESCE(MAX(CAST(SUBSTR(po_number, 4) AS INTEGER)), 0) + 1) "
                         "FROM purchase_orders WHERE po_number LIKE 'PO-%'");
  auto r = run(file_of(transaction("PURCHORDER", "Purchase Orders", "Landlord", "30", "",
                                   {{"Office Supplies", "30", "10", "3", "", "", "Paper"}})));
  auto doc = only_document(r);
  EXPECT_EQ(doc.label, fmt::format("Purchase order {}", next.value_or("?")));
  EXPECT_EQ(text("SELECT total || '|' || status FROM purchase_orders WHERE id = ?1", doc.id), "30.0|draft");
}

TEST_F(IifWriterTest, AnItemMissingFromTheCatalogComesInAsText) {
  // Two splits name the same missing item, and the warning is given once per line, not once per
  // item.
  auto r = run(file_of(transaction("BILL", "Accounts Payable", "Landlord", "-30", "B9",
                                   {{"Office Supplies", "10", "", "", "", "", "", "Toner"},
                                    {"Office Supplies", "20", "", "", "", "", "", "Toner"}})));
  auto doc = only_document(r);
  const std::string warning =
      "Item \"Toner\" isn't in the catalog; its lines come in as plain text (tick Create items to add it).";
  EXPECT_EQ(r.warnings, (std::vector<std::string>{warning, warning}));
  // The item's name stands in as the description, the account comes from the split, and no product
  // is linked.
  EXPECT_EQ(text("SELECT group_concat(description || ':' || account_id || ':' || COALESCE(product_id, '-'), ' ') "
                 "FROM bill_line_items WHERE bill_id = ?1",
                 doc.id),
            fmt::format("Toner:{0}:- Toner:{0}:-", account("6400")));
}

}  // namespace
}  // namespace velquorn::test
