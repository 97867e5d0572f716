// The return trip on real files: a copy exported and opened the real way, the accountant's entries
// made, changed and removed there under the review-only rule, sent back in a changes file, looked
// over and posted into the business's books once.
#include <gtest/gtest.h>

#include "accountant/accountant_fixture.h"
#include "common/file_io.h"
#include "support/not_a_file.h"
#include "support/books_invariants.h"

#include <cmath>

namespace velquorn::test {
namespace {

// Keeps two sets of books open side by side. The business's are reached through db, states and
// call, the accountant's copy through copy, copy_states and in_copy. SetUp exports the one and
// opens the other, so a test starts with a copy the business's books know they sent, and can
// compare what a command did on either side.
class AccountantChangesTest : public AccountantCopyTest {
 protected:
  void SetUp() override {
    AccountantCopyTest::SetUp();
    // Added before the export, so the class exists on both sides: the copy can put it on a line,
    // and the import finds it again by name.
    sql(*db, "INSERT INTO classes (name) VALUES ('East')");
    // An entry of the business's, which the copy carries and the accountant may not touch.
    business_entry = entry_call(states, "B-1", "2024-05-01", "6200", "1000", 40)["id"].get<std::int64_t>();
    // This file stays in out_dir() for the whole test. One test expects to see it in the folder
    // listing, and another hands it to the import as a file of the wrong kind.
    const fs::path copy_file = out_dir() / "copy.orvoaccountant";
    auto made = call("export_accountant_copy", {{"path", copy_file.string()}, {"passphrase", kPassphrase}});
    ASSERT_TRUE(made.ok) << made.text;
    ASSERT_TRUE(call("open_accountant_copy", {{"path", copy_file.string()}, {"passphrase", kPassphrase}}).ok);
    // Read after open_accountant_copy, because by then the active company is the copy. Its id
    // names the folder that holds the copy's database.
    const auto registry = company_registry_service::load_company_registry(root());
    ASSERT_TRUE(registry);
    copy_file_path = root() / "companies" / registry->active_id / "accounting.db";
    auto opened = db::Database::open(copy_file_path);
    ASSERT_TRUE(opened);
    copy = std::move(*opened);
    // The deleter does nothing because the copy member keeps ownership. The registry merely
    // borrows the database, and a deleting pointer here would free it twice.
    copy_states.manage(std::shared_ptr<db::Database>(copy.get(), [](db::Database*) {}));
    copy_states.manage(std::make_shared<app::DataRoot>(root()));
    copy_states.manage(std::make_shared<app::CompanyDir>(copy_file_path.parent_path()));
  }

  // A journal entry through the page's command: `debit` account debited, `credit` credited.
  json entry_call(app::StateRegistry& in, std::string number, std::string date,
                  std::string debit, std::string credit, double amount, bool with_class = false) {
    // The database comes from the registry passed in, so the account and class ids are looked up
    // in the same books the command writes to.
    db::Database& books = *in.find<db::Database>();
    json debit_line = {{"account_id", account_id(books, debit)}, {"debit_amount", amount}};
    // sql_count serves here to fetch one number, the id of the class, not to count rows. Only the
    // debit line gets the class.
    if (with_class) debit_line["class_id"] = sql_count(books, "SELECT id FROM classes WHERE name = 'East'");
    // The command table is the same for both sides. The registry given with it decides whose books
    // the entry lands in.
    auto r = call_command(table, in, "create_journal_entry",
                          {{"entry", {{"entry_number", number},
                                      {"entry_date", date},
                                      {"is_posted", true},
                                      {"lines", json::array({debit_line,
                                                             json{{"account_id", account_id(books, credit)},
                                                                  {"credit_amount", amount}}})}}}});
    // An EXPECT, since ASSERT cannot be used in a function that returns a value. After a failure
    // the id is 0, so callers can still read "id" from the result.
    EXPECT_TRUE(r.ok) << r.text;
    return json{{"id", r.ok ? r.value.get<std::int64_t>() : 0}};
  }

  // The counterpart of call for the copy: the same command table, run against copy_states.
  Reply in_copy(std::string_view name, json args = json::object()) {
    return call_command(table, copy_states, name, std::move(args));
  }

