/*
 * Creates, edits, reverses and lists journal entries, leaving the posting itself to
 * ledger_service. Changes go through audit_service::write_audited, which takes one callback for
 * the write and another that builds the audit row from its outcome. The edit entry points all meet
 * in edit_in_hold, which runs a caller's first check, loads the stored entry, notes its rows,
 * applies the edit and then the caller's extra writes. An edit that alters date, accounts or
 * amounts replaces the lines, while any other touches just memos, classes and locations. Listing
 * walks the entries in batches and hands them to a callback.
 */
#include "services/ledger/journal_entry_service.h"
#include "common/text_cut.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "db/read_beside.h"
#include "models/json_io.h"
#include "services/accountant_copy/accountant_changes_service.h"
#include "services/company/validation_service.h"
#include "services/ledger/ledger_service.h"
#include "services/security/audit_service.h"

namespace velquorn::journal_entry_service {

namespace {

// The replace handler swaps invalid UTF-8 for a substitute character. The default handler would
// throw, and a badly encoded memo would then stop the write it describes.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Falls back to the id unless both number and name were loaded, as on lines that come from a
// caller without them.
std::string account_label(const JournalEntryLine& l) {
  if (l.account_number && l.account_name) return *l.account_number + " " + *l.account_name;
  return fmt::format("account {}", l.account_id);
}

// JSON has no NaN or infinity, so such an amount is written as null.
json finite_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

}  // namespace

// --- records ------------------------------------------------------------------------------

// --- checks -------------------------------------------------------------------------------

Status validate_journal_entry_input(const JournalEntry& e) {
  // Balance isn't looked at here. It is left to the posting, so a closed period can be refused
  // ahead of it.
  if (auto r = validation_service::require_non_empty(e.entry_number, "Entry number"); !r) return r;
  if (auto r = ledger_service::check_book_date(e.entry_date, "Entry date"); !r) return r;
  return check_journal_entry_line_amounts(e.lines);
}

// Memo, class and location are left out, so changing them doesn't count as a change of figures. A
// debit of 12.50 on account 7 gives (7, 1250, 0). The result follows the order of the lines, and a
// caller that wants order ignored has to sort it.
std::vector<LineSignature> line_amount_signatures(const std::vector<JournalEntryLine>& lines) {
  std::vector<LineSignature> out;
  out.reserve(lines.size());
  for (const auto& l : lines)
    // Amounts outside the books' bound never compare equal to a stored line: such an edit goes on
    // to the posting checks, which refuse it.
    out.emplace_back(l.account_id, money::to_cents(l.debit_amount).value_or(-1),
                     money::to_cents(l.credit_amount).value_or(-1));
  return out;
}

// The text holds what a reader of the audit trail needs to compare two states of an entry. It adds
// in plain doubles rather than through cent_totals, so it has no failure to report even for
// amounts the books would refuse.
std::string summarize_journal_entry(const JournalEntry& e) {
  json lines = json::array();
  double total = 0;
  for (const auto& l : e.lines) {
    json o = json::object();
    o["account"] = account_label(l);
    o["class_id"] = l.class_id;
    o["credit"] = finite_or_null(l.credit_amount);
    o["debit"] = finite_or_null(l.debit_amount);
    o["description"] = l.description;
    lines.push_back(std::move(o));
    // Debits alone make the total, since in a balanced entry the credits come to the same sum. It
    // is rounded once at the end to drop the drift of adding doubles.
    total += l.debit_amount;
  }
  json j = json::object();
  j["description"] = e.description;
  j["entry_date"] = e.entry_date;
  j["entry_number"] = e.entry_number;
  j["lines"] = std::move(lines);
  j["total"] = finite_or_null(money::round_cents(total));
  return dump(j);
}

// --- create -------------------------------------------------------------------------------

Result<std::int64_t> create_journal_entry(db::Database& db, JournalEntry e) {
  // Bad input is refused here before the write begins, so no hold on the books is taken for it.
  if (auto r = validate_journal_entry_input(e); !r) return fail(r.error());
  // The audit row's text needs nothing the write gives, so it is made before the books are held.
  json audit = json::object();
  audit["description"] = e.description;
  audit["entry_number"] = e.entry_number;
  std::string audit_text = dump(audit);
  // The closed period is the first refusal of a new entry, before its figures are looked at:
  // the posting core tests it before the balance.
  return audit_service::write_audited(
      db,
      [&] {
        // An accountant's own entries are told apart in a copy. Asked inside the write's own
        // hold of the connection, not in a turn of its own before it.
        if (accountant_changes_service::detect_accountant_copy(db)) {
          // This has to be set before post writes the entry. The source id is cleared with it, so
          // an accountant's entry doesn't point at some other record.
          e.source_type = "accountant";
          e.source_id.reset();
        }
        return ledger_service::post(
            db, e, {.fresh = true, .balance = ledger_service::BalanceRule::ExactCents});
      },
      [&](std::int64_t id) {
        // The text is moved out, so this callback can give the right row just once.
        return audit_service::AuditRow{"journal_entries", id, "INSERT", std::nullopt, std::move(audit_text)};
      });
}

Result<std::int64_t> reverse_journal_entry(db::Database& db, std::int64_t entry_id,
                                           std::string_view date, const std::optional<std::string>& memo) {
  // The audit row is filed under the new entry and names the old one: if reversing entry 40
  // creates entry 41, an INSERT row for 41 holds {"reversal_of":40}. Plain dump is enough there
  // because the object holds nothing but an integer.
  return audit_service::write_audited(
      db, [&] { return ledger_service::reverse_entry(db, entry_id, date, memo); },
      [&](std::int64_t id) {
        json audit = json::object();
        audit["reversal_of"] = entry_id;
        return audit_service::AuditRow{"journal_entries", id, "INSERT", std::nullopt, audit.dump()};
      });
}

// --- update -------------------------------------------------------------------------------

namespace {
// Declared ahead because update_journal_entry calls it before its definition below.
Status edit_in_hold(db::Database& db, const JournalEntry& e, std::span<const audit_service::LineRows> also,
                    const std::function<Status()>& then, const std::function<Status()>& first);
}  // namespace

Status update_journal_entry(db::Database& db, const JournalEntry& e) {
  if (!e.id) return fail(AppError::other("Journal entry ID required"));
  // Asked inside the write's own hold of the connection, not in a turn of its own before it.
  const auto allowed = [&]() -> Status {
    if (accountant_changes_service::detect_accountant_copy(db)) {
      auto c = db.lock();
      auto source = db::query_one(
          c, "SELECT source_type FROM journal_entries WHERE id = ?1",
          [](const db::Statement& st) {
            // A null source type marks an ordinary manual entry of the business, so it counts as
            // not the accountant's.
            return Result<bool>(!st.is_null(0) && st.get_text(0).value_or("") == "accountant");
          },
          *e.id);
      if (!source) return fail(source.error());
      // When no row has this id the value is false as well, so in a copy an unknown id gets the
      // refusal below and not a "not found".
      const bool accountants = source->value_or(false);
      if (!accountants)
        return fail(AppError::business_rule(
            "This is an accountant's copy: the business's entries can be reviewed but not changed. "
            "Your own journal entries can be."));
    }
    return validate_journal_entry_input(e);
  };
  return edit_in_hold(db, e, {}, [] { return Status{}; }, allowed);
}

// Passes on the memo, date and lines. The entry number and the adjusting flag are not part of the
// replacement, and write_journal_entry_edit writes the flag separately.
Status replace_entry_lines(db::Database& db, const JournalEntry& e) {
  if (!e.id) return fail(AppError::validation("Journal entry ID required"));
  return ledger_service::replace(db, *e.id, e.description, e.entry_date, e.lines);
}

Status update_entry_memos(db::Database& db, const JournalEntry& e) {
  if (!e.id) return fail(AppError::validation("Journal entry ID required"));
  const std::int64_t id = *e.id;
  // edit_journal_entry's memo path calls this inside a transaction of its own, so it has to work
  // nested as well as alone.
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    {
      if (auto r = db::execute(
              c, "UPDATE journal_entries SET description = ?1, updated_at = datetime('now') WHERE id = ?2",
              e.description, id);
          !r)
        return r;
    }
    for (const auto& l : e.lines) {
      // A line without an id can't be matched to a stored one and is passed over. Stored lines
      // that the caller leaves out keep their memos.
      if (!l.id) continue;
      // Matching on the entry as well as the line means a line id from another entry changes
      // nothing.
      if (auto r = db::execute(
              c, "UPDATE journal_entry_lines SET description = ?1 WHERE id = ?2 AND journal_entry_id = ?3",
              l.description, *l.id, id);
          !r)
        return r;
    }
    return {};
  });
}

