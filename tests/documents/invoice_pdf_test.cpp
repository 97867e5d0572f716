// The invoice and the credit memo as a reader sees them: pages, fonts, texts and where the amounts
// stand, read back through the PDF tools; the credit readers; the invoice PDF commands.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sales_documents.h"
#include "services/documents/invoice_pdf.h"
#include "services/sales/credit_service.h"
#include "support/pdf_reading.h"
#include "support/downloaded.h"

namespace velquorn::test {
namespace {

// Stores invoices and credits in a test database, builds their PDFs and reads these back as text,
// word positions, fonts and page facts. Many tests run a table of cases in which a fragment of SQL
// assignments changes the stored record and the printed text must gain or lose certain words. The
// PDF builders are called directly except in the last test, which goes through the commands. One
// test leaves PDFs aside and checks how the credit loaders read stored values.
bool shows(const std::string& text, std::string_view what) {
  return text.find(what) != std::string::npos;
}

class InvoicePdfTest : public SalesDocumentsTest {
 protected:
  // Uses EXPECT because ASSERT works only in functions that return void. A failed build is
  // recorded with its reason and answers an empty string, so the caller goes on without reading a
  // missing value.
  std::string invoice_pdf(std::int64_t id) {
    auto bytes = pdf_service::build_invoice_pdf(*db, id);
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().to_string());
    return bytes ? *bytes : std::string();
  }
  std::string credit_pdf(std::int64_t id) {
    auto bytes = pdf_service::build_credit_memo_pdf(*db, id);
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().to_string());
    return bytes ? *bytes : std::string();
  }
};

TEST_F(InvoicePdfTest, AnInvoiceReadsBackWithItsLinesTotalsAndFonts) {
  // The amounts fit together: three lines of 25.00 make 75.00, less 7.50 discount plus 5.40 tax is
  // 72.90, and less the 20.00 paid leaves 52.90. Changing one of them means changing the texts
  // expected below.
  const auto id = invoice("INV-1001", acme(), 3,
                          "customer_po_number = 'PO-77', notes = 'Thank you', terms = 'Net 30', "
                          "discount_amount = 7.5, discount_percent = 10, tax_amount = 5.4, "
                          "total = 72.9, amount_paid = 20, balance_due = 52.9");
  const std::string pdf = invoice_pdf(id);
  const auto facts = pdf_facts(pdf);
  EXPECT_EQ(facts.pages, 1);
  // 210 by 297 mm at 72 points to the inch gives 595.28 by 841.89 points.
  EXPECT_NEAR(facts.width_pt, 595.3, 0.5);   // A4
  EXPECT_NEAR(facts.height_pt, 841.9, 0.5);
  EXPECT_EQ(facts.title, "Invoice INV-1001");
  const std::string fonts = pdf_fonts(pdf);
  EXPECT_TRUE(shows(fonts, "Helvetica-Bold")) << fonts;
  EXPECT_TRUE(shows(fonts, "WinAnsi")) << fonts;
  // Searches the font listing for a "yes" cell. Helvetica is one of the standard PDF fonts, which
  // a reader supplies itself.
  EXPECT_FALSE(shows(fonts, " yes ")) << "no font is embedded:\n" << fonts;
  EXPECT_TRUE(pdf_structure_ok(pdf));

  const std::string text = pdf_text(pdf);
  for (const char* expected :
       {"Smith & Sons", "INVOICE", "INV-1001", "Invoice Date:", "Jun 1, 2024", "Due Date:",
        "Jul 1, 2024", "Your PO:", "PO-77", "Status:", "Draft", "Bill To:", "Acme Supply",
        "Attn: Ann Buyer", "Peoria, IL 61602", "Widget number 1", "Widget number 3", "Subtotal:",
        "$75.00", "Discount (10%):", "-$7.50", "Tax:", "$5.40", "Total:", "$72.90",
        "Amount Paid:", "-$20.00", "Balance Due:", "$52.90", "Notes:", "Thank you",
        "Terms & Conditions:", "Net 30"})
    EXPECT_TRUE(shows(text, expected)) << expected << "\n" << text;
  EXPECT_FALSE(shows(text, "2024-06-01")) << "dates print as the company's documents show them";
  EXPECT_FALSE(shows(text, "Ship To:")) << "a customer without a shipping address has no ship-to";
  EXPECT_FALSE(shows(text, "Pay online:"));

  // Money stands right-aligned on the 190 mm edge: every line amount and every total.
  const auto words = pdf_words(pdf);
  // "$25.00" occurs once per line, and every occurrence is checked. The ASSERT on found is needed
  // because the loop over an empty list would pass without testing an alignment.
  for (const char* amount : {"$25.00", "$75.00", "$72.90", "$52.90", "-$20.00"}) {
    const auto found = words_named(words, amount);
    ASSERT_FALSE(found.empty()) << amount;
    // The widths are the fixed estimate, not the font's metrics: a bold 12 pt total may overhang a little.
    for (const auto& w : found) EXPECT_NEAR(w.x_max_mm, 190.0, 1.5) << amount;
  }
  // These figures belong to a column of their own, whose right edge is at 158 mm.
  for (const auto& w : words_named(words, "$12.50")) EXPECT_NEAR(w.x_max_mm, 158.0, 1.0);
}

