// Merging a duplicate customer: the preview, the rows that move (every table that names a
// customer), the loser's deactivation and note, the primary contact left on the survivor, the
// closed-period and filed-sales-tax guards, the audit entry, and the one transaction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text_cut.h"
#include "customers/customers_fixture.h"
#include "db/database.h"
#include "models/sales/customer.h"
#include "services/sales/customer_merge_service.h"

namespace velquorn::test {
namespace {

// Merges pairs of customers and checks what the merge moves, writes and refuses. A typical test
// creates a survivor and a loser, gives them rows with add_row or add_contact, calls merge, and
// then reads the tables through rows_of, notes, active and primary_names. A refusal is judged by
// its exact text and, where it matters, by the absence of change: rows still with their holder and
// the loser still active. The guards depend on the closing date and the sales tax filings, so
// tests set those up before they merge. The last tests break a guard, break a move, and undo a
// caller's transaction.
constexpr std::string_view kNoteTail =
    " \u2014 its invoices, estimates, orders and credits now belong to that record.";

// Listed in the order the preview reports its tables, since the expected preview is built by
// walking this list. A further table that the merge moves has to be added at the matching place,
// and add_row must be able to fill it.
const std::vector<std::string> kEveryTable = {
    "invoices",         "estimates",         "sales_orders",      "recurring_invoices",
    "customer_credits", "received_payments", "bank_rules",        "projects",
    "time_entries",     "mileage_entries",   "customer_contacts", "sales_receipts",
    "journal_entries"};

class MergeTest : public CustomersTest {
 protected:
  Reply merge(std::int64_t survivor, std::int64_t loser) {
    return call("merge_customers", {{"survivorId", survivor}, {"loserId", loser}});
  }
  json preview(std::int64_t loser) { return ok("preview_customer_merge", {{"loserId", loser}}); }
  std::int64_t rows_of(const std::string& table, std::int64_t customer_id) {
    // A table name cannot be bound as a parameter, so it is formatted into the statement; the
    // names come from the lists in these tests.
    return integer(fmt::format("SELECT COUNT(*) FROM {} WHERE customer_id = ?1", table),
                   customer_id);
  }
  std::optional<std::string> notes(std::int64_t id) {
    return text("SELECT notes FROM customers WHERE id = ?1", id);
  }
  bool active(std::int64_t id) {
    return integer("SELECT is_active FROM customers WHERE id = ?1", id) == 1;
  }
  std::vector<std::string> primary_names(std::int64_t customer_id) {
    std::vector<std::string> out;
    for (const auto& c : ok("get_customer_contacts", {{"customerId", customer_id}}))
      if (c["is_primary"] == true) out.push_back(c["name"]);
    return out;
  }
  std::int64_t audit_rows() {
    return integer("SELECT COUNT(*) FROM audit_log WHERE action = 'UPDATE'");
  }
};

TEST_F(MergeTest, RefusesEqualIdsAndMissingCustomers) {
  const auto a = company("A");
  // 404 does not exist, yet equal ids get the message about picking two, so they are compared
  // before the customers are looked up. With two missing customers the survivor is the one named,
  // so it is looked up first.
  EXPECT_EQ(merge(404, 404).text, "Validation error: Pick two different customers to merge.");
  EXPECT_EQ(merge(a, a).text, "Validation error: Pick two different customers to merge.");
  EXPECT_EQ(merge(404, 405).text, "Not found: Customer 404 not found");
  EXPECT_EQ(merge(a, 405).text, "Not found: Customer 405 not found");
  EXPECT_EQ(merge(405, a).text, "Not found: Customer 405 not found");
  EXPECT_TRUE(active(a));
  EXPECT_EQ(audit_rows(), 0);
  EXPECT_EQ(refused("merge_customers", {{"survivorId", a}}),
            "invalid args `loserId` for command `merge_customers`: command merge_customers "
            "missing required key loserId");
}

TEST_F(MergeTest, EveryRowThatNamesTheLoserMovesAndTheLoserIsDeactivated) {
  const auto keep = customer({{"company_name", "Keep Co"}, {"customer_number", "C-7"},
                              {"notes", "Key account"}});
  const auto dupe = customer({{"company_name", "Dupe Co"}, {"email", "d@dupe.co"}});
  // The survivor owns one invoice already and the loser will have two, so 1 + 2 = 3 must be there
  // afterwards. The other tables go from 0 to 1.
  add_row("invoices", keep);
  for (const auto& t : kEveryTable) add_row(t, dupe);
  add_row("invoices", dupe);  // a second one, to see the count

  // The preview is an array of [table, count] pairs; tables without rows are left out, as the
  // empty array after the merge shows.
  json expected_preview = json::array();
  for (const auto& t : kEveryTable)
    expected_preview.push_back(json::array({t, t == "invoices" ? 2 : 1}));
  EXPECT_EQ(preview(dupe), expected_preview);

  ASSERT_TRUE(merge(keep, dupe).ok);
  for (const auto& t : kEveryTable) {
    SCOPED_TRACE(t);
    EXPECT_EQ(rows_of(t, dupe), 0);
    EXPECT_EQ(rows_of(t, keep), t == "invoices" ? 3 : 1);
  }
  EXPECT_EQ(preview(dupe), json::array());

  EXPECT_FALSE(active(dupe));
  EXPECT_EQ(notes(dupe), "Merged into Keep Co (customer C-7)" + std::string(kNoteTail));
  // The survivor keeps its own details.
  const json survivor = ok("get_customer", {{"id", keep}});
  EXPECT_EQ(survivor["notes"], "Key account");
  EXPECT_EQ(survivor["is_active"], true);
  EXPECT_EQ(survivor["company_name"], "Keep Co");
  // Row version 0 shows that the merge did not write to the survivor's own row.
  EXPECT_EQ(integer("SELECT row_version FROM customers WHERE id = ?1", keep), 0);

  EXPECT_EQ(text("SELECT old_values FROM audit_log WHERE table_name = 'customers' AND "
                 "action = 'UPDATE' AND record_id = ?1",
                 dupe),
            R"({"customer":"Dupe Co","is_active":true})");
  // The 14 records are one row in each of the 13 tables plus the second invoice.
  EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE table_name = 'customers' AND "
                 "action = 'UPDATE' AND record_id = ?1",
                 dupe),
            fmt::format(R"({{"customer":"Dupe Co","is_active":false,"merged_into":{},)"
                        R"("merged_into_name":"Keep Co","records_moved":14}})",
                        keep));
}