namespace {

// The change of edit_journal_entry below, without its audit row.
Status write_journal_entry_edit(db::Database& db, const JournalEntry& e, const JournalEntry& stored_entry) {
  // The id is read without a test, so edit_in_hold must have checked it. `stored_entry` must be
  // the entry as it was before any write, since the period checks and comparisons rest on it.
  const std::int64_t id = *e.id;
  const JournalEntry* stored = &stored_entry;

  const auto& source = stored->source_type;
  // These are the kinds made by hand. Bank register entries can be edited too but don't count as
  // manual, so a changed adjusting flag on one is passed over. Other sources are refused, because
  // their document would no longer agree with its entry.
  const bool manual = !source || *source == "adjustment" || *source == "accountant";
  if (!manual && *source != "bank_register") {
    if (*source == "payroll")
      return fail(AppError::validation(
          "This entry was posted by a processed pay run and can't be edited. To correct it, open "
          "the pay run and void the paycheck (or the whole run), then pay it again on an "
          "off-cycle run."));
    if (*source == "reversal")
      return fail(AppError::validation("A reversal entry can't be edited. Reverse the original entry instead."));
    return fail(AppError::validation(fmt::format(
        "This journal entry was created by a {} document and can't be edited directly. Correct "
        "it by voiding or editing that source document (e.g. the invoice or bill), which reposts "
        "the entry.",
        unicode::echoed(*source))));
  }

  auto old_sigs = line_amount_signatures(stored->lines);
  auto new_sigs = line_amount_signatures(e.lines);
  // Sorting both sides makes a mere reordering of lines no change: (7, 1250, 0), (9, 0, 1250)
  // equals the same pair sent the other way round. Repeated lines still count, so two equal lines
  // don't match one.
  std::sort(old_sigs.begin(), old_sigs.end());
  std::sort(new_sigs.begin(), new_sigs.end());
  const bool figures_change = e.entry_date != stored->entry_date || old_sigs != new_sigs;

  bool write_flag = false;
  // The period is tested now, before anything is written, though the flag itself is written last.
  // The stored date decides here, and a new date has its own check below.
  if (e.is_adjusting != stored->is_adjusting && manual) {
    if (auto r = ledger_service::ensure_period_open(db, stored->entry_date,
                                                    "marking an entry as adjusting or not");
        !r)
      return r;
    write_flag = true;
  }

  if (figures_change) {
    if (auto r = ledger_service::require_book_date(e.entry_date, "Entry date"); !r) return r;
    // Both dates need an open period, because the amounts leave one and enter the other. Moving an
    // entry from 31 March to 1 April changes the figures of both months.
    if (auto r = ledger_service::ensure_period_open(db, stored->entry_date,
                                                    "editing the amounts of an entry");
        !r)
      return r;
    if (auto r = ledger_service::ensure_period_open(db, e.entry_date, "moving an entry to a date"); !r)
      return r;
    // The count covers the stored lines, so it has to come before replace_entry_lines puts others
    // in their place.
    auto reconciled = ledger_service::count_finalized_reconciled_lines(db, id);
    if (!reconciled) return fail(reconciled.error());
    if (*reconciled >= 1)
      return fail(AppError::validation(
          "This entry has a line that's part of a finalized bank reconciliation, so its accounts, "
          "amounts, and date are locked. Reverse the entry (or reopen the reconciliation) to "
          "change them. You can still edit the memo."));
    if (auto r = replace_entry_lines(db, e); !r) return r;
  } else {
    // Class and location tags of kept lines change with the memos; they shape the reports of a
    // period, so a closed one keeps them.
    std::unordered_map<std::int64_t, const JournalEntryLine*> by_id;
    // The map points into the stored entry's lines, which stay unchanged for the whole edit.
    for (const auto& l : stored->lines)
      if (l.id) by_id.emplace(*l.id, &l);
    std::vector<const JournalEntryLine*> retagged;
    for (const auto& l : e.lines) {
      if (!l.id) continue;
      auto it = by_id.find(*l.id);
      // An id that isn't among the stored lines is ignored, so it can't tag a line of another
      // entry.
      if (it == by_id.end()) continue;
      if (it->second->class_id != l.class_id || it->second->location_id != l.location_id)
        retagged.push_back(&l);
    }
    // The period is asked about just when a tag differs, so a plain memo correction still goes
    // through in a closed period.
    if (!retagged.empty()) {
      if (auto r = ledger_service::ensure_period_open(db, stored->entry_date,
                                                      "changing the class or location of an entry");
          !r)
        return r;
    }
    // Memos and tags share one transaction, so a tag that fails doesn't leave the new memos behind
    // on their own.
    auto written = db::in_transaction(db, [&](db::Connection& c) -> Status {
      if (auto r = update_entry_memos(db, e); !r) return r;
      for (const auto* l : retagged)
        if (auto r = ledger_service::retag_entry_line(c, id, *l->id, l->class_id, l->location_id); !r) return r;
      return {};
    });
    if (!written) return written;
  }

  // Comes after both branches, so the flag is written whether the lines were replaced or just
  // their memos changed.
  if (write_flag) {
    auto c = db.lock();
    if (auto r = db::execute(
            c, "UPDATE journal_entries SET is_adjusting = ?1, updated_at = datetime('now') WHERE id = ?2",
            e.is_adjusting, id);
        !r)
      return r;
  }
  return {};
}

}  // namespace

