// The giving documents as a reader sees them (pdftotext, pdfinfo) and as the loopback mail server
// receives them: one statement, a receipt, the batch of a period, and the mails with their log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "documents/smtp_peer.h"
#include "giving_fixture.h"
#include "services/giving/giving_pdf.h"
#include "support/pdf_reading.h"

namespace velquorn::test {
namespace {

// Builds giving documents and reads them back as text. The two PDF helpers load a record and
// render it directly, which suits tests of what is printed; the tests of saving, previewing and
// mailing go through the named commands instead and read the file or mail that results.
class GivingDocumentsTest : public GivingTest {
 protected:
  // Loading and rendering are separate steps, each reported with its own error text. A failure
  // yields an empty string instead of stopping the test, so the caller's own checks on the PDF
  // still run. The default period is the whole of 2024.
  std::string statement_pdf(std::int64_t customer_id, std::string_view start = "2024-01-01",
                            std::string_view end = "2024-12-31") {
    auto s = giving::load_giving_statement(*db, customer_id, start, end);
    EXPECT_TRUE(s) << (s ? "" : s.error().to_string());
    if (!s) return {};
    auto pdf = pdf_service::build_giving_pdf(*db, *s, false);
    EXPECT_TRUE(pdf) << (pdf ? "" : pdf.error().to_string());
    return pdf ? *pdf : std::string();
  }
  // The last argument of build_giving_pdf is what selects the receipt form over the statement
  // form. The id must be that of a sales receipt, as the source type is fixed here.
  std::string receipt_pdf(std::int64_t receipt_id) {
    auto r = giving::load_gift_receipt(*db, "sales_receipt", receipt_id);
    EXPECT_TRUE(r);
    if (!r) return {};
    auto pdf = pdf_service::build_giving_pdf(*db, *r, true);
    return pdf ? *pdf : std::string();
  }
  // Binary mode keeps the PDF's bytes as they are on platforms that translate line ends. A file
  // that cannot be opened reads as an empty string.
  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static bool has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
  }
};

TEST_F(GivingDocumentsTest, AStatementPrintsTheDonorTheGiftsAndTheWording) {
  const auto ada = customer(
      "company_name, email, billing_address_line1, billing_city, billing_state, billing_postal_code",
      "'Ada Lovelace Trust', 'ada@example.org', '5 Elm St', 'Springfield', 'IL', '62704'");
  gift(ada, "2024-02-01", 100, "reference_number = 'CHK 101', memo = 'Spring appeal'");
  // The reference is empty, not absent, and no memo is given, so this one gift covers both the
  // blank Ref column and the account name, Sales Revenue, standing in as the description.
  gift(ada, "2024-03-01", 25.5, "reference_number = ''");
  const auto inv = invoice("INV-1007", ada, 1);
  // A payment on an invoice counts as a gift alongside the sales receipts: 100 + 25.50 + 12.25
  // makes the expected total of $137.75 over 3 gifts.
  paid(inv, "2024-04-01", 12.25);
  const std::string pdf = statement_pdf(ada);
  ASSERT_TRUE(pdf_structure_ok(pdf));
  const auto facts = pdf_facts(pdf);
  EXPECT_EQ(facts.pages, 1);
  // Calling rfind with position 0 can match only at the very start, so a result of 0 means the
  // title begins with this text. The title capitalises each word, while the page prints the same
  // heading in capitals.
  EXPECT_EQ(facts.title.rfind("Statement Of Giving ", 0), 0u) << facts.title;
  EXPECT_TRUE(facts.title.ends_with(" Ada Lovelace Trust")) << facts.title;
  const std::string text = pdf_text(pdf);
  for (const char* expected :
       {"Smith & Sons", "STATEMENT OF GIVING", "Jan 1, 2024 to Dec 31, 2024", "Donor:",
        "Ada Lovelace Trust", "5 Elm St", "Springfield, IL 62704",
        "Thank you for your support. This is a record of the contributions", "Date", "Ref",
        "Description", "Amount", "CHK 101", "Spring appeal", "$100.00", "Sales Revenue", "$25.50",
        "INV-1007", "Payment on invoice INV-1007", "$12.25", "3 gifts", "Total:", "$137.75",
        "No goods or services were provided in exchange for these contributions.",
        "With gratitude,"})
    EXPECT_TRUE(has(text, expected)) << expected << "\n" << text;
  // The empty reference leaves its column blank rather than falling back to the number.
  EXPECT_FALSE(has(text, "SR-2")) << text;
  EXPECT_TRUE(has(text, "INV-1007")) << "no reference prints the document number";
  EXPECT_FALSE(has(text, "Page 1")) << "one page carries no page number";
}

TEST_F(GivingDocumentsTest, CountsHeadingsAndCurrencyFollowTheStatement) {
  struct Case {
    int gifts;
    std::string currency;
    std::vector<std::string> present;
  };
  // Every gift is 10, so the total is ten times the count. The euro changes the printed symbol,
  // while the yen case expects the dollar sign and two decimals.
  const std::vector<Case> cases{
      {0, "USD", {"0 gifts", "$0.00"}},
      {1, "EUR", {"1 gift", "\u20ac10.00"}},
      {2, "JPY", {"2 gifts", "$20.00"}},
  };
  for (const auto& k : cases) {
    // The currency belongs to the company and not to the gift, so it must be set before the
    // statement is built.
    exec("UPDATE company_settings SET currency_code = '" + k.currency + "'");
    // A new donor for each case keeps the gifts of earlier cases out of the count.
    const auto id = donor(fmt::format("Count {}", k.gifts));
    for (int i = 0; i < k.gifts; ++i) gift(id, "2024-06-01", 10);
    const std::string text = pdf_text(statement_pdf(id));
    for (const auto& p : k.present) EXPECT_TRUE(has(text, p)) << k.gifts << ": " << p << "\n" << text;
    // The text "1 gift" is also found inside "1 gifts", so only this second check proves that the
    // singular was printed.
    if (k.gifts == 1) { EXPECT_FALSE(has(text, "1 gifts")); }
  }
}

TEST_F(GivingDocumentsTest, AReceiptCarriesItsHeadingAndTheGiftsDate) {
  const auto ada = donor("Ada");
  // The third decimal shows the rounding: 25.126 must print as $25.13.
  const auto r = gift(ada, "2024-03-05", 25.126);
  // Same donor and same day, so a receipt that gathered gifts by donor or date instead of by its
  // source id would show $40.00 as well.
  gift(ada, "2024-03-05", 40);
  const std::string pdf = receipt_pdf(r);
  const auto facts = pdf_facts(pdf);
  EXPECT_EQ(facts.title.rfind("Receipt Of Giving ", 0), 0u) << facts.title;
  const std::string text = pdf_text(pdf);
  for (const char* expected : {"RECEIPT OF GIVING", "Mar 5, 2024", "1 gift", "$25.13"})
    EXPECT_TRUE(has(text, expected)) << expected << "\n" << text;
  EXPECT_FALSE(has(text, "$40.00")) << "only the one gift";
  EXPECT_FALSE(has(text, ", 2024 to ")) << "a receipt's subtitle is its date alone";

  // A receipt whose gift went between the two reads has no gift and no subtitle.
  auto empty = giving::load_gift_receipt(*db, "sales_receipt", r);
  ASSERT_TRUE(empty);
  // Emptying the loaded record by hand reproduces that state without having to time a deletion
  // between the reads.
  empty->gifts.clear();
  auto bare = pdf_service::build_giving_pdf(*db, *empty, true);
  ASSERT_TRUE(bare);
  const std::string bare_text = pdf_text(*bare);
  EXPECT_TRUE(has(bare_text, "RECEIPT OF GIVING"));
  EXPECT_FALSE(has(bare_text, "2024-03-05")) << bare_text;
}

TEST_F(GivingDocumentsTest, RewordedAndEmptySentencesPrintAsTheyAreOrNotAtAll) {
  const auto ada = donor("Ada");
  gift(ada, "2024-02-01", 10, "memo = ''");
  // An empty label is a choice to print nothing, not a request for the default wording, which is
  // why the default sentences are looked for below and must be absent.
  ok("update_giving_labels",
     {{"labels",
       {{"statement_title", "Year-End Letter"}, {"donor", "Member"}, {"intro", ""},
        {"acknowledgment", ""}, {"closing", ""}}}});
  const std::string pdf = statement_pdf(ada);
  // The title's capitals are worked out word by word, and a hyphen does not begin a new word:
  // "Year-End" becomes "Year-end" here, though the page keeps the label as typed.
  EXPECT_EQ(pdf_facts(pdf).title.rfind("Year-end Letter ", 0), 0u) << pdf_facts(pdf).title;
  const std::string text = pdf_text(pdf);
  EXPECT_TRUE(has(text, "Year-End Letter")) << "the heading prints as worded";
  EXPECT_TRUE(has(text, "Member:"));
  EXPECT_TRUE(has(text, "Sales Revenue")) << "an empty memo gives way to the account";
  for (const char* absent : {"Thank you", "No goods", "With gratitude", "Donor:"})
    EXPECT_FALSE(has(text, absent)) << absent;
  // The company's name prints once, in the header: the closing's signature went with it.
  std::size_t names = 0;
  // Each search resumes one character past the last match, so the loop ends once no further match
  // is found.
  for (auto at = text.find("Smith & Sons"); at != std::string::npos; at = text.find("Smith & Sons", at + 1))
    ++names;
  EXPECT_EQ(names, 1u) << text;
}

TEST_F(GivingDocumentsTest, ALongStatementRepeatsTheTableHeaderAndNumbersItsPages) {
  const auto ada = donor("Ada");
  // The remainders keep every date real and inside 2024: the day never passes 28, so February is
  // fine. The first gift falls on 2024-01-01 and the last, with i at 44, on 2024-09-17.
  for (int i = 0; i < 45; ++i) gift(ada, fmt::format("2024-{:02}-{:02}", 1 + i % 12, 1 + i % 28), 10,
                                    "memo = 'A description long enough that a column of seventy-five millimetres cannot hold it whole'");
  const std::string pdf = statement_pdf(ada);
  const auto facts = pdf_facts(pdf);
  // The count is asserted, not just expected, because the loop below asks for each of the two
  // pages by number.
  ASSERT_EQ(facts.pages, 2);
  for (int page = 1; page <= 2; ++page) {
    const std::string text = pdf_text(pdf, page);
    EXPECT_TRUE(has(text, fmt::format("Statement Of Giving \u2014 Ada \u2014 Page {} of 2", page))) << text;
    EXPECT_TRUE(has(text, "Description")) << page;
  }
  // These words end the memo, so finding them would mean that a second line of the description had
  // been printed.
  EXPECT_FALSE(has(pdf_text(pdf), "hold it whole")) << "only the first wrapped line prints";
  // The count of gifts belongs to the whole statement and comes after the last row, so it is
  // looked for on the second page.
  EXPECT_TRUE(has(pdf_text(pdf, 2), "45 gifts"));
}

TEST_F(GivingDocumentsTest, TheBatchStartsEachDonorOnANewPageWithoutNumbers) {
  const auto first = donor("First");
  const auto second = donor("Second");
  const auto third = donor("Third");
  gift(first, "2024-01-10", 1000);
  for (int i = 0; i < 45; ++i) gift(second, "2024-02-10", 10);  // 450, over two pages
  gift(third, "2024-03-10", 5);
  TempDir dir;
  auto args = period();
  args["filePath"] = (dir.path() / "batch.pdf").string();
  // The reply counts statements, not pages: three donors give 3, although the file has 1 + 2 + 1 =
  // 4 pages.
  EXPECT_EQ(ok("save_giving_batch_pdf", args), 3);
  const std::string pdf = read_file(dir.path() / "batch.pdf");
  ASSERT_TRUE(pdf_structure_ok(pdf));
  const auto facts = pdf_facts(pdf);
  EXPECT_EQ(facts.pages, 4);
  // A batch has no single donor to name, so its title carries the period instead.
  EXPECT_EQ(facts.title, "Statements of giving Jan 1, 2024 to Dec 31, 2024");
  // The second donor's statement goes on over a page that repeats only the table's header.
  const std::vector<std::string> owner{"First", "Second", "45 gifts", "Third"};
  for (int page = 1; page <= 4; ++page) {
    const std::string text = pdf_text(pdf, page);
    EXPECT_TRUE(has(text, owner[page - 1])) << page << "\n" << text;
    // The second donor's statement runs over two pages, which would be numbered if it were printed
    // alone; within a batch no page is.
    EXPECT_FALSE(has(text, "Page ")) << page;
  }
  EXPECT_TRUE(has(pdf_text(pdf, 1), "STATEMENT OF GIVING"));
  EXPECT_TRUE(has(pdf_text(pdf, 4), "STATEMENT OF GIVING"));
}

TEST_F(GivingDocumentsTest, BatchAndSaveRefusalsWriteNoFile) {
  TempDir dir;
  const auto target = dir.path() / "none.pdf";
  auto args = period();
  args["filePath"] = target.string();
  // No donor exists yet, so the period is valid but empty. The batch is refused instead of writing
  // a PDF without pages.
  EXPECT_EQ(refused("save_giving_batch_pdf", args),
            "Validation error: Nobody gave between 2024-01-01 and 2024-12-31.");
  args = period("2024-12-31", "2024-01-01");
  args["filePath"] = target.string();
  EXPECT_EQ(refused("save_giving_batch_pdf", args),
            "Validation error: Choose a period with a start and an end, start first");
  args = period();
  args["customerId"] = 999;
  args["filePath"] = target.string();
  EXPECT_EQ(refused("save_giving_statement_pdf", args), "Not found: Customer 999 not found");
  // All three refusals were given this same path, so one check at the end covers them together.
  EXPECT_FALSE(std::filesystem::exists(target));

  const auto ada = donor("Ada");
  gift(ada, "2024-05-05", 5);
  args["customerId"] = ada;
  // The parent folder does not exist and the save does not create it. Only the start of the
  // message is compared, because the reason after it comes from the system.
  args["filePath"] = (dir.path() / "missing" / "ada.pdf").string();
  EXPECT_EQ(refused("save_giving_statement_pdf", args).rfind("Failed to save PDF: ", 0), 0u);
  args["filePath"] = (dir.path() / "ada.pdf").string();
  // A single statement replies with null, unlike the batch, which replies with a count.
  EXPECT_EQ(ok("save_giving_statement_pdf", args), nullptr);
  EXPECT_EQ(pdf_facts(read_file(dir.path() / "ada.pdf")).pages, 1);
}

TEST_F(GivingDocumentsTest, PreviewsOpenUnderNamesOfTheirOwn) {
  const auto ada = donor("Ada");
  const auto r = gift(ada, "2024-03-05", 25);
  auto args = period();
  args["customerId"] = ada;
  EXPECT_EQ(ok("preview_giving_statement_pdf", args), nullptr);
  EXPECT_EQ(ok("preview_giving_batch_pdf", period()), 1);
  EXPECT_EQ(ok("preview_gift_receipt_pdf", {{"sourceType", "sales_receipt"}, {"sourceId", r}}), nullptr);
  const auto opened = platform->opened();
  ASSERT_EQ(opened.size(), 3u);
  // In the order of the calls above. The donor's id, the period, or the receipt's source type and
  // id go into the name, so previews of different documents do not overwrite one another.
  const std::vector<std::string> names{fmt::format("velquorn-giving-{}-2024-01-01.pdf", ada),
                                       "velquorn-giving-statements-2024-01-01-2024-12-31.pdf",
                                       fmt::format("velquorn-receipt-of-giving-sales_receipt-{}.pdf", r)};
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Only the file name is compared, as the folder it is written to is not part of what is being
    // tested.
    EXPECT_EQ(std::filesystem::path(opened[i]).filename(), names[i]);
    EXPECT_EQ(pdf_facts(read_file(opened[i])).pages, 1) << opened[i];
  }
  EXPECT_EQ(refused("preview_giving_batch_pdf", period("2030-01-01", "2030-12-31")),
            "Validation error: Nobody gave between 2030-01-01 and 2030-12-31.");
  EXPECT_EQ(platform->opened().size(), 3u) << "a failed build opens nothing";
}

