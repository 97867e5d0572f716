// Estimates: checks and totals, numbering, reading with expiry, the list, conversion to a draft
// invoice, deletion, and the printed estimate.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "sales_orders/sales_orders_fixture.h"
#include "support/pdf_reading.h"
#include "support/downloaded.h"

namespace velquorn::test {
namespace {

// The tests send commands by name, through ok for the reply and refused for the error message,
// then read the tables with count, integer, real and text to check what was stored. The expected
// values lean on the fixture: the first estimate is numbered EST-1000, and the clock stands at
// 2024-06-15.
class EstimateTest : public SalesOrdersTest {
 protected:
  // What a refused write must leave as it was.
  std::string snapshot() {
    // Row counts show added or removed rows, the counter shows a number used up, and the
    // row_version sum looks at the estimates themselves. SUM over no rows is NULL, so COALESCE
    // turns it into 0 and the text can be compared on an empty table too.
    return fmt::format("{}/{}/{}/{}", count("estimates"), count("estimate_line_items"),
                       integer("SELECT next_estimate_number FROM company_settings WHERE id = 1"),
                       integer("SELECT COALESCE(SUM(row_version), 0) FROM estimates"));
  }
};

TEST_F(EstimateTest, StoredTotalsComeFromTheLinesWhateverThePageSent) {
  // The line comes to 2 x 50 = 100, less 10% = 90, and its tax of 4.50 makes 94.50. The subtotal
  // is the 90 before tax, the estimate's own 10% takes off 9, and the total is 90 - 9 + 4.50 =
  // 85.50. The subtotal, total and discount sent here disagree with all that, so a copied value
  // would fail the checks.
  auto e = estimate({line("Widgets", 2, 50, {{"discount_percent", 10}, {"tax_amount", 4.5}})},
                    {{"discount_percent", 10}, {"subtotal", 1}, {"total", 999}, {"discount_amount", 3}});
  const auto made = create_estimate(e);
  EXPECT_EQ(made["estimate_number"], "EST-1000");
  EXPECT_DOUBLE_EQ(made["line_items"][0]["line_total"].get<double>(), 94.5);
  EXPECT_DOUBLE_EQ(made["subtotal"].get<double>(), 90);
  EXPECT_DOUBLE_EQ(made["tax_amount"].get<double>(), 4.5);
  EXPECT_DOUBLE_EQ(made["discount_amount"].get<double>(), 9);
  EXPECT_DOUBLE_EQ(made["total"].get<double>(), 85.5);
  const auto id = made["id"].get<std::int64_t>();
  EXPECT_DOUBLE_EQ(real("SELECT total FROM estimates WHERE id = ?1", id), 85.5);
  EXPECT_EQ(made["line_items"][0]["estimate_id"], id);
  // The audit entry writes the status capitalised, while the estimates table holds it in lower
  // case.
  EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE table_name = 'estimates' AND action = 'INSERT'"),
            R"({"estimate_number":"EST-1000","status":"Draft"})");
}

// The counter and the numbers in use can drift apart, because a number typed by hand does not come
// from the counter. After EST-1000 the counter would give 1001, which the second estimate already
// holds, so the third gets 1002 and the counter ends at 1003.
TEST_F(EstimateTest, NumbersSkipThoseInUseAndAGivenNumberStaysAsSent) {
  EXPECT_EQ(create_estimate(estimate({line("A", 1, 1)}))["estimate_number"], "EST-1000");
  EXPECT_EQ(create_estimate(estimate({line("B", 1, 1)}, {{"estimate_number", "EST-1001"}}))["estimate_number"],
            "EST-1001");
  EXPECT_EQ(create_estimate(estimate({line("C", 1, 1)}))["estimate_number"], "EST-1002");
  EXPECT_EQ(integer("SELECT next_estimate_number FROM company_settings WHERE id = 1"), 1003);
  // Only creation takes a number made of blanks as it stands; an update that sends one is refused.
  EXPECT_EQ(create_estimate(estimate({line("D", 1, 1)}, {{"estimate_number", "  "}}))["estimate_number"], "  ");
}

TEST_F(EstimateTest, RefusalsGiveTheirMessageAndWriteNothing) {
  struct Case {
    const char* what;
    json estimate;
    const char* message;
  };
  // Each entry breaks one rule, and the whole message is compared, so wording and line position
  // both count: lines are numbered from 1. A malformed date fails as an invalid argument of the
  // command, not as a validation error. A negative total is refused although a wrong positive one
  // is merely replaced. The allowance leaves 10 - 10.006 = -0.006, which is more than half a cent
  // below nothing. The last line multiplies two finite numbers whose product, 1e400, is beyond a
  // double.
  const std::vector<Case> cases = {
      {"no lines", estimate({}), "Estimate must have at least one line item"},
      {"second line without quantity", estimate({line("A", 1, 1), line("B", 0, 1)}),
       "Validation error: Line item 2 quantity must be greater than zero"},
      {"blank description", estimate({line("  ", 1, 1)}),
       "Validation error: Line item 1 description cannot be empty"},
      {"discount over 100", estimate({line("A", 1, 1)}, {{"discount_percent", 100.01}}),
       "Validation error: Discount percent must be between 0 and 100"},
      {"bad date", estimate({line("A", 1, 1)}, {{"estimate_date", "2024-13-01"}}),
       "invalid args `estimate` for command `create_estimate`: Estimate date must be a date written YYYY-MM-DD, not \"2024-13-01\"."},
      {"bad expiry", estimate({line("A", 1, 1)}, {{"expiry_date", "soon"}}),
       "invalid args `estimate` for command `create_estimate`: Expiry date must be a date written YYYY-MM-DD, not \"soon\"."},
      {"negative total sent", estimate({line("A", 1, 1)}, {{"total", -1}}),
       "Validation error: Total cannot be negative"},
      {"no customer", estimate({line("A", 1, 1)}, {{"customer_id", 0}}),
       "Validation error: Customer is required"},
      {"allowances beyond the charges",
       estimate({line("Goods", 1, 10), line("Allowance", 1, -10.006)}),
       "Validation error: The allowances on this estimate come to more than the charges, so it totals "
       "less than nothing."},
      {"a line too large to hold", estimate({line("A", 1e200, 1e200)}),
       "Validation error: A line's amount must be a number no larger than 999,999,999,999.99 either way"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The snapshot is taken afresh for each case, so a case that did write something fails alone
    // and does not upset those after it.
    const auto before = snapshot();
    EXPECT_EQ(refused("create_estimate", {{"estimate", c.estimate}}), c.message);
    EXPECT_EQ(snapshot(), before);
  }
  // An unknown status word is checked apart from the table because only part of its message is
  // fixed here: it has to mention the estimate.
  const auto before = snapshot();
  EXPECT_NE(refused("create_estimate", {{"estimate", estimate({line("A", 1, 1)}, {{"status", "void"}})}})
                .find("estimate"),
            std::string::npos);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(EstimateTest, AllowancesPassWhileTheWholeStaysAtNothingOrMore) {
  // 10 - 10.004 leaves -0.004, which rounds to zero cents. The refusal cases hold the other side
  // of the limit, -0.006, which rounds to a cent below nothing.
  const auto made = create_estimate(estimate({line("Goods", 1, 10), line("Allowance", 1, -10.004)}));
  // Under half a cent below nothing passes, and is stored to cents as the invoice it converts to.
  EXPECT_DOUBLE_EQ(made["total"].get<double>(), 0);
}

TEST_F(EstimateTest, UpdateRewritesLinesKeepsConversionAndRefusesABlankNumber) {
  auto made = create_estimate(estimate({line("A", 1, 10), line("B", 2, 5)}));
  const auto id = made["id"].get<std::int64_t>();
  // One new line replaces both old ones, so the row count of 1 shows that the old lines are gone
  // and not merely added to. The total goes from 20 to 3 x 7 = 21, although the estimate sent
  // still carries the old figure.
  made["line_items"] = json::array({line("C", 3, 7)});
  made["status"] = "sent";
  const auto saved = ok("update_estimate", {{"estimate", made}});
  EXPECT_DOUBLE_EQ(saved["total"].get<double>(), 21);
  EXPECT_EQ(count("estimate_line_items"), 1);
  EXPECT_EQ(text("SELECT status FROM estimates WHERE id = ?1", id), "sent");
  EXPECT_EQ(text("SELECT old_values || ' ' || new_values FROM audit_log WHERE action = 'UPDATE'"),
            R"({"estimate_number":"EST-1000","status":"Draft"} {"estimate_number":"EST-1000","status":"Sent"})");

  auto blank = saved;
  blank["estimate_number"] = " ";
  // Taken after the successful update, this snapshot serves both refusals below: the blank number
  // and the unknown id.
  const auto before = snapshot();
  EXPECT_EQ(refused("update_estimate", {{"estimate", blank}}),
            "Validation error: Estimate number cannot be empty");
  EXPECT_EQ(snapshot(), before);

  auto missing = saved;
  missing["id"] = 999;
  EXPECT_EQ(refused("update_estimate", {{"estimate", missing}}), "Not found: Estimate 999 not found");
  EXPECT_EQ(snapshot(), before);

  // Conversion changes the stored estimate, so it is read again before the notes are edited.
  // Saving that copy has to leave the link to the invoice and the time of conversion in place.
  const auto invoice = ok("convert_to_invoice", {{"estimateId", id}});
  auto after = ok("get_estimate", {{"id", id}});
  after["notes"] = "changed";
  ok("update_estimate", {{"estimate", after}});
  EXPECT_EQ(integer("SELECT converted_to_invoice_id FROM estimates WHERE id = ?1", id), invoice["id"]);
  EXPECT_TRUE(text("SELECT converted_at FROM estimates WHERE id = ?1", id).has_value());
}

TEST_F(EstimateTest, ReadingMarksLapsedEstimatesByTheLocalDate) {
  // The clock stands at 2024-06-15 local time, years before the machine's UTC date: a comparison
  // with SQLite's own date would lapse every one of these.
  struct Case {
    const char* status;
    const char* expiry;
    const char* read_as;
  };
  // The expiry date is itself still a valid day: with today at 2024-06-15, an estimate ending on
  // the 14th has expired and one ending on the 15th has not. An empty expiry never lapses, and
  // neither does an estimate already accepted or rejected, however old its date.
  const std::vector<Case> cases = {
      {"sent", "2024-06-14", "expired"},  {"sent", "2024-06-15", "sent"},
      {"draft", "2024-06-16", "draft"},   {"draft", "", "draft"},
      {"accepted", "2024-01-01", "accepted"}, {"rejected", "2024-01-01", "rejected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} until '{}'", c.status, c.expiry));
    const auto made = create_estimate(estimate({line("A", 1, 1)}, {{"status", c.status}, {"expiry_date", c.expiry}}));
    EXPECT_EQ(ok("get_estimate", {{"id", made["id"]}})["status"], c.read_as);
  }
  // Reading the first case one by one has stored its lapse. Setting it back to sent makes the list
  // find the lapse for itself, and the count of 1 shows that it marks no other row.
  exec("UPDATE estimates SET status = 'sent' WHERE status = 'expired'");
  const auto rows = ok("get_estimates", {{"filter", json::object()}});
  int expired = 0;
  for (const auto& r : rows) expired += r["status"] == "expired";
  EXPECT_EQ(expired, 1);
  EXPECT_EQ(refused("get_estimate", {{"id", 77}}), "Not found: Estimate 77 not found");
}

// An estimate past its expiry reads as expired, and the refresh that stores it is due on every
// load; a change that loads it and is refused stores nothing, that refresh included.
TEST_F(EstimateTest, ARefusedChangeStoresNoLapseEither) {
  auto made = create_estimate(estimate({line("A", 1, 10)}, {{"status", "sent"}, {"expiry_date", "2024-06-14"}}));
  const auto id = made["id"].get<std::int64_t>();
  // The status is set straight in the table, so the lapse is due again when the update loads the
  // estimate, whatever creation stored. This has to come before the snapshot, which would
  // otherwise differ for a reason of the test's own.
  exec(fmt::format("UPDATE estimates SET status = 'sent' WHERE id = {}", id));
  const auto before = snapshot();
  const auto audit_rows = count("audit_log");
  auto blank = made;
  blank["estimate_number"] = " ";
  EXPECT_EQ(refused("update_estimate", {{"estimate", blank}}),
            "Validation error: Estimate number cannot be empty");
  EXPECT_EQ(snapshot(), before);
  // The status is checked by itself because the snapshot does not contain it.
  EXPECT_EQ(text("SELECT status FROM estimates WHERE id = ?1", id), "sent");
  EXPECT_EQ(count("audit_log"), audit_rows);
  // Read on its own it shows the lapse and stores it.
  EXPECT_EQ(ok("get_estimate", {{"id", id}})["status"], "expired");
  EXPECT_EQ(text("SELECT status FROM estimates WHERE id = ?1", id), "expired");
}

TEST_F(EstimateTest, ListOrdersNarrowsAndPages) {
  // With a blank company name the list falls back on the person's name, so this customer shows as
  // Ann.
  const auto ann = customer({{"company_name", " "}, {"first_name", "Ann"}});
  const auto nameless = customer({{"company_name", "Nameless"}});
  // Emptying all three name columns leaves nothing to fall back on; the list then has to give an
  // empty string for the name.
  exec(fmt::format("UPDATE customers SET company_name = '', first_name = NULL, last_name = NULL WHERE id = {}",
                   nameless));
  const auto a = create_estimate(estimate({line("A", 1, 1)}, {{"estimate_date", "2024-06-02"}}));
  const auto b = create_estimate(estimate({line("B", 1, 1)}, {{"estimate_date", "2024-06-02"}, {"customer_id", ann}}));
  const auto c = create_estimate(estimate({line("C", 1, 1)}, {{"estimate_date", "2024-06-05"}, {"customer_id", nameless}}));
  // A stored status the program does not know is read as draft, and the row still appears in the
  // list.
  exec(fmt::format("UPDATE estimates SET status = 'Weird' WHERE id = {}", a["id"].get<std::int64_t>()));

  const auto ids = [&](json filter) {
    std::vector<std::int64_t> out;
    for (const auto& r : ok("get_estimates", {{"filter", filter}})) out.push_back(r["id"]);
    return out;
  };
  const auto ia = a["id"].get<std::int64_t>(), ib = b["id"].get<std::int64_t>(), ic = c["id"].get<std::int64_t>();
  struct Case {
    const char* what;
    json filter;
    std::vector<std::int64_t> expected;
  };
  // Estimates a and b share a date, so the higher id decides and b comes first. Page 2 with two
  // rows a page skips c and b and leaves a. Paging values of 0 are raised to 1 and not refused,
  // and an unknown status word matches nothing, though creating an estimate with one is an error.
  const std::vector<Case> cases = {
      {"everything, newest date then higher id", json::object(), {ic, ib, ia}},
      {"search and dates are ignored", {{"search", "zzz"}, {"date_from", "2030-01-01"}}, {ic, ib, ia}},
      {"one customer", {{"customer_id", ann}}, {ib}},
      {"a status word that is none of the six", {{"status", "void"}}, {}},
      {"per_page 0 gives one row", {{"per_page", 0}}, {ic}},
      {"the second page of two", {{"page", 2}, {"per_page", 2}}, {ia}},
      {"page 0 starts at the top", {{"page", 0}, {"per_page", 2}}, {ic, ib}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(ids(k.filter), k.expected);
  }
  const auto rows = ok("get_estimates", {{"filter", json::object()}});
  EXPECT_EQ(rows[0]["customer_name"], "");
  EXPECT_EQ(rows[1]["customer_name"], "Ann");
  EXPECT_EQ(rows[2]["status"], "draft");
  // Leaving the filter out means the same as an empty one, but an explicit null is refused.
  EXPECT_EQ(ok("get_estimates", json::object()), rows);
  EXPECT_EQ(refused("get_estimates", {{"filter", nullptr}}).empty(), false);
}

TEST_F(EstimateTest, ConversionMakesOneDraftInvoiceAndRefusesASecond) {
  // The invoice's due date follows from these terms: the invoice is dated today, 2024-06-15, and
  // 15 days on is 2024-06-30.
  exec(fmt::format("UPDATE customers SET payment_terms = 15 WHERE id = {}", acme));
  const auto made = create_estimate(estimate(
      {line("Design", 2, 100, {{"discount_percent", 10}, {"attributes", json::array({{{"label", "Size"}, {"value", "L"}}})}}),
       line("Install", 1, 50)},
      {{"discount_percent", 10}, {"notes", "Thanks"}, {"status", "sent"}}));
  const auto id = made["id"].get<std::int64_t>();
  const auto invoice = ok("convert_to_invoice", {{"estimateId", id}});
  EXPECT_EQ(invoice["status"], "draft");
  EXPECT_EQ(invoice["invoice_date"], "2024-06-15");
  EXPECT_EQ(invoice["due_date"], "2024-06-30");
  EXPECT_EQ(invoice["estimate_id"], id);
  EXPECT_EQ(invoice["notes"], "Thanks");
  ASSERT_EQ(invoice["line_items"].size(), 2u);
  EXPECT_EQ(invoice["line_items"][0]["description"], "Design");
  EXPECT_EQ(invoice["line_items"][0]["attributes"][0]["value"], "L");
  // Design comes to 200 less 10% = 180, Install adds 50, and the estimate's 10% of that 230 is 23.
  EXPECT_DOUBLE_EQ(invoice["discount_amount"].get<double>(), 23);
  EXPECT_EQ(text("SELECT status FROM estimates WHERE id = ?1", id), "converted");
  EXPECT_EQ(integer("SELECT converted_to_invoice_id FROM estimates WHERE id = ?1", id), invoice["id"]);
  EXPECT_EQ(count("journal_entries"), 0);  // a draft posts nothing
  EXPECT_EQ(text("SELECT old_values || ' ' || new_values FROM audit_log WHERE table_name = 'estimates' "
                 "AND action = 'UPDATE'"),
            R"({"status":"Sent"} {"status":"Converted"})");

  const auto invoices = count("invoices");
  // The refusal names the invoice already made, so the user can find it. The count and the link
  // are checked again afterwards, since a second invoice or a changed link would be the harm done.
  const auto message = refused("convert_to_invoice", {{"estimateId", id}});
  EXPECT_NE(message.find("already been converted"), std::string::npos) << message;
  EXPECT_NE(message.find(invoice["invoice_number"].get<std::string>()), std::string::npos) << message;
  EXPECT_EQ(count("invoices"), invoices);
  EXPECT_EQ(integer("SELECT converted_to_invoice_id FROM estimates WHERE id = ?1", id), invoice["id"]);
}

TEST_F(EstimateTest, AFailedConversionLeavesNoInvoiceAndTheEstimateUnconverted) {
  const auto id = create_estimate(estimate({line("A", 1, 10)}))["id"].get<std::int64_t>();
  // The trigger fails the step that records the invoice's id on the estimate, which can only come
  // once the invoice has an id. SQLite's ABORT undoes just the failing statement, so the invoice
  // and its lines disappear only if the whole conversion is rolled back as one transaction.
  exec("CREATE TRIGGER refuse_conversion BEFORE UPDATE OF converted_to_invoice_id ON estimates "
       "BEGIN SELECT RAISE(ABORT, 'conversion refused'); END");
  EXPECT_NE(refused("convert_to_invoice", {{"estimateId", id}})
                .find("The change does not fit the records already kept"),
            std::string::npos);
  EXPECT_EQ(count("invoices"), 0);
  EXPECT_EQ(count("invoice_line_items"), 0);
  EXPECT_EQ(text("SELECT status FROM estimates WHERE id = ?1", id), "draft");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE action = 'UPDATE'"), 0);
  EXPECT_EQ(refused("convert_to_invoice", {{"estimateId", 404}}), "Not found: Estimate 404 not found");
}

TEST_F(EstimateTest, DeletionRemovesTheLinesButNotAConvertedEstimate) {
  const auto id = create_estimate(estimate({line("A", 1, 1), line("B", 1, 1), line("C", 1, 1)}))["id"];
  ok("delete_estimate", {{"id", id}});
  EXPECT_EQ(count("estimates"), 0);
  EXPECT_EQ(count("estimate_line_items"), 0);
  // The deleted row can no longer be read, so its number and status are kept in the audit entry's
  // old values.
  EXPECT_EQ(text("SELECT old_values FROM audit_log WHERE action = 'DELETE'"),
            R"({"estimate_number":"EST-1000","status":"Draft"})");

  const auto kept = create_estimate(estimate({line("A", 1, 1)}))["id"];
  ok("convert_to_invoice", {{"estimateId", kept}});
  EXPECT_NE(refused("delete_estimate", {{"id", kept}}).find("Validation error"), std::string::npos);
  EXPECT_EQ(count("estimates"), 1);
  EXPECT_EQ(count("estimate_line_items"), 1);

  // Deleting an id that does not exist succeeds, unlike reading, updating or converting one, which
  // answers Not found.
  EXPECT_TRUE(call("delete_estimate", {{"id", 5000}}).ok);
}

TEST_F(EstimateTest, ThePrintedEstimateShowsItsFactsLinesAndTotals) {
  const auto made = create_estimate(estimate(
      {line("Consulting hours", 2, 50, {{"discount_percent", 10}, {"tax_amount", 4.5}})},
      {{"discount_percent", 10}, {"expiry_date", "2024-06-01"}, {"notes", "Valid for local work"},
       {"footer", "Thank you"}}));
  const std::string pdf = downloaded(ok("generate_estimate_pdf", {{"estimateId", made["id"]}}));
  ASSERT_TRUE(pdf.starts_with("%PDF"));
  const auto facts = pdf_facts(pdf);
  EXPECT_EQ(facts.pages, 1);
  // The page is A4: 210 by 297 mm is about 595.3 by 841.9 points.
  EXPECT_NEAR(facts.width_pt, 595.3, 1);
  EXPECT_NEAR(facts.height_pt, 841.9, 1);
  EXPECT_EQ(facts.title, "Estimate EST-1000");
  const auto words = pdf_text(pdf);
  // The expiry of 2024-06-01 lies before today, so the page says Expired even though the estimate
  // was created as a draft. The line prints 94.50 with its tax, while the subtotal prints 90.00
  // without it. Each text is looked for anywhere on the page, so position and order are not
  // tested.
  for (const char* expected : {"ESTIMATE", "EST-1000", "Valid Until:", "Expired", "Consulting hours",
                               "$94.50", "Subtotal:", "$90.00", "Discount:", "-$9.00", "Tax:", "$4.50",
                               "Total:", "$85.50", "Notes:", "Valid for local work", "Thank you",
                               "Bill To:", "Acme Supply"})
    EXPECT_NE(words.find(expected), std::string::npos) << expected << "\n" << words;

  // A discount below half a cent prints no row; no expiry prints no validity.
  const auto small = create_estimate(estimate({line("Bolt", 1, 0.4)}, {{"discount_percent", 1}, {"expiry_date", ""}}));
  const auto small_text = pdf_text(downloaded(ok("generate_estimate_pdf", {{"estimateId", small["id"]}})));
  // The discount is 1% of 0.40, or 0.004, which would print as zero.
  EXPECT_EQ(small_text.find("Discount:"), std::string::npos);
  EXPECT_EQ(small_text.find("Valid Until:"), std::string::npos);
}

TEST_F(EstimateTest, SavingWritesTheFileOrSaysWhyNot) {
  const auto id = create_estimate(estimate({line("A", 1, 1)}))["id"];
  // The file already holds other text, and its stream is closed before the command runs, so
  // finding the PDF mark at the start shows that saving replaces an existing file.
  const auto file = (dir.path() / "estimate.pdf").string();
  { std::ofstream(file) << "old"; }
  ok("save_estimate_pdf", {{"estimateId", id}, {"filePath", file}});
  std::ifstream in(file);
  std::string head(4, '\0');
  in.read(head.data(), 4);
  EXPECT_EQ(head, "%PDF");
  // Saving does not create missing folders: the command fails with its own message and leaves
  // nothing at that path.
  const auto missing = (dir.path() / "no-such-folder" / "e.pdf").string();
  EXPECT_TRUE(refused("save_estimate_pdf", {{"estimateId", id}, {"filePath", missing}}).starts_with("Failed to save PDF: "));
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(refused("save_estimate_pdf", {{"estimateId", 99}, {"filePath", file}}), "Not found: Estimate 99 not found");
}

}  // namespace
}  // namespace velquorn::test