Status edit_journal_entry(db::Database& db, const JournalEntry& e) {
  return edit_journal_entry(db, e, {}, [] { return Status{}; });
}

// Unlike update_journal_entry, this runs neither the accountant's-copy rule nor the input checks;
// a caller that needs them must make them itself.
Status edit_journal_entry(db::Database& db, const JournalEntry& e, std::span<const audit_service::LineRows> also,
                          const std::function<Status()>& then) {
  return edit_in_hold(db, e, also, then, [] { return Status{}; });
}

namespace {

// The edit with `first` run at the start of the write's hold: what it refuses is refused before
// the stored entry is read, and nothing another thread writes comes between them.
Status edit_in_hold(db::Database& db, const JournalEntry& e, std::span<const audit_service::LineRows> also,
                    const std::function<Status()>& then, const std::function<Status()>& first) {
  if (!e.id) return fail(AppError::validation("Journal entry ID required"));
  const std::int64_t id = *e.id;
  // `stored` and `row` are filled by the write callback and read by the audit callback, so they
  // live out here, where both can reach them.
  std::optional<JournalEntry> stored;
  // The entry's own lines are always compared, and the caller's tables are added to them, so a
  // change made by `then` alone still gets an audit row.
  std::vector<audit_service::LineRows> lines = {{"journal_entry_lines", "journal_entry_id"}};
  lines.insert(lines.end(), also.begin(), also.end());
  std::optional<audit_service::RowBefore> row;
  return audit_service::write_audited(
      db,
      [&]() -> Status {
        if (auto r = first(); !r) return r;
        auto loaded = ledger_service::load_journal_entry(db, id);
        if (!loaded) return fail(loaded.error());
        stored = std::move(*loaded);
        // The rows must be noted before the edit. Taken later, they would already hold the new
        // values and the change would look like none.
        row.emplace(db, "journal_entries", id, lines);
        if (auto r = write_journal_entry_edit(db, e, *stored); !r) return r;
        // Runs after the entry's own edit, and its failure is returned as the failure of the whole
        // write.
        return then();
      },
      [&]() -> std::optional<audit_service::AuditRow> {
        // Saving an entry with nothing altered leaves no audit row.
        if (row->unchanged()) return std::nullopt;
        // Read again so the summary shows what the books now hold, such as amounts rounded to
        // cents. If that read fails, the entry as sent stands in for it.
        auto reloaded = ledger_service::load_journal_entry(db, id);
        return audit_service::AuditRow{"journal_entries", id, "UPDATE",
                                       summarize_journal_entry(*stored),
                                       summarize_journal_entry(reloaded ? *reloaded : e)};
      });
}

}  // namespace