  // A changes file sealed by hand, for the cases the accountant's program never writes.
  fs::path hand_sealed(std::string_view name, const json& payload) {
    // The entry count is taken from the payload so that the two agree. The payload must therefore
    // hold "entries", even if it is an empty array.
    af::ChangesManifest m{1, "Alpha Books", "2025-01-01 09:00", "2025-01-02 10:00",
                          payload["entries"].size(), "2.2.3"};
    // The manifest and the payload are sealed as separate parts. The peek command shows facts
    // about the file with no passphrase given, while the entries need one.
    auto file = accountant_seal::seal_file(af::kChangesMagic, json(m).dump(), payload.dump(), kPassphrase);
    EXPECT_TRUE(file);
    const fs::path out = out_dir() / std::string(name);
    // If sealing failed, an empty file is written and the test goes on. The EXPECT above has
    // already marked it as failed.
    write_bytes(out, file ? *file : std::string());
    return out;
  }
  // The id the business recorded when SetUp exported the copy. A hand-made payload has to carry
  // it, or the import takes the file for one from other books.
  std::string sent_copy_id() { return sql_value(*db, "SELECT copy_id FROM accountant_copies_sent"); }

  // One line as a changes file spells it: the account goes by number and name, not by id, since it
  // has to be matched to an account in the receiving books. Class and location names are left out,
  // and a test adds them where it needs them.
  static json line(std::string number, std::string name, double debit, double credit) {
    return {{"account_number", number}, {"account_name", name}, {"debit", debit}, {"credit", credit}};
  }

