/*
 * Keeps journal entry templates with a schedule and turns them into posted entries. Saving
 * validates the lines in the form they will be stored in, writes them as JSON and reads the row
 * back. Posting on request and the catch-up run both end in post_recurring_occurrence, which posts
 * the entry, links it to its template and advances next_run_date in one transaction. That stored
 * date is the only record of which occurrence comes next, so callers must pass a template as it
 * was last stored.
 */
#include "services/ledger/recurring_journal_service.h"
#include "common/text_cut.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "models/ledger/recurrence.h"
#include "models/row_read.h"
#include "services/company/validation_service.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::recurring_journal_service {

namespace {

// Uses absolute values so that a negative line counts as having an amount. A line of -5 thus
// reaches the refusal of negatives when a template is saved, instead of being dropped as empty.
bool has_amount(const models::JournalEntryLine& l) {
  return std::abs(l.debit_amount) > 0.004 || std::abs(l.credit_amount) > 0.004;
}

std::string_view trimmed(std::string_view s) { return validation_service::trim_white_space(s); }

// The date after `date` on the template's schedule, refused when the schedule cannot move past it.
Result<std::string> following_date(const RecurringJournalEntry& t, const std::string& date) {
  // A next date that is not later than the current one would leave the template due on the same
  // day forever. Saving checks this so such a schedule isn't stored, and posting checks it again
  // before writing anything.
  std::string next = recurrence::next_run_date(t.frequency, date, t.interval_count);
  if (next <= date)
    return fail(AppError::validation(fmt::format(
        "Repeating every {} periods from {} runs past the calendar; choose fewer periods.",
        t.interval_count, unicode::echoed(date))));
  return next;
}

}  // namespace

std::vector<models::JournalEntryLine> normalise_template_lines(
    const std::vector<models::JournalEntryLine>& lines) {
  // Builds new lines instead of copying, so ids and other fields not named here don't reach the
  // template. Numbers are given after the skip and have no gaps: amounts of 100, 0 and 100 give
  // two lines, numbered 1 and 2.
  std::vector<models::JournalEntryLine> out;
  std::int32_t order = 0;
  for (const auto& l : lines) {
    if (!has_amount(l)) continue;
    models::JournalEntryLine n;
    n.account_id = l.account_id;
    n.description = l.description;
    n.debit_amount = money::round_cents(l.debit_amount);
    n.credit_amount = money::round_cents(l.credit_amount);
    n.line_order = ++order;
    n.class_id = l.class_id;
    n.location_id = l.location_id;
    out.push_back(std::move(n));
  }
  return out;
}