// --- list ---------------------------------------------------------------------------------

namespace {

// The entries the query selects, in batches: a batch of entries is read, then its lines in one
// query rather than one per entry, then the batch is handed on, so that a whole journal never
// sits in memory at once.
Status walk_journal_entries(db::Database& db, const db::ParamQuery& q,
                            const std::function<Status(const JournalEntry&)>& each) {
  constexpr std::size_t kBatch = 512;
  auto c = db.lock();
  std::vector<JournalEntry> batch;
  batch.reserve(kBatch);
  std::vector<std::int64_t> ids;
  std::unordered_map<std::int64_t, std::size_t> at;
  // Runs while the outer query is still being stepped, so its line query is a second statement on
  // the same connection.
  auto hand_on = [&]() -> Status {
    ids.clear();
    at.clear();
    for (std::size_t i = 0; i < batch.size(); ++i) {
      ids.push_back(batch[i].id.value_or(0));
      // Maps an entry's id to its place in the batch, so lines find their entry without a search,
      // in whatever order they come.
      at.emplace(ids.back(), i);
    }
    auto lines = ledger_service::load_lines_of_entries(c, ids);
    if (!lines) return fail(lines.error());
    for (auto& line : *lines) {
      const auto e = at.find(line.journal_entry_id.value_or(0));
      if (e != at.end()) batch[e->second].lines.push_back(std::move(line));
    }
    // The first failure of `each` goes back through query_each and ends the walk, so later entries
    // are not read.
    for (const auto& e : batch)
      if (auto r = each(e); !r) return r;
    batch.clear();
    return {};
  };
  auto walked = db::query_each(c, q, [&](db::Statement& row) -> Status {
    auto e = ledger_service::map_journal_entry_row(row);
    if (!e) return fail(e.error());
    batch.push_back(std::move(*e));
    // A full batch goes out at once. With 1100 entries, two batches of 512 leave from here and the
    // last 76 from the end of the function.
    return batch.size() == kBatch ? hand_on() : Status{};
  });
  if (!walked) return fail(walked.error());
  // Nothing is left over when the number of entries is zero or an exact multiple of the batch
  // size.
  if (batch.empty()) return {};
  return hand_on();
}

}  // namespace