TEST_F(GivingDocumentsTest, AStatementMailCarriesThePdfAndItsLogRow) {
  SmtpPeer peer("plain");
  configure_email(peer.port());
  const auto ada = donor("Ada & Co");
  // The total is rounded after adding: 10.005 + 0.004 = 10.009, which the mail shows as $10.01.
  // The second gift would round to nothing by itself.
  gift(ada, "2024-01-05", 10.005);
  gift(ada, "2024-01-06", 0.004);
  auto args = period("2024-01-01", "2024-01-31");
  args["customerId"] = ada;
  const auto reply = ok("email_giving_statement", args);
  EXPECT_EQ(reply["success"], true);
  // The address comes from the donor helper, which here reduces "Ada & Co" to adaco.
  EXPECT_EQ(reply["message"], "Emailed to adaco@example.org");
  ASSERT_TRUE(reply["log_id"].is_number());
  const auto received = peer.received();
  ASSERT_EQ(received.size(), 1u);
  const auto& mail = received[0];
  EXPECT_EQ(mail["headers"]["Subject"], "Your giving statement from Smith & Sons");
  EXPECT_EQ(mail["attachment"]["filename"], "statement-of-giving-2024-01-01-to-2024-01-31.pdf");
  EXPECT_EQ(mail["attachment"]["content_type"], "application/pdf");
  EXPECT_EQ(mail["attachment"]["starts"], "%PDF-");
  const std::string html = mail["html"];
  // The name is escaped in the HTML body, while the subject above is plain text and keeps its bare
  // ampersand.
  EXPECT_TRUE(has(html, "<p>Dear Ada &amp; Co,</p>")) << html;
  EXPECT_TRUE(has(html, "between Jan 1, 2024 and Jan 31, 2024, totaling $10.01.")) << html;
  // Joining the columns lets one comparison cover the whole row. In SQL a null in any part makes
  // the joined text null, so error_message, which is null for a sent mail, is replaced by a dash.
  EXPECT_EQ(text("SELECT entity_type || '/' || entity_id || '/' || template_type || '/' || status || '/' || "
                 "recipient_email || '/' || recipient_name || '/' || subject || '/' || "
                 "COALESCE(error_message, '-') FROM email_log"),
            fmt::format("giving_statement/{}/giving_statement/sent/adaco@example.org/Ada & Co/Your giving "
                        "statement from Smith & Sons/-",
                        ada));
}

