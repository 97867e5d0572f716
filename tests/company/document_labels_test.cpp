// The invoice wording: reading what is stored (and falling back on what cannot be read), storing
// in normal form, resetting, and the accountant's-copy guard.
#include <gtest/gtest.h>

#include "company_test_support.h"
#include "services/company/document_label_service.h"

namespace velquorn::test {
namespace {

namespace dl = document_label_service;

// Drives the invoice label commands against a database and compares the answer with the text held
// in the document_labels row. The fixture's two helpers go round the commands: one plants
// arbitrary text, the other reads the row back, so what a command answers and what it stores are
// checked apart. These standard texts are the expected result wherever a label is missing or blank
// or the row cannot be read. Their key order matters, because several tests compare the dumped
// text. The last two tests call the service's functions directly, without a database.
const json kDefaults = json::parse(R"({"title":"INVOICE","number":"Invoice #",
  "date":"Invoice Date","due_date":"Due Date","bill_to":"Bill To","ship_to":"Ship To",
  "subtotal":"Subtotal","total":"Total","amount_paid":"Amount Paid","balance_due":"Balance Due",
  "notes":"Notes","terms":"Terms & Conditions","intro":"","footer":""})");

// The base comes by value, so the shared defaults stay as they are. Changing a key that exists
// keeps its place, which the comparisons of dumped text rely on.
json with(json base, std::initializer_list<std::pair<const char*, const char*>> changes) {
  for (const auto& [k, v] : changes) base[k] = v;
  return base;
}

class DocumentLabelsTest : public SettingsCommandsTest {
 protected:
  // Writes any text past the update command's checks, which is how the unreadable rows get in. A
  // failed ASSERT leaves just this helper, and the calling test goes on.
  void store_raw(std::string_view document_type, std::string_view text) {
    auto c = db->lock();
    auto st = c.prepare("INSERT OR REPLACE INTO document_labels (document_type, labels) VALUES (?1, ?2)");
    ASSERT_TRUE(st);
    st->bind_all(document_type, text);
    ASSERT_TRUE(st->run());
  }
  std::string stored(std::string_view document_type = "invoice") {
    return sql_value(*db, fmt::format("SELECT labels FROM document_labels WHERE document_type = '{}'",
                                      document_type));
  }
};

TEST_F(DocumentLabelsTest, WhatIsStoredIsReadOrReplacedByTheDefaults) {
  struct Case {
    const char* label;
    std::optional<std::string> stored;  // nullopt: no row
    json answer;
  };
  // Two kinds of fallback are told apart. Text that does not parse, repeats a key or holds a value
  // of the wrong type loses the whole record, so the "DUES" beside a null total is dropped too. A
  // blank or absent label loses just itself. An array is read by position: two elements set title
  // and number, while fifteen are one more than the fourteen labels and give the defaults.
  const std::vector<Case> cases = {
      {"no row", std::nullopt, kDefaults},
      {"not JSON", "INVOICE please", kDefaults},
      {"a null value", R"({"title":"DUES","total":null})", kDefaults},
      {"a key twice", R"({"title":"DUES","title":"MORE DUES"})", kDefaults},
      {"text after the value", R"({"title":"DUES"} x)", kDefaults},
      {"a number", R"({"title":5})", kDefaults},
      {"an empty text", "", kDefaults},
      {"a bare string", R"("DUES")", kDefaults},
      {"fifteen elements", R"(["a","b","c","d","e","f","g","h","i","j","k","l","m","n","o"])",
       kDefaults},
      {"only a title", R"({"title":"REMINDER"})", with(kDefaults, {{"title", "REMINDER"}})},
      {"a blank title", R"({"title":"  "})", kDefaults},
      {"an empty total, an intro of blanks", R"({"total":"","intro":" \t "})", kDefaults},
      {"padded texts", R"({"notes":"\u00a0 Memo\n","footer":"  Thanks  "})",
       with(kDefaults, {{"notes", "Memo"}, {"footer", "Thanks"}})},
      {"an unknown key beside a known one", R"({"colour":"red","notes":"Remarks"})",
       with(kDefaults, {{"notes", "Remarks"}})},
      {"two array elements", R"(["DUES","Member #"])",
       with(kDefaults, {{"title", "DUES"}, {"number", "Member #"}})},
      {"white space around the value", " \n{\"title\":\"DUES\"}\n ",
       with(kDefaults, {{"title", "DUES"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears the previous case's row, so that "no row" holds whatever the order of the cases.
    sql(*db, "DELETE FROM document_labels");
    if (c.stored) store_raw("invoice", *c.stored);
    auto r = call("get_invoice_labels");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.value, c.answer);
    EXPECT_EQ(r.value.dump(), c.answer.dump());  // the fourteen keys, in order
    if (c.stored) {
      EXPECT_EQ(stored(), *c.stored);  // a read never rewrites the row
    }
  }
}

TEST_F(DocumentLabelsTest, UpdateStoresTheNormalFormAndAnswersIt) {
  json sent = kDefaults;
  sent["title"] = "  STATEMENT OF DUES  ";
  sent["intro"] = "  The dues below are outstanding.  ";
  // A blank label comes back as the standard "Bill To", which is why the expected object below
  // does not mention it.
  sent["bill_to"] = "";
  sent["colour"] = "red";
  sent["footer"] = std::string(4000, 'f');  // as long as a footer may be, kept whole
  auto r = call("update_invoice_labels", {{"labels", sent}});
  ASSERT_TRUE(r.ok) << r.text;
  json expected = with(kDefaults, {{"title", "STATEMENT OF DUES"},
                                   {"intro", "The dues below are outstanding."}});
  expected["footer"] = std::string(4000, 'f');
  EXPECT_EQ(r.value, expected);
  EXPECT_EQ(stored(), expected.dump());  // compact, all fourteen keys, no unknown key

  // Every label empty: the full standard wording is what is stored.
  json empty = kDefaults;
  for (auto& [k, v] : empty.items()) v = "";
  r = call("update_invoice_labels", {{"labels", empty}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.value, kDefaults);
  EXPECT_EQ(stored(), kDefaults.dump());
  EXPECT_EQ(sql_count(*db, "SELECT COUNT(*) FROM document_labels"), 1);
  // Two stores have happened by now, and neither left an audit row.
  EXPECT_EQ(sql_count(*db, "SELECT COUNT(*) FROM audit_log"), 0);
}

TEST_F(DocumentLabelsTest, ABadLabelsArgumentStoresNothing) {
  ASSERT_TRUE(call("update_invoice_labels", {{"labels", with(kDefaults, {{"title", "KEEP"}})}}).ok);
  const std::string before = stored();
  struct Case {
    json args;
    std::string text;
  };
  // Writing answers differently from reading: a null total in a stored row quietly gives the
  // defaults, but the same null in an argument is refused with the field's name.
  const std::vector<Case> cases = {
      {json::object(),
       "invalid args `labels` for command `update_invoice_labels`: command "
       "update_invoice_labels missing required key labels"},
      {{{"labels", {{"title", 7}}}},
       "invalid args `labels` for command `update_invoice_labels`: invalid value for field "
       "`title`: expected a string, found the number 7"},
      {{{"labels", {{"total", nullptr}}}},
       "invalid args `labels` for command `update_invoice_labels`: invalid value for field "
       "`total`: expected a string, found null"},
      {{{"labels", "INVOICE"}},
       "invalid args `labels` for command `update_invoice_labels`: expected an object of labels, "
       "found the string \"INVOICE\""},
  };
  for (const auto& c : cases) {
    auto r = call("update_invoice_labels", c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(stored(), before);
  }
}

TEST_F(DocumentLabelsTest, ResetRemovesOnlyTheInvoiceRow) {
  // A row of another document type stands by to show that the delete is limited to the invoice.
  store_raw("giving", R"({"title":"Giving Statement"})");
  auto r = call("reset_invoice_labels");  // without an invoice row
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.value, kDefaults);

  ASSERT_TRUE(call("update_invoice_labels", {{"labels", with(kDefaults, {{"title", "DUES"}})}}).ok);
  r = call("reset_invoice_labels");
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.value, kDefaults);
  // The row is gone, not overwritten with the defaults, although the answer looks the same either
  // way.
  EXPECT_EQ(sql_count(*db, "SELECT COUNT(*) FROM document_labels WHERE document_type = 'invoice'"), 0);
  EXPECT_EQ(stored("giving"), R"({"title":"Giving Statement"})");
}

TEST_F(DocumentLabelsTest, TwoStoresLeaveOneRowWithTheSecondRecordAndAFreshTime) {
  ASSERT_TRUE(call("update_invoice_labels", {{"labels", with(kDefaults, {{"title", "ONE"}})}}).ok);
  // Sets the time far back, since two stores within one second could otherwise carry equal times.
  sql(*db, "UPDATE document_labels SET updated_at = '2000-01-01 00:00:00'");
  // The title is not sent, so it ends as "INVOICE" and not as "ONE".
  ASSERT_TRUE(call("update_invoice_labels", {{"labels", {{"total", "Sum"}}}}).ok);
  EXPECT_EQ(sql_count(*db, "SELECT COUNT(*) FROM document_labels"), 1);
  EXPECT_EQ(stored(), with(kDefaults, {{"total", "Sum"}}).dump());  // replaced whole, not merged
  EXPECT_NE(sql_value(*db, "SELECT updated_at FROM document_labels"), "2000-01-01 00:00:00");
}

TEST_F(DocumentLabelsTest, AnAccountantsCopyReadsButNeitherStoresNorResets) {
  // Stored before the copy is marked, as the guard would refuse it afterwards.
  ASSERT_TRUE(call("update_invoice_labels", {{"labels", with(kDefaults, {{"title", "DUES"}})}}).ok);
  mark_as_accountant_copy(*db);
  const std::string before = stored();
  auto r = call("update_invoice_labels", {{"labels", kDefaults}});
  EXPECT_EQ(r.text, kCopyRefusal);
  r = call("reset_invoice_labels");
  EXPECT_EQ(r.text, kCopyRefusal);
  EXPECT_EQ(stored(), before);
  r = call("get_invoice_labels");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value["title"], "DUES");
}

TEST(InvoiceLabelsNormalForm, NormalisingTwiceChangesNothing) {
  dl::InvoiceLabels l = dl::default_invoice_labels();
  // An em space before and an ideographic space after: trimming covers Unicode white space, not
  // just blanks and tabs.
  l.title = "\u2003Dues\u3000";
  l.terms = "\t";
  l.intro = " x ";
  const auto once = dl::normalize_invoice_labels(l);
  EXPECT_EQ(once.title, "Dues");
  EXPECT_EQ(once.terms, "Terms & Conditions");
  EXPECT_EQ(once.intro, "x");
  // Texts are normalised when stored and again when read, so a second pass that changed anything
  // would make the answer differ from the row.
  EXPECT_EQ(dl::normalize_invoice_labels(once), once);
}

TEST(TitleCase, CapitalisesEachWordByTheFullMappings) {
  // A \x escape swallows every hex digit after it, so the literals are split before letters such
  // as "e" and "b". Two blanks between words stay two blanks, and letters after the first are
  // lowered.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"INVOICE", "Invoice"},
      {"sales  order", "Sales  Order"},
      {"", ""},
      {"\xC3\x9F" "tra\xC3\x9F" "e", "SStra\xC3\x9F" "e"},      // ß at a word's start is SS
      {"\xC3\x89T\xC3\x89\tnoël", "\xC3\x89t\xC3\xA9\tNo\xC3\xABl"},  // accents, a tab between words
      {"a\xC2\xA0" "b", "A\xC2\xA0" "B"},                     // the no-break space separates words
      {"o'NEIL-SMITH", "O'neil-smith"},                  // only white space starts a word
  };
  for (const auto& c : cases) EXPECT_EQ(dl::title_case(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace velquorn::test