Status for_each_journal_entry(db::Database& db, const JournalEntryFilter& f,
                              const std::function<Status(const JournalEntry&)>& each) {
  // The condition that is always true lets each filter below add its part with AND, whichever of
  // them are set.
  db::ParamQuery q{"SELECT * FROM journal_entries WHERE 1=1", {}};
  // Both ends are inclusive. Dates are compared as text, which follows the calendar because they
  // are written year first.
  if (f.date_from) q.add(" AND entry_date >= ?", *f.date_from);
  if (f.date_to) q.add(" AND entry_date <= ?", *f.date_to);
  if (f.is_posted) q.add(" AND is_posted = ?", std::int64_t{*f.is_posted ? 1 : 0});
  // The id settles the order of entries with the same date, so consecutive pages neither repeat
  // nor skip one while the books stand still. The order must be in the text before paging is
  // added.
  q.sql += " ORDER BY entry_date DESC, id DESC";
  q.paging(f.page, f.per_page);

  // The entries leave as fast as `each` takes them, which may be slowly (a whole journal sent to
  // a client on a slow link): read beside the company's work, so that no posting waits on them,
  // and all of them as the books stood when the listing began.
  return db::read_beside(db, [&](db::Database& from) { return walk_journal_entries(from, q, each); });
}

Result<std::vector<JournalEntry>> query_journal_entries(db::Database& db, const JournalEntryFilter& f) {
  std::vector<JournalEntry> entries;
  // Copies the entries, because the walk clears its batch after handing it on. The whole result
  // sits in memory here, and a failure part way returns the error without the entries gathered so
  // far.
  auto r = for_each_journal_entry(db, f, [&](const JournalEntry& e) -> Status {
    entries.push_back(e);
    return {};
  });
  if (!r) return fail(r.error());
  return entries;
}

}  // namespace velquorn::journal_entry_service
