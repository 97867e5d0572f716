// What counts as a gift, the donors of a period in their order, one donor's statement, the
// receipt of one gift, and the wording of the giving documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "giving_fixture.h"
#include "services/giving/giving_labels.h"
#include "services/giving/giving_statement_service.h"

namespace velquorn::test {
namespace {

using giving::GivingLabels;

// Both the donor list and the single statement refuse a reversed period with these words, so the
// two commands are held to one text.
constexpr std::string_view kPeriodRefusal =
    "Validation error: Choose a period with a start and an end, start first";

// A period is checked in two stages: each date on its own, then the two against each other. A
// malformed date is therefore refused as an invalid argument naming its key, and only two
// well-formed dates can reach the period refusal.
TEST_F(GivingTest, APeriodNeedsTwoFullDatesStartFirst) {
  donor("Ada");
  struct Case {
    std::string start, end;
    bool accepted;
    std::string refusal;  // when refused
  };
  // The second case fixes that start and end may be the same day. In the last two cases both ends
  // are bad and the refusal names startDate, so the order in which the ends are read is part of
  // what is expected.
  const std::vector<Case> cases{
      {"2024-01-01", "2024-12-31", true, ""},
      {"2024-03-05", "2024-03-05", true, ""},
      {"2024-01-01", "2023-12-31", false, std::string(kPeriodRefusal)},
      // Each end is a real day, read before the period is.
      {"2024-1-1", "2024-12-31", false, "invalid args `startDate` for command `get_giving_donors`: Start date must be a date written YYYY-MM-DD, not \"2024-1-1\"."},
      {"2024-01-01", "", false, "invalid args `endDate` for command `get_giving_donors`: End date must be a date written YYYY-MM-DD, not \"\"."},
      {"", "", false, "invalid args `startDate` for command `get_giving_donors`: Start date must be a date written YYYY-MM-DD, not \"\"."},
      {"2024-13-99", "2024-14-00", false, "invalid args `startDate` for command `get_giving_donors`: Start date must be a date written YYYY-MM-DD, not \"2024-13-99\"."},
  };
  for (const auto& k : cases) {
    const auto reply = call("get_giving_donors", period(k.start, k.end));
    EXPECT_EQ(reply.ok, k.accepted) << k.start << " / " << k.end << ": " << reply.text;
    // The text is compared for refusals only; an accepted call answers with the donor list, which
    // this test does not look at.
    if (!k.accepted) { EXPECT_EQ(reply.text, k.refusal) << k.start; }
  }
  auto args = period("2024-01-01", "2023-12-31");
  args["customerId"] = 1;
  EXPECT_EQ(refused("get_giving_statement", args), kPeriodRefusal);
}

// Every row that must not count carries the amount 99, while the three that must count carry 10,
// 20 and 30. The total is then 60, and a single wrongly included row would show as 159 with a
// count of 4.
TEST_F(GivingTest, GiftsAreStandingReceiptsAndPaymentsInsideTheInclusivePeriod) {
  const auto ada = donor("Ada");
  const auto inv = invoice("INV-1007", ada, 1);
  // A receipt and a payment of one day and one id have no order between them: the ids differ.
  paid(inv, "2024-03-05", 99, "voided_at = '2024-03-08'");
  // This has to stay the first call to gift() in the test: the fixture numbers receipts from its
  // own counter, and SR-1 is expected below.
  gift(ada, "2024-03-05", 10, "memo = 'Spring appeal', reference_number = 'CHK 12'");
  gift(ada, "2024-03-04", 99);                               // the day before
  gift(ada, "2024-03-06", 99);                               // the day after
  gift(ada, "2024-03-05", 99, "voided_at = '2024-03-07'");  // voided
  // No reference is given here, so the column stays unset and the statement must show null for it,
  // not an empty text.
  paid(inv, "2024-03-05", 20);
  paid(inv, "2024-03-05", 30, "reference_number = 'ACH-1'");
  credit("CM-1", ada, 99, "credit_date = '2024-03-05'");     // a credit is no gift

  auto args = period("2024-03-05", "2024-03-05");
  const auto donors = ok("get_giving_donors", args);
  ASSERT_EQ(donors.size(), 1u) << donors.dump();
  EXPECT_EQ(donors[0]["gift_count"], 3);
  EXPECT_DOUBLE_EQ(donors[0]["total"].get<double>(), 60);

  // The same period is reused with a customer added, so the list and the statement are compared
  // over exactly the same gifts.
  args["customerId"] = ada;
  const auto s = ok("get_giving_statement", args);
  // The loop below indexes gifts by the size of the expected list, and reading past the end of a
  // const JSON array is undefined, so a wrong count has to stop the test here.
  ASSERT_EQ(s["gifts"].size(), 3u) << s.dump(1);
  // The three fields that may be null are held as JSON, so that nullptr and a text can stand in
  // the same column of the table.
  struct Gift {
    std::string type, number;
    json reference, description, account;
    double amount;
  };
  // A receipt shows its own number, its memo as the description and the name of its income
  // account. A payment borrows the invoice's number, gets a description built from it and has no
  // income account. All three share one date, so the receipt coming first and the payments in the
  // order they were entered is checked too.
  const std::vector<Gift> expected{
      {"sales_receipt", "SR-1", "CHK 12", "Spring appeal", "Sales Revenue", 10},
      {"payment", "INV-1007", nullptr, "Payment on invoice INV-1007", nullptr, 20},
      {"payment", "INV-1007", "ACH-1", "Payment on invoice INV-1007", nullptr, 30},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& g = s["gifts"][i];
    EXPECT_EQ(g["source_type"], expected[i].type) << i;
    EXPECT_EQ(g["document_number"], expected[i].number) << i;
    EXPECT_EQ(g["reference"], expected[i].reference) << i;
    EXPECT_EQ(g["description"], expected[i].description) << i;
    EXPECT_EQ(g["income_account"], expected[i].account) << i;
    EXPECT_DOUBLE_EQ(g["amount"].get<double>(), expected[i].amount) << i;
    EXPECT_EQ(g["date"], "2024-03-05");
  }
  EXPECT_EQ(s["start_date"], "2024-03-05");
  EXPECT_DOUBLE_EQ(s["total"].get<double>(), 60);
  // Fields must come out in their declared order: an object sorted by key would begin with
  // address_lines instead.
  EXPECT_EQ(s.begin().key(), "customer_id");
}

// The totals are 100, 25 twice, 5 twice and 1. Lastonly is created and gives before the nameless
// customer yet is expected after it, so the fives show that ties go by name and not by order of
// entry.
TEST_F(GivingTest, DonorsComeLargestTotalFirstAndEqualTotalsByNameAsBytes) {
  const auto zeta = donor("Zeta");
  const auto alpha = donor("alpha");
  const auto big = donor("Big Giver");
  // A company name of blanks counts as none, and the name shown falls back to the last name.
  const auto last = customer("last_name, company_name", "'Lastonly', '   '");
  const auto nobody = customer("company_name", "NULL");
  const auto padded = customer("company_name, email", "'  Padded Co  ', '   '");
  gift(alpha, "2024-02-01", 25);
  gift(zeta, "2024-02-01", 25);
  gift(big, "2024-02-01", 100);
  gift(last, "2024-02-01", 5);
  gift(nobody, "2024-02-01", 5);
  gift(padded, "2024-02-01", 1);
  // A customer without gifts in the period has no row at all; the comparison of the whole name
  // list below would fail on an extra one.
  donor("Never Gave");
  const auto donors = ok("get_giving_donors", period());
  std::vector<std::string> names;
  for (const auto& d : donors) names.push_back(d["customer_name"]);
  // Capitals before small letters; the nameless customer sorts first of the fives.
  EXPECT_EQ(names, (std::vector<std::string>{"Big Giver", "Zeta", "alpha", "", "Lastonly", "Padded Co"}));
  // Index 5 is Padded Co, the smallest total, so this line depends on the order checked just
  // above.
  EXPECT_EQ(donors[5]["email"], "   ") << "the list shows the column as stored";
  EXPECT_EQ(donors[0].begin().key(), "customer_id");

  auto args = period();
  args["customerId"] = padded;
  EXPECT_EQ(ok("get_giving_statement", args)["email"], nullptr) << "blank is no address";
}

// The two gifts add up to 10.009. The list gives that sum as it is, and the statement gives it
// rounded to cents, 10.01.
TEST_F(GivingTest, TheStatementRoundsItsTotalWhereTheListDoesNot) {
  const auto ada = donor("Ada");
  gift(ada, "2024-05-01", 10.005);
  gift(ada, "2024-05-02", 0.004);
  const auto donors = ok("get_giving_donors", period());
  EXPECT_DOUBLE_EQ(donors[0]["total"].get<double>(), 10.005 + 0.004);
  auto args = period();
  args["customerId"] = ada;
  EXPECT_DOUBLE_EQ(ok("get_giving_statement", args)["total"].get<double>(), 10.01);

  // A known customer who gave nothing still gets a statement, with an empty array and a zero
  // total; only an unknown customer is refused.
  const auto quiet = donor("Quiet");
  args["customerId"] = quiet;
  const auto none = ok("get_giving_statement", args);
  EXPECT_EQ(none["gifts"], json::array());
  EXPECT_DOUBLE_EQ(none["total"].get<double>(), 0);
  args["customerId"] = 999;
  EXPECT_EQ(refused("get_giving_statement", args), "Not found: Customer 999 not found");
}

TEST_F(GivingTest, AReceiptWithoutItsIncomeAccountIsListedButNotOnTheStatement) {
  const auto ada = donor("Ada");
  // SQLite would refuse to point the receipt at an account that does not exist while foreign keys
  // are enforced, so enforcement is off just for this one write.
  exec("PRAGMA foreign_keys = OFF");
  gift(ada, "2024-05-01", 40, "income_account_id = 987654");
  exec("PRAGMA foreign_keys = ON");
  EXPECT_EQ(ok("get_giving_donors", period())[0]["gift_count"], 1);
  auto args = period();
  args["customerId"] = ada;
  EXPECT_EQ(ok("get_giving_statement", args)["gifts"].size(), 0u);
}

TEST_F(GivingTest, AddressLinesAreTrimmedAndThePlaceLineJoinsWhatIsThere) {
  // Parts left empty here are stored as empty texts, not NULL, because the statement below puts
  // each one between quotes.
  struct Case {
    std::string line1, line2, city, state, postal;
    std::vector<std::string> lines;
  };
  // The comma belongs between city and state only: without a state the postal code follows the
  // city after a space. A part that is missing leaves no stray separator, and with no parts at all
  // the result is an empty array.
  const std::vector<Case> cases{
      {"  5 Elm St ", "", "Springfield", "IL", "62704", {"5 Elm St", "Springfield, IL 62704"}},
      {"", "", "Springfield", "", "62704", {"Springfield 62704"}},
      {"", "", "", "IL", "62704", {"IL 62704"}},
      {"", "", "", "", "62704", {"62704"}},
      {"1 Main", "  Suite 2 ", "", "", "", {"1 Main", "Suite 2"}},
      {"", "", "", "", "", {}},
  };
  for (const auto& k : cases) {
    const auto id = customer(
        "company_name, billing_address_line1, billing_address_line2, billing_city, billing_state, "
        "billing_postal_code",
        fmt::format("'Case', '{}', '{}', '{}', '{}', '{}'", k.line1, k.line2, k.city, k.state, k.postal));
    auto args = period();
    args["customerId"] = id;
    EXPECT_EQ(ok("get_giving_statement", args)["address_lines"], json(k.lines)) << k.line1 << k.postal;
  }
}

TEST_F(GivingTest, AGiftReceiptHoldsThatOneGiftOfItsDay) {
  const auto ada = donor("Ada");
  const auto one = gift(ada, "2024-03-05", 25.126);
  // Same donor and same day as the gift asked for: a receipt gathered by customer and date would
  // wrongly hold this one as well.
  gift(ada, "2024-03-05", 40);
  const auto inv = invoice("INV-1007", ada, 1);
  const auto pay = paid(inv, "2024-03-05", 15);
  const auto voided = gift(ada, "2024-03-05", 5, "voided_at = '2024-03-06'");
  const auto voided_pay = paid(inv, "2024-03-05", 5, "voided_at = '2024-03-06'");

  auto receipt = giving::load_gift_receipt(*db, "sales_receipt", one);
  ASSERT_TRUE(receipt) << receipt.error().to_string();
  ASSERT_EQ(receipt->gifts.size(), 1u);
  EXPECT_EQ(receipt->gifts[0].source_id, one);
  EXPECT_EQ(receipt->start_date, "2024-03-05");
  EXPECT_EQ(receipt->end_date, "2024-03-05");
  EXPECT_DOUBLE_EQ(receipt->total, 25.126) << "not rounded, unlike a period's statement";

  // A payment row names only its invoice, so the donor's name has to be found through the
  // invoice's customer.
  auto by_payment = giving::load_gift_receipt(*db, "payment", pay);
  ASSERT_TRUE(by_payment);
  ASSERT_EQ(by_payment->gifts.size(), 1u);
  EXPECT_EQ(by_payment->customer_name, "Ada");
  EXPECT_EQ(by_payment->gifts[0].document_number, "INV-1007");
  EXPECT_EQ(by_payment->gifts[0].description, "Payment on invoice INV-1007");

  struct Refusal {
    std::string type;
    std::int64_t id;
    std::string text;
  };
  // Types must match exactly, in case and underscore: the first two rows use ids of standing gifts
  // and are still refused for the type. A voided gift gets the same answer as an id that was never
  // given out.
  const std::vector<Refusal> refusals{
      {"Payment", pay, "Validation error: Unknown gift type 'Payment'"},
      {"sales receipt", one, "Validation error: Unknown gift type 'sales receipt'"},
      {"sales_receipt", voided, fmt::format("Not found: receipt {} not found (or voided)", voided)},
      {"sales_receipt", 123456, "Not found: receipt 123456 not found (or voided)"},
      {"payment", voided_pay, fmt::format("Not found: payment {} not found (or voided)", voided_pay)},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(refused("email_gift_receipt", {{"sourceType", r.type}, {"sourceId", r.id}}), r.text);
    EXPECT_EQ(refused("preview_gift_receipt_pdf", {{"sourceType", r.type}, {"sourceId", r.id}}), r.text);
  }
}

TEST_F(GivingTest, TheWordingIsStoredNormalisedAndReadBackWithItsDefaults) {
  const auto defaults = giving::default_giving_labels();
  EXPECT_EQ(ok("get_giving_labels"), json(defaults));
  EXPECT_EQ(ok("get_giving_labels").begin().key(), "statement_title");

  struct Case {
    json given;
    GivingLabels stored;
  };
  // A label left out of what is sent is an empty one: a heading takes its standard words back,
  // a sentence stays out.
  GivingLabels blanks = defaults;
  blanks.intro = blanks.acknowledgment = blanks.closing = "";
  // Built on blanks and not on the defaults, since intro and acknowledgment are absent from that
  // case and are therefore stored empty.
  GivingLabels trimmed = blanks;
  trimmed.statement_title = "YEAR-END STATEMENT";
  trimmed.donor = "Member";
  trimmed.closing = "Thanks,";
  // An array is read by position: A lands in the first label and B in the second, and the labels
  // after them count as left out.
  GivingLabels from_array = blanks;
  from_array.statement_title = "A";
  from_array.receipt_title = "B";
  // The cases overwrite one another in turn, and the array case must stay last: the refused
  // updates further down are checked against the wording it leaves. Unknown keys are ignored,
  // whatever their value.
  const std::vector<Case> cases{
      {json::object(), blanks},
      {json(defaults), defaults},
      {{{"statement_title", "   "}, {"receipt_title", ""}, {"donor", " \n "}, {"intro", "  "},
        {"acknowledgment", "\t"}, {"closing", " "}},
       blanks},
      {{{"statement_title", "\n YEAR-END STATEMENT "}, {"donor", " Member"}, {"closing", "Thanks,\n"},
        {"unknown", 5}},
       trimmed},
      {json::array({"A", "B"}), from_array},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(ok("update_giving_labels", {{"labels", k.given}}), json(k.stored)) << k.given.dump();
    EXPECT_EQ(ok("get_giving_labels"), json(k.stored)) << k.given.dump();
    // The stored column is compared as text, so key order and compact spacing count, not just the
    // values.
    EXPECT_EQ(text("SELECT labels FROM document_labels WHERE document_type = 'giving'"),
              json(k.stored).dump());
  }

  // In turn: a null label, a number for a label, a bare text instead of a record, and an array
  // with more entries than there are labels.
  for (const json& bad : {json{{"donor", nullptr}}, json{{"intro", 3}}, json("text"),
                          json::array({"1", "2", "3", "4", "5", "6", "7"})})
    EXPECT_NE(call("update_giving_labels", {{"labels", bad}}).ok, true) << bad.dump();
  EXPECT_FALSE(call("update_giving_labels").ok);
  EXPECT_EQ(ok("get_giving_labels"), json(from_array)) << "a refused update stores nothing";
}

// Reading treats a missing label differently from updating: here it takes its default, sentences
// included, whereas an update stores a missing sentence as empty. An intro stored as empty stays
// empty.
TEST_F(GivingTest, StoredWordingThatCannotBeReadGivesWayToTheDefaults) {
  const auto defaults = giving::default_giving_labels();
  GivingLabels only_intro = defaults;
  only_intro.intro = "";
  GivingLabels spaced = defaults;
  spaced.donor = "Friend";
  struct Case {
    std::string stored;
    GivingLabels read;
  };
  // One fault costs the whole record: with a repeated key, a label of the wrong kind or text after
  // the closing brace, nothing is salvaged and every label is the default. Padding is no fault and
  // is trimmed on reading.
  const std::vector<Case> cases{
      {R"({"intro":""})", only_intro},
      {R"({"donor":"  Friend \n"})", spaced},
      {"not json", defaults},
      {R"({"donor":"A","donor":"B"})", defaults},
      {R"({"donor":7})", defaults},
      {R"({"donor":"A"} trailing)", defaults},
  };
  for (const auto& k : cases) {
    exec("DELETE FROM document_labels WHERE document_type = 'giving'");
    auto c = db->lock();
    // The text is bound as a parameter, so it reaches the column exactly as written in the case,
    // quotes and backslashes included.
    auto st = c.prepare("INSERT INTO document_labels (document_type, labels) VALUES ('giving', ?1)");
    ASSERT_TRUE(st);
    st->bind_all(k.stored);
    ASSERT_TRUE(st->run());
    EXPECT_EQ(ok("get_giving_labels"), json(k.read)) << k.stored;
  }
}

TEST_F(GivingTest, ResettingTheWordingRemovesOnlyItsOwnRow) {
  EXPECT_EQ(ok("reset_giving_labels"), json(giving::default_giving_labels())) << "nothing saved yet";
  // A neighbour row of another document type, there to show that the reset deletes by type and
  // does not empty the table.
  exec("INSERT INTO document_labels (document_type, labels) VALUES ('invoice', '{\"title\":\"DUES\"}')");
  ok("update_giving_labels", {{"labels", {{"donor", "Member"}}}});
  EXPECT_EQ(ok("reset_giving_labels"), json(giving::default_giving_labels()));
  // One row left means the giving row was deleted, not overwritten with the default wording.
  EXPECT_EQ(count("document_labels"), 1);
  EXPECT_EQ(text("SELECT document_type FROM document_labels"), "invoice");
}

}  // namespace
}  // namespace velquorn::test