TEST_F(InvoicePdfTest, TotalRowsFollowTheInvoiceAmounts) {
  const std::int64_t plain = acme();
  // Being exempt changes the label only while the tax is zero: with a tax of 2 this customer's
  // invoice prints the plain "Tax:" row.
  const std::int64_t exempt = customer("company_name, tax_exempt", "'Church of Oak', 1");
  // The discount amount decides whether the row appears, not the percentage: 5 at 0% prints, 0 at
  // 10% does not. A percentage of 12.5 prints as 12. Freight prints when it is negative, but 0.004
  // is less than half a cent and counts as none. The euro literal is split in two because the
  // digits of "25.00" would otherwise be read as part of the last hex escape.
  const struct {
    const char* set;
    bool exempt_customer;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  } cases[] = {
      {"discount_amount = 5, discount_percent = 0", false, {"Discount (0%):", "-$5.00"}, {}},
      {"discount_amount = 1, discount_percent = 12.5", false, {"Discount (12%):"}, {"Discount (13%)"}},
      {"discount_amount = 0, discount_percent = 10", false, {}, {"Discount"}},
      {"freight_amount = -3", false, {"Freight:", "-$3.00"}, {}},
      {"freight_amount = 0.004", false, {}, {"Freight:"}},
      {"tax_amount = 0", true, {"Tax (exempt):"}, {}},
      {"tax_amount = 2", true, {"Tax:"}, {"Tax (exempt):"}},
      {"amount_paid = 25, balance_due = 0, status = 'paid'", false, {"Amount Paid:", "Paid"}, {"Balance Due:"}},
      {"currency_code = 'EUR'", false, {"\xE2\x82\xAC" "25.00"}, {"$25.00"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets an invoice with a number of its own, so no case sees the amounts of another.
    const auto id = invoice(fmt::format("T-{}", ++n), c.exempt_customer ? exempt : plain, 1, c.set);
    const std::string text = pdf_text(invoice_pdf(id));
    for (const char* p : c.present) EXPECT_TRUE(shows(text, p)) << c.set << ": " << p << "\n" << text;
    for (const char* a : c.absent) EXPECT_FALSE(shows(text, a)) << c.set << ": " << a;
  }
}

TEST_F(InvoicePdfTest, ThePayOnlineLineNeedsAnActiveLinkAndSomethingOwed) {
  const std::int64_t cust = acme();
  // A link without an expiry stays valid, and the years 2999 and 2000 keep the other two cases
  // clear of the current date. The last row has an active link but owes 0.004, less than half a
  // cent, which counts as nothing owed.
  const struct {
    const char* set;
    const char* link_status;
    const char* expires;
    bool shown;
  } cases[] = {
      {"", "active", "NULL", true},
      {"", "active", "'2999-01-01 00:00:00'", true},
      {"", "active", "'2000-01-01 00:00:00'", false},  // expired
      {"", "paid", "NULL", false},
      {"balance_due = 0.004", "active", "NULL", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto id = invoice(fmt::format("L-{}", ++n), cust, 1, c.set);
    // The status is quoted in the statement but the expiry is not, so that NULL arrives as a real
    // NULL; the dates in the table therefore bring their own quotes.
    exec(fmt::format("INSERT INTO invoice_payment_links (invoice_id, link_url, amount, status, "
                     "expires_at) VALUES ({}, 'https://pay.example.com/abc', 25, '{}', {})",
                     id, c.link_status, c.expires));
    const std::string text = pdf_text(invoice_pdf(id));
    // The label and the address are checked separately, as they must appear and vanish together.
    EXPECT_EQ(shows(text, "Pay online:"), c.shown) << n;
    EXPECT_EQ(shows(text, "https://pay.example.com/abc"), c.shown) << n;
  }
}

TEST_F(InvoicePdfTest, LabelsAddressesAndFootersComeFromTheirSources) {
  exec("INSERT INTO document_labels (document_type, labels) VALUES ('invoice', "
       "'{\"title\":\"tax bill\",\"ship_to\":\"Deliver To\",\"intro\":\"We appreciate it.\","
       "\"footer\":\"Label footer\"}')");
  // This customer has no state, so the city line reads "Peoria 61602" without the comma seen in
  // "Peoria, IL 61602".
  const std::int64_t shipped = customer(
      "company_name, shipping_address_line1, shipping_city, shipping_postal_code, "
      "shipping_same_as_billing",
      "'Dock Co', '9 Pier Rd', 'Peoria', '61602', 0");
  // A footer of blanks counts as none, which lets the footer from the labels through.
  const auto a = invoice("A-1", shipped, 1, "footer = '   '");
  std::string pdf = invoice_pdf(a);
  // The title in the file's properties has its words capitalised, while the page prints the label
  // "tax bill" just as it was stored.
  EXPECT_EQ(pdf_facts(pdf).title, "Tax Bill A-1");
  std::string text = pdf_text(pdf);
  for (const char* expected : {"tax bill", "Deliver To:", "9 Pier Rd", "Peoria 61602",
                               "We appreciate it.", "Label footer"})
    EXPECT_TRUE(shows(text, expected)) << expected << "\n" << text;

  // The invoice's own address texts replace the customer's; its own footer the label's.
  const auto b = invoice("B-1", shipped, 1,
                         "ship_to = 'Site office\r\n\r\n  12 Quarry Lane  ', bill_to = 'Head office\n"
                         "PO Box 4', footer = 'Own footer'");
  // The stored ship-to text mixes Windows line ends, an empty line and padding, while the bill-to
  // text uses a plain newline. Each written line must still be found on the page.
  text = pdf_text(invoice_pdf(b));
  for (const char* expected : {"Site office", "12 Quarry Lane", "Head office", "PO Box 4", "Own footer"})
    EXPECT_TRUE(shows(text, expected)) << expected << "\n" << text;
  // The invoice's own text replaces the customer's address as a whole; nothing of the two is
  // merged.
  EXPECT_FALSE(shows(text, "9 Pier Rd"));
  EXPECT_FALSE(shows(text, "Label footer"));

  // A shipping address marked the same as billing is not repeated.
  const std::int64_t same = customer(
      "company_name, shipping_address_line1, shipping_same_as_billing", "'Same Co', '1 A St', 1");
  // Looks for "Deliver To:" and not "Ship To:", because the labels stored at the start of this
  // test are still in force.
  EXPECT_FALSE(shows(pdf_text(invoice_pdf(invoice("C-1", same, 1))), "Deliver To:"));
}

TEST_F(InvoicePdfTest, ALongInvoiceRepeatsTheTableHeaderAndNumbersItsPages) {
  const auto id = invoice("INV-LONG", acme(), 80);
  const std::string pdf = invoice_pdf(id);
  const auto facts = pdf_facts(pdf);
  // Has to be an ASSERT: the checks further down look at page 2 and mean nothing on a single page.
  ASSERT_GE(facts.pages, 2);
  EXPECT_TRUE(pdf_structure_ok(pdf));
  const auto words = pdf_words(pdf);
  // Pages are counted from 1. The header is required only where table lines stand, since the last
  // page may hold nothing but totals.
  for (int page = 1; page <= facts.pages; ++page) {
    // Every page that carries lines of the table carries its header too.
    if (!words_named(words, "Widget", page).empty()) {
      EXPECT_FALSE(words_named(words, "Description", page).empty()) << page;
    }
    // The total number of pages stands on page 1 as well, so every footer depends on the finished
    // layout and not just on its own page.
    EXPECT_TRUE(shows(pdf_text(pdf, page), fmt::format("Page {} of {}", page, facts.pages))) << page;
  }
  // Requires the header on page 2 without a condition, so the loop above cannot pass merely
  // because no continued page was found.
  EXPECT_FALSE(words_named(words, "Description", 2).empty());
  const std::string all = pdf_text(pdf);
  EXPECT_TRUE(shows(all, "Widget number 80"));
  // 80 lines at 25.00 make 2,000.00, which also checks the thousands separator.
  EXPECT_TRUE(shows(all, "$2,000.00"));
}

TEST_F(InvoicePdfTest, MissingRecordsFailTheDocument) {
  // No invoice or credit with id 999 is stored here, and the builders must answer an error instead
  // of an empty document.
  const auto built = pdf_service::build_invoice_pdf(*db, 999);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().kind, ErrorKind::NotFound);
  const auto memo = pdf_service::build_credit_memo_pdf(*db, 999);
  ASSERT_FALSE(memo);
  EXPECT_EQ(memo.error().to_string(), "Not found: credit 999 not found");
}

TEST_F(InvoicePdfTest, CreditMemosShowTheirLinesTotalsAndStatus) {
  const std::int64_t cust = acme();
  // The figures add up: 2 times 25 plus 50 is the subtotal of 100, the tax of 8 makes 108, and the
  // 50 applied leaves 58 remaining.
  const auto with_lines = credit("CM-1", cust, 108, "tax_amount = 8, applied_amount = 50, notes = 'Damaged in transit'");
  credit_line(with_lines, 1, "Returned widget", 2, 25, true);
  credit_line(with_lines, 2, "Service refund", 1, 50, false);
  std::string pdf = credit_pdf(with_lines);
  EXPECT_EQ(pdf_facts(pdf).title, "Credit Memo CM-1");
  EXPECT_TRUE(pdf_structure_ok(pdf));
  std::string text = pdf_text(pdf);
  for (const char* expected : {"CREDIT MEMO", "CM-1", "Date:", "Jun 10, 2024", "Status:", "Open",
                               "Credit To:", "Acme Supply", "Returned widget", "Returned to stock",
                               "Service refund", "Subtotal:", "$100.00", "Tax:", "$8.00",
                               "Total Credit:", "$108.00", "Applied:", "-$50.00", "Remaining:",
                               "$58.00", "Notes:", "Damaged in transit"})
    EXPECT_TRUE(shows(text, expected)) << expected << "\n" << text;
  // No refund was stored, and a zero amount prints no row.
  EXPECT_FALSE(shows(text, "Refunded:"));
  // Only the restocked line carries the attribute line.
  const auto words = pdf_words(pdf);
  EXPECT_EQ(words_named(words, "stock").size(), 1u);

  // These credits of 40 have no lines, so a single row carries the amount, named "Credit" or by
  // the notes, which then get no heading of their own. Applying 55 leaves a remainder of $0.00,
  // not a negative one, and 10 applied plus 30 refunded also uses up the 40. Only the lower-case
  // status 'void' or a voided_at date makes a memo void; 'Void' still prints as "Open".
  const struct {
    const char* set;
    const char* status;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  } cases[] = {
      {"", "Open", {"Credit", "$40.00"}, {"Subtotal:", "Tax:", "Notes:"}},
      {"notes = 'Goodwill'", "Open", {"Goodwill"}, {"Notes:"}},
      {"applied_amount = 55", "Used", {"Remaining:", "$0.00"}, {}},
      {"applied_amount = 10, refunded_amount = 30", "Used", {"Refunded:", "-$30.00"}, {}},
      {"status = 'void'", "Void", {}, {}},
      {"status = 'Void'", "Open", {}, {}},
      {"voided_at = '2024-06-12'", "Void", {}, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto id = credit(fmt::format("CM-X{}", ++n), cust, 40, c.set);
    text = pdf_text(credit_pdf(id));
    EXPECT_TRUE(shows(text, c.status)) << c.set << "\n" << text;
    for (const char* p : c.present) EXPECT_TRUE(shows(text, p)) << c.set << ": " << p;
    for (const char* a : c.absent) EXPECT_FALSE(shows(text, a)) << c.set << ": " << a;
  }
}

TEST_F(InvoicePdfTest, CreditReadersTakeStoredValuesAsTheySay) {
  // Without a company name the customer is shown by first and last name, which is where "Bo Diaz"
  // comes from below.
  const std::int64_t cust = customer("first_name, last_name", "'Bo', 'Diaz'");
  const auto first = credit("CR-A", cust, 10, "is_write_off = 2");
  // The later credit date, July against the June date a credit gets by default, puts this one
  // first in the list.
  const auto second = credit("CR-B", cust, 20, "credit_date = '2024-07-01', is_write_off = 1");
  exec(fmt::format("INSERT INTO customer_credit_lines (credit_id, description, quantity, unit_price, "
                   "amount, restock) VALUES ({}, 'Three', 3, 1, 3, 2)", first));
  const auto list = credit_service::load_customer_credits(*db, cust);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].id, second);  // newest first
  EXPECT_TRUE((*list)[0].is_write_off);
  EXPECT_FALSE((*list)[1].is_write_off);  // only 1 means a write-off
  EXPECT_EQ((*list)[1].customer_name, "Bo Diaz");
  // This credit does have a line in the database. The list leaves the lines out, and
  // load_customer_credit_lines fetches them for one credit.
  EXPECT_TRUE((*list)[1].lines.empty());
  const auto one = credit_service::load_customer_credit_lines(*db, first);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->lines.size(), 1u);
  EXPECT_TRUE(one->lines[0].restock);  // anything but 0 went back to stock
  EXPECT_DOUBLE_EQ(one->lines[0].quantity, 3.0);
  // No customer id means the credits of all customers.
  EXPECT_EQ(credit_service::load_customer_credits(*db, std::nullopt)->size(), 2u);
  // An id without credits gives an empty list, not an error.
  EXPECT_TRUE(credit_service::load_customer_credits(*db, cust + 1)->empty());

  // A value of the wrong kind fails the whole list rather than reading as something else.
  exec(fmt::format("UPDATE customer_credits SET amount = 'lots' WHERE id = {}", first));
  // Only the first credit is damaged, but the call answers no partial list with the second one in
  // it.
  const auto broken = credit_service::load_customer_credits(*db, cust);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, ErrorKind::Database);
}

