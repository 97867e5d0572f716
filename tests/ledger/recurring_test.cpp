// Recurring journal entries: the save rules, the schedule, posting the next occurrence and
// catching up everything due, and deleting a template.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ledger/ledger_fixture.h"
#include "models/sales/recurring_invoice.h"
#include "services/ledger/ledger_service.h"
#include "services/ledger/recurring_journal_service.h"

namespace velquorn::test {
namespace {

namespace rj = recurring_journal_service;
using models::RecurrenceFrequency;
using models::RecurringJournalEntry;

// The tests share a template builder, a saving step and a reader of posted dates, and otherwise go
// through the service's own calls. Several expected values depend on the fixture treating
// 2024-06-15 as today.
class RecurringTest : public LedgerTest {
 protected:
  // Builds a balanced template: 1200 debited to 6200 and 1200 credited to 1010. The spaces around
  // the name let a test see it trimmed on save. The debit line has no description while the credit
  // line has one, a difference that PostedEntriesCarryTheMemoOrTheName relies on.
  RecurringJournalEntry rent(std::string next, RecurrenceFrequency f = RecurrenceFrequency::Monthly,
                             std::int32_t every = 1) {
    RecurringJournalEntry t;
    t.name = "  Monthly rent  ";
    t.frequency = f;
    t.interval_count = every;
    t.next_run_date = std::move(next);
    models::JournalEntryLine debit;
    debit.account_id = account_id("6200");
    debit.debit_amount = 1200;
    models::JournalEntryLine credit;
    credit.account_id = account_id("1010");
    credit.credit_amount = 1200;
    credit.description = "Bank";
    t.lines = {debit, credit};
    return t;
  }
  // Uses EXPECT because gtest's fatal ASSERT macros only work in functions returning void. A
  // failed save is recorded with its error text and yields a default template. Tests should go on
  // with the returned value rather than their argument, since it carries the id and the cleaned-up
  // fields.
  RecurringJournalEntry save(const RecurringJournalEntry& t) {
    auto r = rj::store_recurring_journal_entry(*db, t);
    EXPECT_TRUE(r) << (r ? "" : r.error().to_string());
    return r.value_or(RecurringJournalEntry{});
  }
  // Reads the table directly, so a test compares what was stored and not what the service
  // reported. Sorting the YYYY-MM-DD text also sorts by calendar date.
  std::vector<std::string> posted_dates(std::int64_t template_id) {
    std::vector<std::string> out;
    // The lock is declared before the statement, so the statement is destroyed first, while the
    // lock is still in scope.
    auto c = db->lock();
    auto st = c.prepare("SELECT entry_date FROM journal_entries WHERE recurring_entry_id = ?1 ORDER BY entry_date");
    if (!st) return out;
    st->bind_all(template_id);
    while (*st->step()) out.push_back(*st->get_text(0));
    return out;
  }
};

// A start on the last day of its month stays on month ends: 2025-02-28 goes to 2025-03-31. In a
// leap year the 28th is an ordinary day, so 2024-02-28 goes to 2024-03-28. A day the target month
// lacks is cut back to its last day, as when 2025-01-30 gives 2025-02-28.
TEST_F(RecurringTest, ScheduleSteps) {
  struct Case {
    RecurrenceFrequency f;
    std::int32_t n;
    const char* from;
    const char* next;
  };
  using F = RecurrenceFrequency;
  // The count multiplies the period: Biweekly times 3 is 42 days, taking 2025-01-01 to 2025-02-12.
  // Zero returns the start date, a negative count steps backwards, and a count too large for the
  // calendar also returns the start date. An empty or impossible start is replaced by today, so
  // one month on gives 2024-07-15. The unpadded 2025-1-5 is still read as a date here, although
  // saving a template refuses that form.
  const Case cases[] = {
      {F::Monthly, 1, "2025-01-31", "2025-02-28"}, {F::Monthly, 1, "2024-01-31", "2024-02-29"},
      {F::Monthly, 1, "2025-02-28", "2025-03-31"}, {F::Monthly, 1, "2024-02-28", "2024-03-28"},
      {F::Monthly, 1, "2025-04-30", "2025-05-31"}, {F::Monthly, 1, "2025-01-30", "2025-02-28"},
      {F::Monthly, 1, "2025-12-15", "2026-01-15"}, {F::Monthly, 3, "2025-05-31", "2025-08-31"},
      {F::Quarterly, 1, "2025-11-30", "2026-02-28"}, {F::Yearly, 1, "2024-02-29", "2025-02-28"},
      {F::Yearly, 1, "2027-02-28", "2028-02-29"}, {F::Weekly, 1, "2025-12-29", "2026-01-05"},
      {F::Biweekly, 2, "2025-02-20", "2025-03-20"}, {F::Monthly, 0, "2025-01-15", "2025-01-15"},
      {F::Monthly, -1, "2025-03-31", "2025-02-28"}, {F::Quarterly, 2, "2025-01-15", "2025-07-15"},
      {F::Biweekly, 3, "2025-01-01", "2025-02-12"}, {F::Monthly, 1, "2025-02-30", "2024-07-15"},
      {F::Monthly, 1, "", "2024-07-15"},          {F::Weekly, 1, "2025-1-5", "2025-01-12"},
      {F::Yearly, 2000000000, "2025-01-15", "2025-01-15"}, {F::Weekly, 2000000000, "2025-01-15", "2025-01-15"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(recurring_invoice::next_run_date(c.f, c.from, c.n), c.next)
        << models::as_str(c.f) << " x" << c.n << " from '" << c.from << "'";
}

TEST_F(RecurringTest, SaveRulesInOrder) {
  // Each case starts from a fresh valid template and spoils it in the callback, so the message it
  // gets comes from that change and not from an earlier case.
  auto with = [&](auto change) {
    auto t = rent("2024-07-01");
    change(t);
    return t;
  };
  auto line = [&](std::string_view account, double debit, double credit) {
    models::JournalEntryLine l;
    l.account_id = account_id(account);
    l.debit_amount = debit;
    l.credit_amount = credit;
    return l;
  };
  // Amounts are judged after rounding to cents. In the two-line case 0.003 becomes 0.00, which
  // leaves one line with an amount, so the template is refused for too few lines before its
  // balance is considered.
  const std::pair<RecurringJournalEntry, std::string> cases[] = {
      {with([](auto& t) { t.name = " \t"; }), "Give the recurring entry a name, e.g. \"Monthly depreciation\""},
      {with([](auto& t) { t.next_run_date = ""; }), "Next entry date cannot be empty"},
      {with([](auto& t) { t.next_run_date = "2024-13-01"; }), "Next entry date must be a valid date in YYYY-MM-DD format"},
      {with([](auto& t) { t.next_run_date = "2024-7-1"; }), "Next entry date must be a valid date in YYYY-MM-DD format"},
      {with([](auto& t) { t.end_date = "2024/12/31"; }), "End date must be in YYYY-MM-DD format"},
      {with([](auto& t) { t.interval_count = 0; }), "Repeat every 1 or more periods"},
      {with([&](auto& t) { t.lines = {line("6200", 5, 0), line("1010", 0.003, 0)}; }),
       "A journal entry needs at least two lines with amounts"},
      {with([&](auto& t) { t.lines = {line("6200", -5, 0), line("1010", 0, 5)}; }),
       "Enter amounts as debits or credits, not negatives"},
      {with([&](auto& t) { t.lines = {line("6200", 5, 5), line("1010", 0, 5)}; }), "A line is a debit or a credit, not both"},
      {with([&](auto& t) {
         // The lines are rebuilt as a balanced pair first, so the unknown account is the one thing
         // wrong with them.
         t.lines = {line("6200", 5, 0), line("1010", 0, 5)};
         t.lines[1].account_id = 987654;
       }),
       "Every line needs an account"},
      {with([&](auto& t) { t.lines = {line("6200", 100.01, 0), line("1010", 0, 100)}; }),
       "The entry doesn't balance: debits 100.01, credits 100.00"},
      // Checked on the lines as they will post: three thirds of a cent short never save.
      {with([&](auto& t) {
         // Unrounded, the debits add up to exactly 1.00 and would match the credit. Rounded one by
         // one, 0.333, 0.333 and 0.334 each become 0.33, giving 0.99 against 1.00.
         t.lines = {line("6200", 0.333, 0), line("6300", 0.333, 0), line("6400", 0.334, 0), line("1010", 0, 1)};
       }),
       "The entry doesn't balance: debits 0.99, credits 1.00"},
      {with([](auto& t) { t.interval_count = 2000000000; t.frequency = RecurrenceFrequency::Yearly; }),
       "Repeating every 2000000000 periods from 2024-07-01 runs past the calendar; choose fewer periods."},
  };
  for (const auto& [t, message] : cases) {
    auto r = rj::store_recurring_journal_entry(*db, t);
    ASSERT_FALSE(r) << message;
    EXPECT_EQ(r.error().to_string(), "Validation error: " + message);
  }
  // None of the refused templates left a row behind, so validation comes before anything lasting
  // is written.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM recurring_journal_entries"), 0);
}

TEST_F(RecurringTest, SavedTemplateKeepsRoundedLinesWithAmounts) {
  auto t = rent("2024-07-01");
  models::JournalEntryLine dust;
  dust.account_id = account_id("6300");
  dust.debit_amount = 0.003;
  // Inserting at position 1 moves the bank credit from index 1 to index 2, which is why the credit
  // amount is set through lines[2] below.
  t.lines.insert(t.lines.begin() + 1, dust);
  // Rounds to 100.00 and so balances the credit. The 0.003 line rounds to zero and is dropped, and
  // the remaining two are numbered 1 and 2.
  t.lines[0].debit_amount = 100.004;
  t.lines[2].credit_amount = 100.00;
  t.memo = "   ";
  t.end_date = "  ";
  const auto saved = save(t);
  EXPECT_EQ(saved.name, "Monthly rent");
  // A memo or end date made up of spaces is stored as absent, not as blank text.
  EXPECT_EQ(saved.memo, std::nullopt);
  EXPECT_EQ(saved.end_date, std::nullopt);
  ASSERT_EQ(saved.lines.size(), 2u);
  EXPECT_DOUBLE_EQ(saved.lines[0].debit_amount, 100.00);
  EXPECT_EQ(saved.lines[1].line_order, 2);
  EXPECT_DOUBLE_EQ(saved.total, 100.00);
  const auto data = scalar_text("SELECT template_data FROM recurring_journal_entries WHERE id = ?1", *saved.id);
  // Compares the stored JSON as exact text, so renaming, reordering or leaving out a key fails
  // here. Line ids and account names are null in it, and the account is held by its id, which is
  // spliced in because it depends on the database.
  EXPECT_EQ(*data,
            R"({"lines":[{"id":null,"journal_entry_id":null,"account_id":)" + std::to_string(account_id("6200")) +
                R"(,"description":null,"debit_amount":100.0,"credit_amount":0.0,"line_order":1,"class_id":null,)"
                R"("location_id":null,"account_number":null,"account_name":null},{"id":null,"journal_entry_id":null,)"
                R"("account_id":)" + std::to_string(account_id("1010")) +
                R"(,"description":"Bank","debit_amount":0.0,"credit_amount":100.0,"line_order":2,"class_id":null,)"
                R"("location_id":null,"account_number":null,"account_name":null}]})");

  // The template now has an id, so saving it updates the existing row. An id with no row is an
  // error and does not create a template, as the ghost below shows.
  auto updated = saved;
  updated.is_active = false;
  EXPECT_FALSE(save(updated).is_active);
  auto ghost = saved;
  ghost.id = 999;
  EXPECT_EQ(rj::store_recurring_journal_entry(*db, ghost).error().to_string(), "Not found: Recurring entry 999 not found");
}

TEST_F(RecurringTest, NextOccurrencePostsMonthEndsAndStopsAtTheEnd) {
  auto t = rent("2024-01-31");
  t.end_date = "2024-03-31";
  const auto saved = save(t);
  std::vector<std::string> numbers;
  // The end date is inclusive: the third entry falls on 2024-03-31 itself and still posts. The
  // step from 2024-02-29 to 2024-03-31 shows that the month end is kept across a short month.
  for (const char* expected : {"2024-01-31", "2024-02-29", "2024-03-31"}) {
    auto g = rj::generate_next_recurring_entry(*db, *saved.id);
    ASSERT_TRUE(g) << g.error().to_string();
    EXPECT_EQ(g->entry_date, expected);
    EXPECT_EQ(g->name, "Monthly rent");
    EXPECT_DOUBLE_EQ(g->total, 1200);
    EXPECT_TRUE(is_system_number(g->entry_number, "JE-")) << g->entry_number;
  }
  auto ended = rj::generate_next_recurring_entry(*db, *saved.id);
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message, "\"Monthly rent\" ended on 2024-03-31; there is no next entry to post.");
  // Asking for the next entry of an ended template is an error, but the due run just passes over
  // it and succeeds with an empty list.
  auto due = rj::generate_due_recurring_entries(*db, "2024-12-31");
  ASSERT_TRUE(due);
  EXPECT_TRUE(due->empty());
  auto loaded = rj::load_recurring_journal_entry(*db, *saved.id);
  EXPECT_EQ(loaded->last_run_date, "2024-03-31");
  // The next date moves on to 2024-04-30 even though it lies past the end date. That comparison is
  // what marks the template as ended.
  EXPECT_EQ(loaded->next_run_date, "2024-04-30");
  EXPECT_DOUBLE_EQ(balance_of("6200"), 3600);
}

TEST_F(RecurringTest, DueRunCatchesUpThirtySixAtATime) {
  const auto saved = save(rent("2021-03-15"));  // 40 months before 2024-07-15
  // From 2021-03-15 to 2024-06-15 there are 40 monthly dates, both ends included. The run stops
  // after 36 of them, at 2024-02-15, and the template remains due.
  auto first = rj::generate_due_recurring_entries(*db, "2024-06-15");
  ASSERT_TRUE(first) << first.error().to_string();
  ASSERT_EQ(first->size(), 36u);
  EXPECT_EQ(first->front().entry_date, "2021-03-15");
  EXPECT_EQ(first->back().entry_date, "2024-02-15");
  EXPECT_TRUE(rj::is_recurring_entry_due(*rj::load_recurring_journal_entry(*db, *saved.id), "2024-06-15"));

  // The second run picks up at the stored next date and posts the remaining four, March to June. A
  // further run has nothing to do, so repeating the call posts no duplicates.
  auto second = rj::generate_due_recurring_entries(*db, "2024-06-15");
  ASSERT_TRUE(second);
  ASSERT_EQ(second->size(), 4u);
  EXPECT_EQ(second->back().entry_date, "2024-06-15");
  EXPECT_EQ(posted_dates(*saved.id).size(), 40u);
  EXPECT_TRUE(rj::generate_due_recurring_entries(*db, "2024-06-15")->empty());
}

TEST_F(RecurringTest, PausedTemplatesWaitForTheNextOccurrenceCommand) {
  auto t = rent("2024-06-01");
  t.is_active = false;
  const auto saved = save(t);
  // The template's date has already passed, so being paused is what keeps it out of the run.
  // Asking for its next entry by id ignores the pause.
  EXPECT_TRUE(rj::generate_due_recurring_entries(*db, "2024-06-15")->empty());
  auto g = rj::generate_next_recurring_entry(*db, *saved.id);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->entry_date, "2024-06-01");
  // A template whose next date lies ahead posts all the same on request.
  EXPECT_EQ(rj::generate_next_recurring_entry(*db, *saved.id)->entry_date, "2024-07-01");
}

TEST_F(RecurringTest, ClosedPeriodStopsTheRunKeepingWhatWasPostedBefore) {
  const auto early = save(rent("2024-01-15"));
  auto late_template = rent("2024-05-20");
  late_template.name = "Lease";
  const auto late = save(late_template);
  // The books are closed after both templates are saved. Saving accepts a next date in what will
  // be a closed period, and the refusal comes at posting.
  close_books("2024-02-29");
  // Both are due and the earlier next date goes first: its January date is closed, so the run
  // fails there and the later template is not attempted.
  auto r = rj::generate_due_recurring_entries(*db, "2024-06-15");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("so a new journal entry dated 2024-01-15 is not allowed"), std::string::npos);
  EXPECT_TRUE(posted_dates(*early.id).empty());
  EXPECT_TRUE(posted_dates(*late.id).empty());
  // The failed posting leaves the next date alone, so the same occurrence is tried again on the
  // next run.
  EXPECT_EQ(rj::load_recurring_journal_entry(*db, *early.id)->next_run_date, "2024-01-15");