  // The id from the business's books. The tests use it unchanged inside the copy, where it refers
  // to the same entry.
  std::int64_t business_entry = 0;
  fs::path copy_file_path;
  // Declared before copy_states, so it is destroyed after it. The registry holds a plain borrowed
  // pointer to this database and must go first.
  std::unique_ptr<db::Database> copy;
  app::StateRegistry copy_states;
};

TEST_F(AccountantChangesTest, EntriesMadeInTheCopyArePostedInTheBooksOnce) {
  // In the copy: the business's own writes are refused, the accountant's entries are not.
  auto customer = in_copy("create_customer", {{"customer", {{"company_name", "Nope"}}}});
  // The expected text stops just before the export time, which differs from run to run.
  ASSERT_FALSE(customer.ok);
  EXPECT_TRUE(customer.text.starts_with("Business rule violation: This is an accountant's copy of Alpha Books, exported "))
      << customer.text;
  // The entry with the later date is made first. Listing by id would give A-1 then A-2, listing by
  // date gives A-2 then A-1, so the order checked further down can tell the two apart.
  const auto later = entry_call(copy_states, "A-1", "2024-07-10", "6200", "1000", 100, true)["id"].get<std::int64_t>();
  const auto earlier = entry_call(copy_states, "A-2", "2024-07-01", "6200", "1000", 30)["id"].get<std::int64_t>();
  const auto dropped = entry_call(copy_states, "A-3", "2024-07-02", "6200", "1000", 7)["id"].get<std::int64_t>();
  EXPECT_EQ(sql_value(*copy, fmt::format("SELECT source_type FROM journal_entries WHERE id = {}", later)),
            "accountant");
  EXPECT_EQ(in_copy("remove_accountant_entry", {{"entryId", business_entry}}).text,
            "Business rule violation: Only your own journal entries can be removed from an "
            "accountant's copy.");
  // An id that matches no entry gets the same refusal as an entry of the business's.
  EXPECT_EQ(in_copy("remove_accountant_entry", {{"entryId", 999999}}).text,
            "Business rule violation: Only your own journal entries can be removed from an "
            "accountant's copy.");
  // The accountant's own entry can be changed in the copy; the business's cannot.
  const auto change = [&](std::int64_t id, std::string number, double amount) {
    db::Database& books = *copy_states.find<db::Database>();
    // Sends the whole entry again with both lines at the new amount. The date is the one A-2
    // already has, so for that entry the amount is all that changes.
    return in_copy("update_journal_entry",
                   {{"entry", {{"id", id},
                               {"entry_number", number},
                               {"entry_date", "2024-07-01"},
                               {"is_posted", true},
                               {"lines", json::array({json{{"account_id", account_id(books, "6200")},
                                                           {"debit_amount", amount}},
                                                      json{{"account_id", account_id(books, "1000")},
                                                           {"credit_amount", amount}}})}}}});
  };
  // A-2 was posted with 30 and becomes 35, so the account must move by 5. A move of 35 would mean
  // the old posting was left in place beside the new one.
  const double rent_before_change = posted_to(*copy, "6200");
  const auto own = change(earlier, "A-2", 35);
  ASSERT_TRUE(own.ok) << own.text;
  EXPECT_NEAR(posted_to(*copy, "6200"), rent_before_change + 5, 1e-9);
  // The mark of an accountant's entry has to survive an update, as the entry is still expected in
  // the list and in the changes file afterwards.
  EXPECT_EQ(sql_value(*copy, fmt::format("SELECT source_type FROM journal_entries WHERE id = {}", earlier)),
            "accountant");
  const auto theirs = change(business_entry, "B-1", 1);
  EXPECT_EQ(theirs.text,
            "Business rule violation: This is an accountant's copy: the business's entries can be "
            "reviewed but not changed. Your own journal entries can be.");
  // The refused change to B-1 asked for 1 in place of 40. An unchanged balance shows that nothing
  // of it was written.
  EXPECT_NEAR(posted_to(*copy, "6200"), rent_before_change + 5, 1e-9);

  const double rent_before_removal = posted_to(*copy, "6200");
  ASSERT_TRUE(in_copy("remove_accountant_entry", {{"entryId", dropped}}).ok);
  EXPECT_NEAR(posted_to(*copy, "6200"), rent_before_removal - 7, 1e-9);
  // Removal deletes the row itself. It does not leave a voided entry or add a reversing one.
  EXPECT_EQ(sql_count(*copy, fmt::format("SELECT count(*) FROM journal_entries WHERE id = {}", dropped)), 0);

  // The closed period keeps even the accountant's own entry.
  sql(*copy, "UPDATE company_settings SET period_closed_through = '2024-07-05' WHERE id = 1");
  // A-2 is dated 2024-07-01, which falls before the closing date of 2024-07-05, so its owner
  // cannot remove it either.
  auto closed = in_copy("remove_accountant_entry", {{"entryId", earlier}});
  EXPECT_TRUE(closed.text.starts_with("Validation error: The books are closed through 2024-07-05")) << closed.text;
  // The period is opened again so that A-2 can still be listed and sent in the steps below.
  sql(*copy, "UPDATE company_settings SET period_closed_through = NULL WHERE id = 1");

  auto listed = in_copy("get_accountant_entries");
  ASSERT_TRUE(listed.ok) << listed.text;
  // A-1 and A-2 remain: A-3 was removed, and the business's B-1 is not the accountant's to send.
  ASSERT_EQ(listed.value.size(), 2u);
  EXPECT_EQ(listed.value[0]["id"], earlier);  // by date, not by creation
  EXPECT_EQ(listed.value[1]["lines"][0]["class_name"], "East");
  // The credit line was given no class. The key is still there, holding null.
  EXPECT_EQ(listed.value[1]["lines"][1]["class_name"], nullptr);

  const fs::path changes = out_dir() / "entries.orvochanges";
  auto relative = in_copy("export_accountant_changes", {{"path", "entries.orvochanges"}, {"passphrase", kPassphrase}});
  EXPECT_TRUE(relative.text.starts_with("IO error: Choose where to save the file with a full path")) << relative.text;
  auto sent = in_copy("export_accountant_changes", {{"path", changes.string()}, {"passphrase", kPassphrase}});
  ASSERT_TRUE(sent.ok) << sent.text;
  EXPECT_EQ(sent.value["entry_count"], 2);
  EXPECT_EQ(sent.value["company_name"], "Alpha Books");
  // The finished export leaves just its own file beside the copy, with no working file left in the
  // folder.
  EXPECT_EQ(names_in(out_dir()), (std::vector<std::string>{"copy.orvoaccountant", "entries.orvochanges"}));

  // In the business's books: looked over, then posted once.
  auto peek = call("peek_accountant_changes", {{"path", changes.string()}});
  ASSERT_TRUE(peek.ok) << peek.text;
  // Peeking, without the passphrase, gives the business exactly the summary the accountant saw
  // when sending.
  EXPECT_EQ(peek.value, sent.value);
  auto preview = call("preview_accountant_changes", {{"path", changes.string()}, {"passphrase", kPassphrase}});
  ASSERT_TRUE(preview.ok) << preview.text;
  EXPECT_EQ(preview.value["new_count"], 2);
  EXPECT_EQ(preview.value["can_import"], true);
  EXPECT_EQ(preview.value["problems"], json::array());
  // Index 1 is A-1, as the file keeps the order by date. The match is shown as the number and name
  // of the account in these books.
  EXPECT_EQ(preview.value["entries"][1]["lines"][0]["matched_account"], "6200 Rent Expense");
  EXPECT_EQ(preview.value["entries"][1]["total"], 100.0);

  const double rent = posted_to(*db, "6200");
  auto imported = call("import_accountant_changes", {{"path", changes.string()}, {"passphrase", kPassphrase}});
  ASSERT_TRUE(imported.ok) << imported.text;
  ASSERT_EQ(imported.value.size(), 2u);
  // The sum also shows what was not posted: the business's own 40, which these books already hold,
  // and the removed 7.
  EXPECT_NEAR(posted_to(*db, "6200"), rent + 135, 1e-9);  // 100, and the changed 35
  const auto first = imported.value[0].get<std::int64_t>();
  // Just the first four characters of the number are compared. They show that A-2 was given a new
  // number of the ACC- kind, and the description is the one used for an entry sent without any.
  EXPECT_EQ(sql_value(*db, fmt::format("SELECT source_type || ' ' || substr(entry_number, 1, 4) || ' ' || "
                                       "description FROM journal_entries WHERE id = {}", first)),
            "accountant ACC- From your accountant: Journal entry");
  // One row for each posted entry. The count is read again after the second import, where it must
  // still be 2.
  EXPECT_EQ(sql_count(*db, "SELECT count(*) FROM accountant_entries_imported"), 2);
  EXPECT_EQ(sql_count(*db, "SELECT count(*) FROM journal_entry_lines l JOIN classes c ON c.id = l.class_id "
                           "WHERE c.name = 'East'"), 1);
  EXPECT_TRUE(books_invariants(*db));

  // A second import of the same file posts nothing.
  auto again = call("import_accountant_changes", {{"path", changes.string()}, {"passphrase", kPassphrase}});
  EXPECT_EQ(again.text, "Business rule violation: Every entry in this file is already in the books.");
  EXPECT_EQ(sql_count(*db, "SELECT count(*) FROM accountant_entries_imported"), 2);

  // And the copy cannot import into itself.
  auto inside = in_copy("import_accountant_changes", {{"path", changes.string()}, {"passphrase", kPassphrase}});
  // The import falls under the same review-only rule that refused the new customer at the start.
  EXPECT_TRUE(inside.text.starts_with("Business rule violation: This is an accountant's copy of")) << inside.text;
}

TEST_F(AccountantChangesTest, ThePreviewSaysWhatTheImportWillDo) {
  // Set in the business's books after the copy was made, since the preview judges dates by the
  // receiving books. The closing day itself counts as closed: an entry of 2024-06-30 is refused
  // and one of 2024-07-01 passes.
  sql(*db, "UPDATE company_settings SET period_closed_through = '2024-06-30' WHERE id = 1");
  const std::string id = sent_copy_id();
  // Two tolerances in one entry. The sides are 0.005 apart, and account 9999 does not exist here,
  // so the line is matched by its name, ignoring letter case.
  const json balanced = {{"entry_number", "X-1"}, {"entry_date", "2024-07-01"}, {"is_adjusting", true},
                         {"lines", {line("1000", "Cash", 100, 0), line("9999", "rent expense", 0, 99.995)}}};
  // Two cents apart, 100.00 against 99.98, which is past what the balance check forgives.
  const json unbalanced = {{"entry_number", "X-2"}, {"entry_date", "2024-07-01"}, {"is_adjusting", false},
                           {"lines", {line("1000", "Cash", 100, 0), line("6200", "Rent Expense", 0, 99.98)}}};
  const json closed = {{"entry_number", "X-3"}, {"entry_date", "2024-06-30"}, {"is_adjusting", false},
                       {"lines", {line("1000", "Cash", 5, 0), line("6200", "Rent Expense", 0, 5)}}};
  // September has 30 days, and neither the number 7777 nor the name is in the chart. One entry
  // thus carries two problems, the date first and the account second.
  const json no_day = {{"entry_number", "X-4"}, {"entry_date", "2024-09-31"}, {"is_adjusting", false},
                       {"lines", {line("1000", "Cash", 5, 0), line("7777", "Nowhere", 0, 5)}}};
  json classy = {{"entry_number", "X-5"}, {"entry_date", "2024-07-02"}, {"is_adjusting", false},
                 {"lines", {line("1000", "Cash", 5, 0), line("6200", "Rent Expense", 0, 5)}}};
  // Neither West nor Dock is set up in these books. A missing class or location gives a note on
  // the line and not a problem, so the entry could still be posted without them.
  classy["lines"][0]["class_name"] = "West";
  classy["lines"][0]["location_name"] = "Dock";
  const fs::path file =
      hand_sealed("mixed.orvochanges", {{"copy_id", id}, {"entries", {balanced, unbalanced, closed, no_day, classy}}});
  auto r = call("preview_accountant_changes", {{"path", file.string()}, {"passphrase", kPassphrase}});
  ASSERT_TRUE(r.ok) << r.text;
  const auto& e = r.value["entries"];
  EXPECT_EQ(e[0]["problems"], json::array());  // half a cent off balances; matched by name
  EXPECT_EQ(e[0]["lines"][1]["matched_account"], "6200 Rent Expense");
  EXPECT_EQ(e[1]["problems"], json::array({"Journal entry does not balance: Debits (100.00) != Credits (99.98)"}));
  EXPECT_EQ(e[2]["problems"],
            json::array({"Dated 2024-06-30, in a period closed through 2024-06-30. Reopen the period, "
                         "or ask the accountant to date it after."}));
  EXPECT_EQ(e[3]["problems"],
            json::array({"Its date 2024-09-31 isn't a real day.",
                         "There's no account here like 7777 Nowhere. Add it to the chart of accounts, "
                         "then import again."}));
  EXPECT_EQ(e[4]["problems"], json::array());
  EXPECT_EQ(e[4]["lines"][0]["note"],
            "class West isn't here, so it's left off; location Dock isn't here, so it's left off");
  // Problems in some entries hold back the whole file, though others are in order. The count of
  // new entries below still takes in all five, as it tells which are not yet imported and not
  // which are fit to post.
  EXPECT_EQ(r.value["can_import"], false);
  EXPECT_EQ(r.value["new_count"], 5);

  // The import refuses with the first entry problem and posts nothing.
  const auto entries_before = sql_count(*db, "SELECT count(*) FROM journal_entries");
  // The first entry has no problem, so the refusal comes from the second. The unchanged count
  // shows that the first was not posted ahead of it.
  auto refused = call("import_accountant_changes", {{"path", file.string()}, {"passphrase", kPassphrase}});
  EXPECT_EQ(refused.text,
            "Business rule violation: Journal entry does not balance: Debits (100.00) != Credits (99.98)");
  EXPECT_EQ(sql_count(*db, "SELECT count(*) FROM journal_entries"), entries_before);
}

// The file's entries are held to the line rules of a journal entry made here by hand: what
// create_journal_entry refuses, the changes file cannot post either.
TEST(AccountantChangesLines, TheJournalEntrysOwnLineRules) {
  // Each case goes straight to the line check, with no database, file or passphrase involved.
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> lines;  // debit, credit
    const char* refusal;                           // "" when the lines pass
  };
  // Amounts are rounded to cents before the sides are compared. So 10.004 becomes 10.00 and
  // balances with 10, while 0.005 becomes 0.01 and 0.001 becomes 0.00, which do not balance. The
  // negative and the huge amounts are equal on both sides, so a balance check alone would let them
  // through. Not-a-number makes every ordinary comparison false, so a plain "greater than the
  // limit" test would miss it.
  const Case cases[] = {
      {"balanced", {{10, 0}, {0, 10}}, ""},
      {"balanced once in whole cents", {{10.004, 0}, {0, 10}}, ""},
      {"no lines", {}, "Journal entry must have at least one line"},
      {"a negative debit", {{-5, 0}, {0, -5}}, "Line 1 debit amount cannot be negative"},
      {"a negative credit", {{0, -5}, {-5, 0}}, "Line 1 credit amount cannot be negative"},
      {"0.004 apart, a cent apart in cents", {{0.005, 0}, {0, 0.001}},
       "Journal entry does not balance: Debits (0.01) != Credits (0.00)"},
      {"a cent off", {{100, 0}, {0, 99.99}}, "Journal entry does not balance: Debits (100.00) != Credits (99.99)"},
      {"beyond what the books hold", {{1e308, 0}, {0, 1e308}},
       "Line 1 debit amount must be a number no larger than 999,999,999,999.99 either way"},
      {"not a number", {{std::nan(""), 0}, {0, 1}},
       "Line 1 debit amount must be a number no larger than 999,999,999,999.99 either way"},
  };
  for (const auto& c : cases) {
    // Nothing but the lines is filled in: the check is about them, not about the number or date.
    af::SentEntry entry;
    for (const auto& [debit, credit] : c.lines) {
      af::SentLine line;
      line.debit = debit;
      line.credit = credit;
      entry.lines.push_back(line);
    }
    const auto r = af::check_changes_entry_lines(entry);
    // A pass is turned into an empty text so that one comparison serves both outcomes. The message
    // is bare here, without the "Business rule violation: " that a command's reply puts in front.
    EXPECT_EQ(r ? std::string() : r.error().message, c.refusal) << c.what;
  }
}

// The line check lets 10.004 against 10 through, so the rounded amount has to be what is stored.
// Otherwise the posted entry would be out of balance by 0.004.
TEST_F(AccountantChangesTest, AnEntryIsPostedInWholeCents) {
  const json entry = {{"entry_number", "C-1"}, {"entry_date", "2024-07-01"}, {"is_adjusting", false},
                      {"lines", {line("6200", "Rent Expense", 10.004, 0), line("1000", "Cash", 0, 10)}}};
  const fs::path file = hand_sealed("cents.orvochanges", {{"copy_id", sent_copy_id()}, {"entries", {entry}}});
  auto r = call("import_accountant_changes", {{"path", file.string()}, {"passphrase", kPassphrase}});
  ASSERT_TRUE(r.ok) << r.text;
  // Compares with exactly 10, so a stored 10.004 would give a count of 0. The ACC- pattern keeps
  // the search to imported entries.
  EXPECT_EQ(sql_count(*db, "SELECT COUNT(*) FROM journal_entry_lines l JOIN journal_entries je ON je.id = "
                           "l.journal_entry_id WHERE je.entry_number LIKE 'ACC-%' AND l.debit_amount = 10"),
            1);
}

TEST_F(AccountantChangesTest, FilesThatMustNotPostLeaveTheBooksAsTheyWere) {
  const json ok_entry = {{"entry_number", "R-1"}, {"entry_date", "2024-07-01"}, {"is_adjusting", false},
                         {"lines", {line("6200", "Rent Expense", 10, 0), line("1000", "Cash", 0, 10)}}};
  const fs::path foreign =
      hand_sealed("foreign.orvochanges", {{"copy_id", "not-a-copy-of-ours"}, {"entries", {ok_entry}}});
  // The same entry twice in one file, neither of them in the books yet, so the repeat has to be
  // caught within the file.
  const fs::path repeated =
      hand_sealed("repeated.orvochanges", {{"copy_id", sent_copy_id()}, {"entries", {ok_entry, ok_entry}}});
  // With no entries there is nothing new to post, and the reply is the one given for a file that
  // was already imported.
  const fs::path empty = hand_sealed("empty.orvochanges", {{"copy_id", sent_copy_id()}, {"entries", json::array()}});
  const fs::path unreadable = out_dir() / "unreadable.orvochanges";
  {
    // Written as raw text because a json object cannot hold one key twice. The seal is sound and
    // the passphrase opens it, so the refusal must come from reading the payload.
    auto file = accountant_seal::seal_file(
        af::kChangesMagic,
        R"({"format":1,"company_name":"A","copy_exported_at":"x","sent_at":"y","entry_count":0,"app_version":"2.2.3"})",
        R"({"copy_id":"a","copy_id":"b","entries":[]})", kPassphrase);
    ASSERT_TRUE(file);
    write_bytes(unreadable, *file);
  }
  struct Case {
    const char* what;
    fs::path file;
    std::string passphrase;
    std::string text;
  };
  // Each text is compared with the start of the reply, so "Validation error: " alone checks just
  // the kind of refusal. The wrong passphrase is tried on the foreign file and gets the passphrase
  // message, which shows that the file is opened before its copy id is judged.
  const Case cases[] = {
      {"a foreign copy", foreign, std::string(kPassphrase),
       "Business rule violation: These entries come from a copy of Alpha Books that wasn't "
       "exported from these books, so they won't be imported here."},
      {"one entry number twice", repeated, std::string(kPassphrase), "Validation error: "},
      {"no entries", empty, std::string(kPassphrase),
       "Business rule violation: Every entry in this file is already in the books."},
      {"a repeated key", unreadable, std::string(kPassphrase),
       "The file opened, but what's inside isn't readable."},
      {"wrong passphrase", foreign, "river-stone-lamp-clouD",
       "Business rule violation: That passphrase doesn't open this file. Check it with your "
       "accountant \u2014 and that the file arrived whole."},
      {"a copy file", out_dir() / "copy.orvoaccountant", std::string(kPassphrase),
       "Validation error: That file is not an accountant's changes file from Velquorn."},
  };
  const auto entries = sql_count(*db, "SELECT count(*) FROM journal_entries");
  // The audit log is counted too, as a refused import must not leave a trace there either.
  const auto audits = sql_count(*db, "SELECT count(*) FROM audit_log");
  for (const auto& c : cases) {
    auto r = call("import_accountant_changes", {{"path", c.file.string()}, {"passphrase", c.passphrase}});
    ASSERT_FALSE(r.ok) << c.what;
    EXPECT_TRUE(r.text.starts_with(c.text)) << c.what << ": " << r.text;
    EXPECT_EQ(sql_count(*db, "SELECT count(*) FROM journal_entries"), entries) << c.what;
    // Zero, not a count taken beforehand: no import succeeds anywhere in this test.
    EXPECT_EQ(sql_count(*db, "SELECT count(*) FROM accountant_entries_imported"), 0) << c.what;
    EXPECT_EQ(sql_count(*db, "SELECT count(*) FROM audit_log"), audits) << c.what;
  }
  EXPECT_TRUE(books_invariants(*db));
}

// A path that names no file is refused in the program's words before anything is read: a NUL is
// not cut (the name before it is a sound changes file), and a folder or a pipe is named as such.
TEST_F(AccountantChangesTest, PathsThatNameNoFileAreRefusedInTheProgramsWords) {
  const json ok_entry = {{"entry_number", "R-1"}, {"entry_date", "2024-07-01"}, {"is_adjusting", false},
                         {"lines", {line("6200", "Rent Expense", 10, 0), line("1000", "Cash", 0, 10)}}};
  const fs::path sound =
      hand_sealed("sound.orvochanges", {{"copy_id", sent_copy_id()}, {"entries", {ok_entry}}});
  const fs::path pipe = out_dir() / "pipe.orvochanges";
  ASSERT_TRUE(make_fifo(pipe));
  // The NUL is added as a string of length one. Inside a plain literal it would end the text
  // there, and the path would be that of the sound file.
  const std::string nul = sound.string() + std::string(1, '\0') + "x";
  const struct {
    const char* what;
    // Kept as a string, so that the NUL travels to the command as part of the text.
    std::string path;
    std::string sentence;
  } cases[] = {
      {"a NUL in the path", nul, std::string(file_io::kNulInPathText)},
      {"a folder", out_dir().string(), "That path names a folder, not a file. Choose a file."},
      {"a named pipe", pipe.string(), "That path names a named pipe, not a file. Choose a file."},
  };
  const auto entries = sql_count(*db, "SELECT count(*) FROM journal_entries");
  for (const auto& c : cases) {
    // Every command here that reads a file from a given path is tried with the same arguments, the
    // peeks included, though they need no passphrase.
    for (const char* command : {"peek_accountant_changes", "preview_accountant_changes",
                                "import_accountant_changes", "peek_accountant_copy"}) {
      // Opening a pipe for reading normally waits until something opens it for writing. Nothing
      // does here, so a command that opened the path before checking what it names would hang the
      // test.
      auto r = call(command, {{"path", c.path}, {"passphrase", std::string(kPassphrase)}});
      ASSERT_FALSE(r.ok) << command << ", " << c.what;
      // The end of the reply is compared, which leaves open what a command puts before the
      // sentence.
      EXPECT_TRUE(r.text.ends_with(c.sentence)) << command << ", " << c.what << ": " << r.text;
    }
  }
  EXPECT_EQ(sql_count(*db, "SELECT count(*) FROM journal_entries"), entries);
  // The refused commands must leave the pipe in place. symlink_status looks at the entry itself
  // without opening it, so this check cannot hang.
  EXPECT_EQ(fs::symlink_status(pipe).type(), fs::file_type::fifo);
}

}  // namespace
}  // namespace velquorn::test