TEST_F(GivingDocumentsTest, AReceiptMailIsNamedByTheGiftsDate) {
  SmtpPeer peer("plain");
  configure_email(peer.port());
  const auto ada = donor("Ada");
  const auto r = gift(ada, "2024-03-05", 25);
  const auto reply = ok("email_gift_receipt", {{"sourceType", "sales_receipt"}, {"sourceId", r}});
  EXPECT_EQ(reply["success"], true) << reply.dump();
  const auto received = peer.received();
  ASSERT_EQ(received.size(), 1u);
  // A receipt's attachment carries one date, where a statement's carries both ends of its period.
  EXPECT_EQ(received[0]["attachment"]["filename"], "receipt-of-giving-2024-03-05.pdf");
}

TEST_F(GivingDocumentsTest, TheBatchMailsEachDonorOnceAndGoesOnPastARefusal) {
  SmtpPeer peer("refuse-rcpt");
  configure_email(peer.port());
  const auto first = donor("First");
  const auto second = donor("Refused Second");
  const auto third = donor("Third");
  // An address of three spaces counts as no address, yet the reply still returns it exactly as
  // stored.
  const auto blank = customer("company_name, email", "'Blank Address', '   '");
  gift(first, "2024-01-10", 30);
  gift(second, "2024-01-10", 20);
  gift(third, "2024-01-10", 10);
  gift(blank, "2024-01-10", 1);
  const auto rows = ok("email_giving_statements", period());
  // Every donor gets a row, mailed or not. The size is asserted first because the loop below
  // indexes rows by position.
  ASSERT_EQ(rows.size(), 4u) << rows.dump(1);
  struct Row {
    std::int64_t id;
    bool sent;
    // Only a beginning, because the refused donor's message goes on with the mail server's reason,
    // which is checked against the log further down.
    std::string message_starts;
    json email;
  };
  const std::vector<Row> expected{
      {first, true, "Emailed to first@example.org", "first@example.org"},
      {second, false, "Failed to send email: ", "refusedsecond@example.org"},
      {third, true, "Emailed to third@example.org", "third@example.org"},
      {blank, false, "Blank Address has no email address on file.", "   "},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rows[i]["customer_id"], expected[i].id) << i;
    EXPECT_EQ(rows[i]["sent"], expected[i].sent) << i;
    EXPECT_EQ(rows[i]["email"], expected[i].email) << i;
    EXPECT_EQ(rows[i]["message"].get<std::string>().rfind(expected[i].message_starts, 0), 0u)
        << i << ": " << rows[i]["message"];
  }
  EXPECT_EQ(rows[0].begin().key(), "customer_id");
  // Only First and Third arrive: the server turned down the second recipient, and the fourth donor
  // had no address to try.
  EXPECT_EQ(peer.received().size(), 2u);
  // The donor without an address leaves no log row, since no sending was attempted; a refused
  // sending is logged as failed. The inner query sorts by id so that the joined text follows the
  // order of the attempts.
  EXPECT_EQ(text("SELECT GROUP_CONCAT(entity_id || ':' || status, ' ') FROM (SELECT * FROM email_log ORDER BY id)"),
            fmt::format("{}:sent {}:failed {}:sent", first, second, third));
  const auto why = text("SELECT error_message FROM email_log WHERE status = 'failed'").value_or("");
  // The donor's row and the log must give the same reason, the row with a fixed prefix before it.
  EXPECT_EQ(rows[1]["message"], "Failed to send email: " + why);
}