TEST_F(MergeTest, ALoserWithoutRowsIsStillDeactivatedWithItsNote) {
  struct Case {
    const char* label;
    json survivor;
    std::optional<std::string> loser_notes;
    std::string expected_notes;  // with {note} for the merge note
  };
  const std::string note_no_number =
      "Merged into Keep Co (customer \u2014)" + std::string(kNoteTail);
  // Missing and empty notes both become the bare note, without a leading line break; existing
  // notes stay and the note follows on a new line. The last case shows that the survivor may be
  // inactive.
  const std::vector<Case> cases = {
      {"no notes, survivor without number", {{"company_name", "Keep Co"}}, std::nullopt,
       note_no_number},
      {"empty notes", {{"company_name", "Keep Co"}}, "", note_no_number},
      {"notes kept, note on a new line", {{"company_name", "Keep Co"}}, "Old remark",
       "Old remark\n" + note_no_number},
      {"an inactive survivor with a number",
       {{"company_name", "Keep Co"}, {"customer_number", "K-1"}, {"is_active", false}},
       std::nullopt, "Merged into Keep Co (customer K-1)" + std::string(kNoteTail)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    json survivor = k.survivor;
    const auto keep = customer(survivor);
    json loser = {{"first_name", "Ann"}};
    if (k.loser_notes) loser["notes"] = *k.loser_notes;
    const auto dupe = customer(loser);
    EXPECT_EQ(preview(dupe), json::array());
    ASSERT_TRUE(merge(keep, dupe).ok);
    EXPECT_FALSE(active(dupe));
    EXPECT_EQ(notes(dupe), k.expected_notes);
    // The audit entry is written even when nothing moved, with a count of 0.
    EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE record_id = ?1 AND action = 'UPDATE'",
                   dupe),
              fmt::format(R"({{"customer":"Ann","is_active":false,"merged_into":{},)"
                          R"("merged_into_name":"Keep Co","records_moved":0}})",
                          keep));
    // A survivor without a customer number clears the way for the next case's number.
    exec("UPDATE customers SET customer_number = NULL");
  }

  // Merged again (an inactive loser may be merged once more): a second note line.
  const auto keep = company("Keep Co");
  const auto dupe = company("Again");
  ASSERT_TRUE(merge(keep, dupe).ok);
  ASSERT_TRUE(merge(keep, dupe).ok);
  EXPECT_EQ(notes(dupe), note_no_number + "\n" + note_no_number);
}