Result<RecurringJournalEntry> store_recurring_journal_entry(db::Database& db,
                                                            const RecurringJournalEntry& t) {
  if (trimmed(t.name).empty())
    return fail(AppError::validation("Give the recurring entry a name, e.g. \"Monthly depreciation\""));
  if (auto r = ledger_service::check_book_date(t.next_run_date, "Next entry date"); !r) return fail(r.error());
  // A blank end date means no end. It is stored as null further down, because
  // is_recurring_entry_due compares any end date that is present, and a blank one would sort
  // before every real date.
  const bool has_end = t.end_date && !trimmed(*t.end_date).empty();
  if (has_end) {
    if (auto r = ledger_service::check_book_date(*t.end_date, "End date"); !r) return fail(r.error());
  }
  // Comes before following_date, so a count of zero or less gets this plain message and not the
  // one about running past the calendar.
  if (t.interval_count <= 0) return fail(AppError::validation("Repeat every 1 or more periods"));
  if (auto r = following_date(t, t.next_run_date); !r) return fail(r.error());

  // Holds pointers into t.lines, which stays unchanged for the whole call. The checks below look
  // at the amounts as entered, before rounding.
  std::vector<const models::JournalEntryLine*> with_amount;
  for (const auto& l : t.lines)
    if (has_amount(l)) with_amount.push_back(&l);
  if (with_amount.size() < 2)
    return fail(AppError::validation("A journal entry needs at least two lines with amounts"));
  for (const auto* l : with_amount) {
    if (l->debit_amount < 0 || l->credit_amount < 0)
      return fail(AppError::validation("Enter amounts as debits or credits, not negatives"));
    if (l->debit_amount > 0.004 && l->credit_amount > 0.004)
      return fail(AppError::validation("A line is a debit or a credit, not both"));
    if (!account_service::load_account(db, l->account_id))
      return fail(AppError::validation("Every line needs an account"));
  }

  // Checked on the lines exactly as they will be stored and posted, so that a template that
  // saves always posts.
  const auto lines = normalise_template_lines(t.lines);
  const auto totals = ledger_service::cent_totals(lines);
  if (!totals) return fail(totals.error());
  // Comparing totals of rounded lines catches what raw sums would hide. Three debits of 33.333
  // against a credit of 99.999 agree before rounding, but become 3 x 33.33 = 99.99 against 100.00
  // and are refused.
  if (totals->debits != totals->credits)
    return fail(AppError::validation(fmt::format("The entry doesn't balance: debits {:.2f}, credits {:.2f}",
                                                 money::from_cents(totals->debits),
                                                 money::from_cents(totals->credits))));

  json template_data = json::object();
  template_data["lines"] = lines;
  // Invalid UTF-8 in a line's description is replaced here; the default handler would throw and
  // the save would end in an exception.
  const std::string template_text = template_data.dump(-1, ' ', false, json::error_handler_t::replace);
  const std::string name(trimmed(t.name));
  const std::optional<std::string> end_date = has_end ? t.end_date : std::nullopt;
  // A blank memo is stored as null, which makes posting fall back to the template's name as the
  // description.
  std::optional<std::string> memo;
  if (t.memo && !trimmed(*t.memo).empty()) memo = std::string(trimmed(*t.memo));
  const std::string_view frequency = models::as_str(t.frequency);

  std::int64_t id = 0;
  {
    auto c = db.lock();
    if (t.id) {
      if (auto r = db::execute(
              c, "UPDATE recurring_journal_entries SET name = ?1, frequency = ?2, interval_count = ?3, "
              "next_run_date = ?4, end_date = ?5, memo = ?6, is_adjusting = ?7, template_data = ?8, "
              "is_active = ?9, updated_at = datetime('now') WHERE id = ?10",
              name, frequency, t.interval_count, t.next_run_date, end_date, memo, t.is_adjusting, template_text, t.is_active, *t.id);
          !r)
        return fail(r.error());
      // An UPDATE that matches no row is not an error to SQLite, so the count of changed rows is
      // what reveals an id that doesn't exist.
      if (c.changes() == 0)
        return fail(AppError::not_found(fmt::format("Recurring entry {} not found", *t.id)));
      id = *t.id;
    } else {
      if (auto r = db::execute(
              c, "INSERT INTO recurring_journal_entries (name, frequency, interval_count, next_run_date, "
              "end_date, memo, is_adjusting, template_data, is_active) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
              name, frequency, t.interval_count, t.next_run_date, end_date, memo, t.is_adjusting, template_text, t.is_active);
          !r)
        return fail(r.error());
      // Read under the same hold of the lock as the INSERT, since another insert on this
      // connection would change the value.
      id = c.last_insert_rowid();
    }
  }
  return load_recurring_journal_entry(db, id);
}

Result<std::vector<RecurringJournalEntry>> query_recurring_journal_entries(db::Database& db) {
  auto c = db.lock();
  return db::query_all(c, models::kRecurringJournalEntryList,
                       [](const db::Statement& s) { return models::map_recurring_journal_entry_row(s); });
}

// The read-back after a save and each pass of the catch-up run come through here, so both work
// from the stored row and not from a copy in memory.
Result<RecurringJournalEntry> load_recurring_journal_entry(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::found_or(db::query_one(c, models::kRecurringJournalEntryById,
                                    [](const db::Statement& st) {
                                      return models::map_recurring_journal_entry_row(st);
                                    },
                                    id),
                      AppError::not_found(fmt::format("Recurring entry {} not found", id)));
}

Status remove_recurring_journal_entry(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  if (!tx) return fail(tx.error());
  {
    // Unlinked before the delete and in the same transaction, so no posted entry is left pointing
    // at a template that is gone. An id without a template changes nothing and still succeeds.
    if (auto r = db::execute(
            c, "UPDATE journal_entries SET recurring_entry_id = NULL WHERE recurring_entry_id = ?1",
            id);
        !r)
      return r;
  }
  {
    if (auto r = db::execute(c, "DELETE FROM recurring_journal_entries WHERE id = ?1", id); !r) return r;
  }
  return tx->commit();
}

bool is_recurring_entry_due(const RecurringJournalEntry& t, std::string_view date) {
  // Dates are compared as text, which gives calendar order only for year-first dates with padded
  // digits. The end date is inclusive: an occurrence that falls exactly on it is still due.
  return t.is_active && std::string_view(t.next_run_date) <= date &&
         (!t.end_date || t.next_run_date <= *t.end_date);
}