TEST_F(GivingDocumentsTest, WithoutSettingsOrTemplateTheBatchSaysWhy) {
  const auto ada = donor("Ada");
  const auto bob = donor("Bob");
  gift(ada, "2024-01-10", 30);
  gift(bob, "2024-01-10", 20);
  // Missing settings do not fail the command itself: it succeeds, and each donor's row carries the
  // reason.
  const auto rows = ok("email_giving_statements", period());
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    EXPECT_EQ(row["sent"], false);
    EXPECT_EQ(row["message"], "Email is not configured. Please configure SMTP settings first.");
  }
  EXPECT_EQ(count("email_log"), 0);
  // A period without gifts gives an empty list here, whereas saving or previewing the batch
  // refuses it. A reversed period is refused by all of them.
  EXPECT_EQ(ok("email_giving_statements", period("2030-01-01", "2030-12-31")), json::array());
  EXPECT_EQ(refused("email_giving_statements", period("2024-12-31", "2024-01-01")),
            "Validation error: Choose a period with a start and an end, start first");

  SmtpPeer peer("plain");
  // With the settings now in place, the missing template is the only thing left that can stop a
  // mail.
  configure_email(peer.port());
  exec("DELETE FROM email_templates WHERE template_type = 'giving_statement'");
  // Without its template no statement can be written: each donor's row says so and nothing goes out.
  const auto unsent = ok("email_giving_statements", period());
  // Without this check an empty reply would pass, as the loop below would then test nothing.
  ASSERT_FALSE(unsent.empty());
  for (const auto& row : unsent) {
    EXPECT_EQ(row["sent"], false);
    EXPECT_EQ(row["message"], "Not sent: Not found: No e-mail template of the kind giving_statement");
  }
  EXPECT_EQ(peer.received().size(), 0u);
  EXPECT_EQ(count("email_log"), 0);
}

}  // namespace
}  // namespace velquorn::test