  // Move "early" past the close: it posts March to June, then "late" posts May and June.
  auto moved = *rj::load_recurring_journal_entry(*db, *early.id);
  moved.next_run_date = "2024-03-15";
  save(moved);
  auto ok = rj::generate_due_recurring_entries(*db, "2024-06-15");
  ASSERT_TRUE(ok) << ok.error().to_string();
  EXPECT_EQ(posted_dates(*early.id), (std::vector<std::string>{"2024-03-15", "2024-04-15", "2024-05-15", "2024-06-15"}));
  // After 2024-05-20 the next date is 2024-06-20, which is past the run date of 2024-06-15, so one
  // entry is due.
  EXPECT_EQ(posted_dates(*late.id), (std::vector<std::string>{"2024-05-20"}));
}

TEST_F(RecurringTest, RunStopsAtTheFirstFailureWithEarlierTemplatesPosted) {
  const auto first = save(rent("2024-06-01"));
  auto second_t = rent("2024-06-10");
  second_t.name = "Broken";
  const auto second = save(second_t);
  auto third_t = rent("2024-06-12");
  third_t.name = "Never reached";
  const auto third = save(third_t);
  // The second template's account disappears after it was saved.
  const auto doomed = add_account("7100", "Temporary", 15);
  auto edited = second;
  edited.lines[0].account_id = doomed;
  save(edited);
  exec("DELETE FROM accounts WHERE id = " + std::to_string(doomed));

  auto r = rj::generate_due_recurring_entries(*db, "2024-06-15");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::NotFound);
  // The run is not one transaction: the first template's entry stays posted although the call as a
  // whole returns an error. The third template was due as well but is not tried.
  EXPECT_EQ(posted_dates(*first.id).size(), 1u);
  EXPECT_TRUE(posted_dates(*second.id).empty());
  EXPECT_TRUE(posted_dates(*third.id).empty());
  EXPECT_EQ(rj::load_recurring_journal_entry(*db, *second.id)->next_run_date, "2024-06-10");
}