TEST_F(InvoicePdfTest, ThePdfCommandsGenerateAndSave) {
  const auto id = invoice("INV-9", acme(), 2);
  // The document travels as base64 text, as every file a command answers.
  const std::string bytes = downloaded(ok("generate_invoice_pdf", {{"invoiceId", id}}));
  // These characters open every PDF file, so finding them shows that the base64 text was decoded
  // to the document itself.
  EXPECT_TRUE(bytes.starts_with("%PDF-"));

  // The old file is made far longer than the new PDF: a write that did not cut the file first
  // would leave a tail of x behind it.
  const auto path = dir / "old.pdf";
  { std::ofstream(path) << std::string(500000, 'x'); }
  EXPECT_EQ(ok("save_invoice_pdf", {{"invoiceId", id}, {"filePath", path.string()}}), nullptr);
  std::stringstream saved;
  saved << std::ifstream(path, std::ios::binary).rdbuf();
  EXPECT_TRUE(saved.str().starts_with("%PDF-"));
  // Compares only the sizes of the two separately built documents, not their bytes.
  EXPECT_EQ(saved.str().size(), bytes.size()) << "the old contents are replaced, not kept";
  EXPECT_TRUE(pdf_structure_ok(saved.str()));

  // The folder "no" does not exist and is not created; the refusal names the step that failed and
  // then the reason.
  EXPECT_EQ(refused("save_invoice_pdf", {{"invoiceId", id}, {"filePath", (dir / "no" / "x.pdf").string()}}),
            "Failed to save PDF: The file or folder does not exist");
  const std::string missing = refused("save_invoice_pdf", {{"invoiceId", 999}, {"filePath", (dir / "y.pdf").string()}});
  EXPECT_TRUE(missing.starts_with("Not found: ")) << missing;
  // A missing invoice must fail before the target is opened, so no empty file is left at the
  // chosen path.
  EXPECT_FALSE(std::filesystem::exists(dir / "y.pdf"));
  EXPECT_TRUE(refused("generate_invoice_pdf", {{"invoiceId", 999}}).starts_with("Not found: "));
}

}  // namespace
}  // namespace velquorn::test