TEST_F(MergeTest, DisplayNames) {
  struct Case {
    std::optional<std::string> company, first, last;
    std::string expected;
  };
  // A company name wins as soon as it is present, even when empty, so the second case gives an
  // empty name. The customer list differs there: it shows the person's names when the company name
  // is empty. Blanks around a lone first name are trimmed.
  const Case cases[] = {
      {"Acme", "Ann", "Lee", "Acme"},     {"", "Ann", "Lee", ""},
      {std::nullopt, "Ann", std::nullopt, "Ann"},
      {std::nullopt, std::nullopt, "Lee", "Lee"},
      {std::nullopt, "Ann", "Lee", "Ann Lee"},
      {std::nullopt, " Ann ", std::nullopt, "Ann"},
      {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const auto& k : cases) {
    models::Customer c;
    c.company_name = k.company;
    c.first_name = k.first;
    c.last_name = k.last;
    EXPECT_EQ(customer_merge_service::display_name(c), k.expected);
  }
}

TEST_F(MergeTest, TheSurvivorEndsWithAtMostOnePrimaryContact) {
  struct Case {
    const char* label;
    std::vector<std::pair<const char*, bool>> survivor_contacts, loser_contacts;
    bool second_loser_primary = false;  // a second primary left by an older writer
    std::vector<std::string> expected;
  };
  // When both sides bring a primary, the survivor's keeps the mark and Lou becomes an ordinary
  // contact. The loser's mark survives the move if the survivor has none. In the last case Lou and
  // Lia are both marked beforehand, and a single one, Lou, may remain.
  const std::vector<Case> cases = {
      {"both have one: the survivor's stays", {{"Sam", true}, {"Sid", false}},
       {{"Lou", true}, {"Lia", false}}, false, {"Sam"}},
      {"only the loser has one: it stays", {{"Sid", false}}, {{"Lou", true}}, false, {"Lou"}},
      {"neither has one", {{"Sid", false}}, {{"Lia", false}}, false, {}},
      {"the loser had two", {}, {{"Lou", true}, {"Lia", false}}, true, {"Lou"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    const auto keep = company(std::string("Keep ") + k.label);
    const auto dupe = company(std::string("Dupe ") + k.label);
    for (const auto& [name, primary] : k.survivor_contacts) add_contact(keep, name, primary);
    for (const auto& [name, primary] : k.loser_contacts) add_contact(dupe, name, primary);
    // Creating a second primary contact would clear the first, so the extra mark is set by SQL on
    // the loser's contacts together.
    if (k.second_loser_primary)
      exec(fmt::format("UPDATE customer_contacts SET is_primary = 1 WHERE customer_id = {}", dupe));
    ASSERT_TRUE(merge(keep, dupe).ok);
    // Contacts that lose the mark must still move: the first case ends with 2 + 2 = 4.
    EXPECT_EQ(rows_of("customer_contacts", keep),
              static_cast<std::int64_t>(k.survivor_contacts.size() + k.loser_contacts.size()));
    EXPECT_EQ(primary_names(keep), k.expected);
  }
}

TEST_F(MergeTest, ADocumentInTheClosedPeriodBlocksTheMerge) {
  // A third customer's entry inside the closed period. The cases that go through show that the
  // guard looks at the two merged customers and not at the whole ledger.
  const auto before = company("Early Bird");
  add_row("journal_entries", before, "2024-02-01");
  close_books("2024-03-31");
  struct Case {
    const char* label;
    const char* table;
    bool on_loser;
    std::vector<std::string> dates;
    std::optional<std::string> blocked_date;  // nullopt: the merge goes through
  };
  // The closed-through day belongs to the closed period and the day after does not. With dates
  // 2024-01-10, 2024-05-01 and 2024-02-20 the May one lies outside, so the refusal names
  // 2024-02-20, the later of the two inside. The survivor's documents are tested as well, although
  // they would stay where they are.
  const std::vector<Case> cases = {
      {"an invoice dated the closed-through day", "invoices", true, {"2024-03-31"}, "2024-03-31"},
      {"an invoice dated the day after", "invoices", true, {"2024-04-01"}, std::nullopt},
      {"the latest closed date is named", "estimates", true,
       {"2024-01-10", "2024-05-01", "2024-02-20"}, "2024-02-20"},
      {"a voided invoice counts", "invoices", true, {"2024-01-15"}, "2024-01-15"},
      {"the survivor's sales order", "sales_orders", false, {"2024-03-01"}, "2024-03-01"},
      {"a sales receipt moves, so it is tested", "sales_receipts", true, {"2024-03-15"},
       "2024-03-15"},
      {"a received payment is not a dated sales document", "received_payments", true,
       {"2024-03-15"}, std::nullopt},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    const auto keep = company(std::string("Keep ") + k.label);
    const auto dupe = customer({{"first_name", "Dee"}, {"last_name", k.label}});
    const auto holder = k.on_loser ? dupe : keep;
    for (const auto& d : k.dates) add_row(k.table, holder, d);
    // Picked by the start of the label, so rewording that label would leave the invoice unvoided.
    // The update hits the invoices of earlier cases too, which are finished by then.
    if (std::string_view(k.label).starts_with("a voided")) exec("UPDATE invoices SET status = 'void'");
    // Taken anew for this case, because merges that went through earlier have added entries of
    // their own.
    const auto audits = audit_rows();
    auto r = merge(keep, dupe);
    if (!k.blocked_date) {
      EXPECT_TRUE(r.ok) << r.text;
      EXPECT_EQ(rows_of(k.table, keep), static_cast<std::int64_t>(k.dates.size()));
      continue;
    }
    const std::string name = k.on_loser ? fmt::format("Dee {}", k.label)
                                        : std::string("Keep ") + k.label;
    EXPECT_EQ(r.text,
              fmt::format("Validation error: {} has a document dated {}, inside the period "
                          "closed through 2024-03-31. Merging would move it to another customer "
                          "and change what that closed period reports. Reopen the period first "
                          "if that is genuinely what you intend.",
                          unicode::echoed(name), *k.blocked_date));
    EXPECT_TRUE(active(dupe));
    EXPECT_EQ(rows_of(k.table, holder), static_cast<std::int64_t>(k.dates.size()));
    EXPECT_EQ(audit_rows(), audits);
  }
}

TEST_F(MergeTest, AJournalEntryInTheClosedPeriodBlocksTheMerge) {
  // Entries move with their customer, so one dated in the closed period holds the merge back
  // like a sales document would. A filed sales tax period does not concern them.
  exec("INSERT INTO tax_jurisdictions (id, name) VALUES (1, 'State')");
  exec("INSERT INTO sales_tax_filings (jurisdiction_id, period_start, period_end, filed_at) "
       "VALUES (1, '2024-04-01', '2024-04-30', '2024-05-20 10:00:00')");
  struct Case {
    const char* label;
    bool on_loser;
    const char* date;
    bool blocked;
    std::int64_t keep = 0, dupe = 0;
  };
  // The filed period covers April while the books are closed through March, so the entry of
  // 2024-04-05 meets the filing and not the closing, and its merge goes through.
  std::vector<Case> cases = {
      {"the loser's entry inside the closed period", true, "2024-03-10", true},
      {"the survivor's entry on the closed-through day", false, "2024-03-31", true},
      {"an entry after the closed period, in a filed tax period", true, "2024-04-05", false},
  };
  // Customers and entries for all the cases are made before the books are closed, so the entries
  // already exist when the closing date is set. The ids are kept in the cases for the second loop,
  // which does the merging.
  for (auto& k : cases) {
    k.keep = company(std::string("Keep ") + k.label);
    k.dupe = company(std::string("Dupe ") + k.label);
    add_row("journal_entries", k.on_loser ? k.dupe : k.keep, k.date);
  }
  close_books("2024-03-31");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    auto r = merge(k.keep, k.dupe);
    if (!k.blocked) {
      EXPECT_TRUE(r.ok) << r.text;
      EXPECT_EQ(rows_of("journal_entries", k.keep), 1);
      EXPECT_FALSE(active(k.dupe));
      continue;
    }
    EXPECT_EQ(r.text,
              fmt::format("Validation error: {} has a document dated {}, inside the period "
                          "closed through 2024-03-31. Merging would move it to another customer "
                          "and change what that closed period reports. Reopen the period first "
                          "if that is genuinely what you intend.",
                          unicode::echoed(fmt::format("{} {}", k.on_loser ? "Dupe" : "Keep", k.label)), k.date));
    EXPECT_EQ(rows_of("journal_entries", k.on_loser ? k.dupe : k.keep), 1);
    EXPECT_TRUE(active(k.dupe));
  }
}

TEST_F(MergeTest, ADocumentInAFiledSalesTaxPeriodBlocksTheMerge) {
  exec("INSERT INTO tax_jurisdictions (id, name) VALUES (1, 'State')");
  // A filing counts once filed_at is set, so the second quarter, with NULL there, blocks nothing.
  // This test does not close the books, which leaves the filings as the reason for a refusal.
  exec("INSERT INTO sales_tax_filings (jurisdiction_id, period_start, period_end, filed_at) "
       "VALUES (1, '2024-01-01', '2024-03-31', '2024-04-20 10:00:00'), "
       "(1, '2024-04-01', '2024-06-30', NULL)");
  struct Case {
    const char* label;
    const char* table;
    bool on_loser;
    const char* date;
    bool blocked;
  };
  // Both ends of the period belong to it: 2024-01-01 and 2024-03-31 are refused.
  const Case cases[] = {
      {"an estimate in the filed quarter", "estimates", true, "2024-02-10", true},
      {"an estimate in a quarter not yet filed", "estimates", true, "2024-05-10", false},
      {"the survivor's invoice on the period's last day", "invoices", false, "2024-03-31", true},
      {"a sales receipt in the filed quarter", "sales_receipts", true, "2024-01-05", true},
      {"a sales order on the first day", "sales_orders", true, "2024-01-01", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    const auto keep = company(std::string("Keep ") + k.label);
    const auto dupe = company(std::string("Dupe ") + k.label);
    add_row(k.table, k.on_loser ? dupe : keep, k.date);
    auto r = merge(keep, dupe);
    if (!k.blocked) {
      EXPECT_TRUE(r.ok) << r.text;
      continue;
    }
    EXPECT_EQ(r.text,
              fmt::format("Validation error: {} has a document dated {}, inside a sales tax "
                          "period already filed (through 2024-03-31). Merging would change the "
                          "detail behind a return you have already submitted.",
                          unicode::echoed(fmt::format("{} {}", k.on_loser ? "Dupe" : "Keep", k.label)), k.date));
    EXPECT_TRUE(active(dupe));
  }
}

TEST_F(MergeTest, AGuardThatCannotLookRefusesTheMerge) {
  const auto keep = company("Keep");
  const auto dupe = company("Dupe");
  add_row("invoices", dupe);
  // With its table renamed the guard's query fails. The merge has to stop on that error, since
  // reading it as no filing found would let the move through unchecked.
  exec("ALTER TABLE sales_tax_filings RENAME TO sales_tax_filings_away");
  auto r = merge(keep, dupe);
  exec("ALTER TABLE sales_tax_filings_away RENAME TO sales_tax_filings");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text,
            "Database error: The action could not be finished because of a fault inside Velquorn.");
  EXPECT_EQ(rows_of("invoices", dupe), 1);
  EXPECT_TRUE(active(dupe));
}

TEST_F(MergeTest, AFailedMoveLeavesEveryRowWhereItWas) {
  const auto keep = company("Keep");
  const auto dupe = customer({{"company_name", "Dupe"}, {"notes", "as before"}});
  for (const auto& t : kEveryTable) add_row(t, dupe);
  // journal_entries is last in the preview's order, so a merge working in that order has moved the
  // other twelve tables when this fails. RAISE(ABORT) undoes the failing statement alone, so
  // getting those rows back takes a rollback of the whole merge.
  exec("CREATE TEMP TRIGGER refuse_move BEFORE UPDATE OF customer_id ON main.journal_entries "
       "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  EXPECT_EQ(merge(keep, dupe).text,
            "Database error: The change does not fit the records already kept, so it was not saved.");
  for (const auto& t : kEveryTable) {
    SCOPED_TRACE(t);
    EXPECT_EQ(rows_of(t, dupe), 1);
  }
  EXPECT_TRUE(active(dupe));
  EXPECT_EQ(notes(dupe), "as before");
  EXPECT_EQ(audit_rows(), 0);
}

TEST_F(MergeTest, InsideACallersTransactionTheMergeGoesWithIt) {
  const auto keep = company("Keep");
  const auto dupe = company("Dupe");
  add_row("invoices", dupe);
  {
    // The outer transaction is open on the connection before the merge starts. SQLite refuses a
    // BEGIN inside a transaction, so the merge has to work within the one it finds, and it must
    // not commit it.
    auto c = db->lock();
    auto tx = db::Transaction::begin(c);
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(customer_merge_service::merge_customers(*db, keep, dupe).has_value());
    EXPECT_EQ(rows_of("invoices", keep), 1);
    // The caller gives up: the merge goes back with its transaction.
  }
  // tx is destroyed before c, in reverse order of declaration, so it rolls back while the
  // connection is still held. Had the merge committed by itself, the invoice would now belong to
  // the survivor.
  EXPECT_EQ(rows_of("invoices", dupe), 1);
  EXPECT_TRUE(active(dupe));
}

}  // namespace
}  // namespace velquorn::test
