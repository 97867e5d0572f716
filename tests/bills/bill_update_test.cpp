// Changing and deleting bills: which edits keep the posted entry and which replace it, the void
// status guard, the delete guards, and the bill list's filters.
#include <functional>

#include <fmt/format.h>

#include "bills/bills_fixture.h"

namespace velquorn::test {
namespace {

using BillUpdateTest = BillsTest;

// An entry is kept when its date, accounts and cent amounts come out the same after the edit.
// Vendor, due date, notes, line text and line order don't count towards that, and 60.001 still
// rounds to 60.00, so the sub-cent edit keeps the entry too.
TEST_F(BillUpdateTest, EditsThatLeaveTheEntryAloneKeepItAndOthersReplaceIt) {
  const auto other = vendor("Other Co");
  struct Case {
    std::string name;
    // Changes the stored bill's JSON in place; the whole bill is then sent back, as update_bill
    // expects.
    std::function<void(json&)> edit;
    bool replaced;
  };
  const std::vector<Case> cases = {
      {"notes", [](json& b) { b["notes"] = "n"; }, false},
      {"due date", [](json& b) { b["due_date"] = "2024-08-01"; }, false},
      {"vendor", [&](json& b) { b["vendor_id"] = other; }, false},
      {"line text", [](json& b) { b["line_items"][0]["description"] = "changed"; }, false},
      {"reorder", [](json& b) { std::swap(b["line_items"][0], b["line_items"][1]); }, false},
      {"sub-cent amount", [](json& b) { b["line_items"][0]["line_total"] = 60.001; }, false},
      {"bill date", [](json& b) { b["bill_date"] = "2024-06-02"; }, true},
      {"line amount", [](json& b) { b["line_items"][0]["line_total"] = 61; }, true},
      {"line account", [&](json& b) { b["line_items"][0]["account_id"] = account("6200"); }, true},
  };
  for (const auto& c : cases) {
    auto b = create(bill(acme, {line("Paper", 1, 60), line("Rent", 1, 40, "6200")}));
    const auto entry = b["journal_entry_id"].get<std::int64_t>();
    // Earlier cases leave their reversals in the same database, so each case compares with the
    // count taken before its own edit.
    const auto reversals = integer("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'reversal'");
    c.edit(b);
    ok("update_bill", {{"bill", b}});
    const auto after = load(b["id"]);
    // Replacing shows in two ways that must agree: the bill points to a new entry, and exactly one
    // reversal of the old one was added.
    EXPECT_EQ(after["journal_entry_id"].get<std::int64_t>() != entry, c.replaced) << c.name;
    EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'reversal'") - reversals,
              c.replaced ? 1 : 0)
        << c.name;
    // Lines are renumbered by their place in the array. After the reorder case the former second
    // line comes first and must have line_order 0.
    EXPECT_EQ(after["line_items"][0]["line_order"], 0) << c.name;
    EXPECT_EQ(after["bill_number"], b["bill_number"]) << c.name;
  }
}

// The entry follows the total: 50 posts, 0 takes the posting back so that payables return to zero,
// and 10 posts again.
TEST_F(BillUpdateTest, ZeroTotalsUnpostUnlessPaidAndZeroBillsPostWhenTheyGainATotal) {
  auto b = create(bill(acme, {line("Paper", 1, 50)}));
  // Quantity 1 and unit price 50 stay as they were, so the new total can come from nowhere but
  // line_total.
  b["line_items"][0]["line_total"] = 0;
  ok("update_bill", {{"bill", b}});
  EXPECT_TRUE(load(b["id"])["journal_entry_id"].is_null());
  EXPECT_DOUBLE_EQ(posted("2000"), 0);
  b["line_items"][0]["line_total"] = 10;
  ok("update_bill", {{"bill", b}});
  EXPECT_FALSE(load(b["id"])["journal_entry_id"].is_null());
  // With a payment on file, the entry stays and the balance goes negative while paid.
  pay(b["id"], 10);
  // Reloaded because the payment changed the stored bill's status and balance, which the older
  // copy doesn't show.
  b = load(b["id"]);
  b["line_items"][0]["line_total"] = 4;
  ok("update_bill", {{"bill", b}});
  const auto after = load(b["id"]);
  EXPECT_EQ(after["status"], "paid");
  // The total is now 4 and 10 has been paid, so the balance is 4 - 10 = -6. It is not cut off at
  // zero.
  EXPECT_DOUBLE_EQ(after["balance_due"].get<double>(), -6);
}

// Two separate guards: the first looks at the status being sent, the second at the status already
// stored. Each refusal is followed by a read that shows the status didn't move.
TEST_F(BillUpdateTest, TheFormNeverVoidsOrReopensABill) {
  auto b = create(bill(acme, {line("Paper", 1, 50)}));
  // A copy, so that the bill's own JSON keeps its unpaid status.
  auto as_void = b;
  as_void["status"] = "void";
  EXPECT_EQ(refused("update_bill", {{"bill", as_void}}),
            "Validation error: Use Void to void a bill; saving the form can't void it.");
  EXPECT_EQ(load(b["id"])["status"], "unpaid");
  ok("void_bill", {{"id", b["id"]}});
  auto reopened = load(b["id"]);
  reopened["status"] = "unpaid";
  EXPECT_EQ(refused("update_bill", {{"bill", reopened}}), "Validation error: A void bill can't be changed.");
  EXPECT_EQ(load(b["id"])["status"], "void");
}

// The bill's date, 2024-06-01, falls inside the period closed through 2024-06-10. New notes keep
// the entry and are saved, but a total of 70 would need a different entry, so that edit is refused
// and the stored total stays 50.
TEST_F(BillUpdateTest, ClosedPeriodRefusesOnlyEditsThatChangeTheEntry) {
  auto b = create(bill(acme, {line("Paper", 1, 50)}));
  close_books("2024-06-10");
  b["notes"] = "fine";
  ok("update_bill", {{"bill", b}});
  b["line_items"][0]["line_total"] = 70;
  EXPECT_NE(refused("update_bill", {{"bill", b}}).find("closed"), std::string::npos);
  EXPECT_DOUBLE_EQ(load(b["id"])["total"].get<double>(), 50);
}

// Three outcomes: a posted bill can't be deleted, a zero bill with no entry can, and a voided bill
// that was paid can't.
TEST_F(BillUpdateTest, DeleteGuardsAndWhatADeleteTakesAway) {
  const auto widget = product("Widget");
  const auto posted_bill = create(bill(acme, {line("Paper", 1, 50)}));
  EXPECT_EQ(refused("delete_bill", {{"id", posted_bill["id"]}}),
            "Business rule violation: This bill is posted to your books and can't be deleted. Void it "
            "instead — that reverses its accounting entries.");
  const auto zero = create(bill(acme, {line("Free", 2, 0, "6400", {{"product_id", widget}})}));
  ok("delete_bill", {{"id", zero["id"]}});
  // Creating the zero bill put 2 on hand, so a result of 0 shows that the delete took the stock
  // back.
  EXPECT_DOUBLE_EQ(real("SELECT quantity_on_hand FROM products WHERE id = ?1", widget), 0);
  EXPECT_EQ(refused("get_bill", {{"id", zero["id"]}}), fmt::format("Not found: Bill {} not found", zero["id"].get<std::int64_t>()));
  // A voided bill with a payment still on file keeps its rows.
  const auto paid = create(bill(acme, {line("Ink", 1, 20)}));
  pay(paid["id"], 20);
  ok("void_bill", {{"id", paid["id"]}});
  // The bill is already void, so the posted-bill refusal no longer applies and the payment check
  // is the one that answers.
  EXPECT_EQ(refused("delete_bill", {{"id", paid["id"]}}),
            "Validation error: Cannot delete bill with existing payments. Mark as void instead.");
  EXPECT_EQ(load(paid["id"])["status"], "void");
}

// The list runs by bill date, newest first, and by newest bill within a date: c, then b, then a.
// The vectors are compared in order, so each case tests the sorting as well as the filter.
TEST_F(BillUpdateTest, ListFiltersAreExactAndInclusive) {
  const auto other = vendor("Other Co");
  const auto a = create(bill(acme, {line("a", 1, 1)}, {{"bill_date", "2024-06-01"}}));
  const auto b = create(bill(acme, {line("b", 1, 1)}, {{"bill_date", "2024-06-01"}}));
  const auto c = create(bill(other, {line("c", 1, 1)}, {{"bill_date", "2024-06-05"}}));
  // Pays the bill's whole total of 1, which makes c the one paid bill. The filter Paid finds
  // nothing because the match is case-sensitive.
  pay(c["id"], 1);
  struct Case {
    json filter;
    std::vector<json> ids;
  };
  const Case cases[] = {
      {json::object(), {c["id"], b["id"], a["id"]}},
      {{{"status", "Paid"}}, {}},
      {{{"status", "paid"}}, {c["id"]}},
      {{{"vendor_id", acme}}, {b["id"], a["id"]}},
      {{{"date_from", "2024-06-05"}}, {c["id"]}},
      {{{"date_to", "2024-06-01"}}, {b["id"], a["id"]}},
      {{{"date_from", ""}}, {c["id"], b["id"], a["id"]}},
      {{{"date_to", ""}}, {c["id"], b["id"], a["id"]}},  // a cleared date is no date, as for date_from
  };
  for (const auto& cs : cases) {
    std::vector<json> ids;
    for (const auto& row : ok("get_bills", {{"filter", cs.filter}})) ids.push_back(row["id"]);
    EXPECT_EQ(ids, cs.ids) << cs.filter.dump();
  }
  // List rows have 11 keys, against 26 for a bill read by get_bill. The exact count makes a change
  // to the row's shape show up here.
  EXPECT_EQ(ok("get_bills", {{"filter", json::object()}})[0].size(), 11u);
}

}  // namespace
}  // namespace velquorn::test