Result<GeneratedRecurringEntry> generate_next_recurring_entry(db::Database& db, std::int64_t id) {
  auto t = load_recurring_journal_entry(db, id);
  if (!t) return fail(t.error());
  // The same inclusive end test as in is_recurring_entry_due, so posting by hand and the catch-up
  // run stop after the same last occurrence.
  if (t->end_date && t->next_run_date > *t->end_date)
    return fail(AppError::validation(fmt::format(
        "\"{}\" ended on {}; there is no next entry to post.", unicode::echoed(t->name), unicode::echoed(*t->end_date))));
  return post_recurring_occurrence(db, *t);
}

// Takes the occurrence date from t and does not reload the row. Passing a template loaded before
// an earlier posting would post that date a second time and set the schedule back.
Result<GeneratedRecurringEntry> post_recurring_occurrence(db::Database& db,
                                                          const RecurringJournalEntry& t) {
  if (!t.id) return fail(AppError::validation("Recurring entry id required"));
  const std::string entry_date = t.next_run_date;
  auto following = following_date(t, entry_date);
  if (!following) return fail(following.error());
  const std::string description = t.memo ? *t.memo : t.name;

  models::JournalEntry entry;
  entry.entry_date = entry_date;
  entry.description = description;
  entry.is_posted = true;
  entry.is_adjusting = t.is_adjusting;
  // The template's lines are copied without their ids, so they are posted as new lines of this
  // entry. A line without its own description takes the entry's.
  for (const auto& l : t.lines) {
    models::JournalEntryLine copy = l;
    copy.id.reset();
    copy.journal_entry_id.reset();
    if (!copy.description) copy.description = description;
    entry.lines.push_back(std::move(copy));
  }
  // A template saved by an older version may hold amounts below the cent: post what it would
  // post in cents, and only when that balances exactly.
  entry.lines = ledger_service::lines_in_cents(std::move(entry.lines));
  if (auto r = ledger_service::require_exact_balance(entry.lines, true); !r) return fail(r.error());

  // Posting, linking and moving the schedule on must succeed together. If the entry were kept
  // without the new next_run_date, the following run would post the same occurrence again.
  auto c = db.lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  if (!tx) return fail(tx.error());
  auto entry_id =
      ledger_service::post(db, std::move(entry), {.fresh = true, .system_number = true});
  if (!entry_id) return fail(entry_id.error());
  // The number the posting core gave it, which is not the first it drew when that one was taken.
  auto number = db::one_row(db::query_one(
      c, "SELECT entry_number FROM journal_entries WHERE id = ?1",
      [](const db::Statement& st) { return st.get_text(0); }, *entry_id));
  if (!number) return fail(number.error());
  {
    if (auto r = db::execute(
            c, "UPDATE journal_entries SET recurring_entry_id = ?1 WHERE id = ?2",
            *t.id, *entry_id);
        !r)
      return fail(r.error());
  }
  {
    // last_run_date receives the date of the occurrence, not the day of the run, so catching up on
    // a missed month records that month's date.
    if (auto r = db::execute(
            c, "UPDATE recurring_journal_entries SET last_run_date = ?1, next_run_date = ?2, "
            "updated_at = datetime('now') WHERE id = ?3",
            entry_date, *following, *t.id);
        !r)
      return fail(r.error());
  }
  if (auto r = tx->commit(); !r) return fail(r.error());

  GeneratedRecurringEntry g;
  g.recurring_entry_id = *t.id;
  g.name = t.name;
  g.journal_entry_id = *entry_id;
  g.entry_number = std::move(*number);
  g.entry_date = entry_date;
  g.total = t.total;
  return g;
}

Result<std::vector<GeneratedRecurringEntry>> generate_due_recurring_entries(db::Database& db,
                                                                            std::string_view date) {
  auto all = query_recurring_journal_entries(db);
  if (!all) return fail(all.error());
  std::vector<GeneratedRecurringEntry> posted;
  for (const auto& listed : *all) {
    // Skips templates that were not due when the list was read; the loop below checks again on
    // fresh rows.
    if (!is_recurring_entry_due(listed, date) || !listed.id) continue;
    for (int n = 0; n < kMaxOccurrencesPerRun; ++n) {
      // Reloaded on each pass because posting advances next_run_date in the database and not in
      // `listed`. A monthly template with three dates due posts three entries, and the fourth pass
      // finds it no longer due. With 40 due, this run posts 36 and the next one the other 4.
      auto current = load_recurring_journal_entry(db, *listed.id);
      if (!current) return fail(current.error());
      if (!is_recurring_entry_due(*current, date)) break;
      auto g = post_recurring_occurrence(db, *current);
      if (!g) return fail(g.error());
      posted.push_back(std::move(*g));
    }
  }
  return posted;
}

}  // namespace velquorn::recurring_journal_service