TEST_F(RecurringTest, PostedEntriesCarryTheMemoOrTheName) {
  auto with_memo = rent("2024-06-01");
  with_memo.memo = " Office lease ";
  const auto a = save(with_memo);
  const auto b = save(rent("2024-06-02"));
  ASSERT_TRUE(rj::generate_due_recurring_entries(*db, "2024-06-15"));
  auto first = ledger_service::load_journal_entry(
      *db, scalar_int("SELECT id FROM journal_entries WHERE recurring_entry_id = ?1", *a.id));
  auto second = ledger_service::load_journal_entry(
      *db, scalar_int("SELECT id FROM journal_entries WHERE recurring_entry_id = ?1", *b.id));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->description, "Office lease");
  // A line without its own description takes the entry's text, while the credit line keeps "Bank".
  // The entry's text is the trimmed memo, or the template's name when there is no memo.
  EXPECT_EQ(first->lines[0].description, "Office lease");
  EXPECT_EQ(first->lines[1].description, "Bank");
  EXPECT_EQ(second->description, "Monthly rent");
  EXPECT_TRUE(first->is_posted);
}

TEST_F(RecurringTest, DeleteUnlinksPostedEntriesAndListOrder) {
  const auto a = save(rent("2024-06-01"));
  ASSERT_TRUE(rj::generate_next_recurring_entry(*db, *a.id));
  ASSERT_TRUE(rj::remove_recurring_journal_entry(*db, *a.id));
  // Deleting a template keeps the entry it posted and clears its link, so the books do not change.
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM journal_entries WHERE recurring_entry_id IS NULL"), 1);
  // Deleting an id that does not exist counts as success, whereas loading one is an error.
  EXPECT_TRUE(rj::remove_recurring_journal_entry(*db, 4242));

  auto paused = rent("2024-01-01");
  paused.name = "A paused";
  paused.is_active = false;
  save(paused);
  auto z = rent("2024-08-01");
  z.name = "Zeta";
  save(z);
  auto y = rent("2024-08-01");
  y.name = "Alpha";
  save(y);
  auto list = rj::query_recurring_journal_entries(*db);
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (const auto& t : *list) names.push_back(t.name);
  // Active templates come before paused ones, so "A paused" is last despite having the earliest
  // date and the first name. The two active ones share a date and are ordered by name, not by when
  // they were saved.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Zeta", "A paused"}));
  EXPECT_EQ(rj::load_recurring_journal_entry(*db, 4242).error().to_string(), "Not found: Recurring entry 4242 not found");
}

}  // namespace
}  // namespace velquorn::test
