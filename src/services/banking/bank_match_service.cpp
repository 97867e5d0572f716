/*
 * Links imported bank lines to journal entries and undoes those links, with two read-only helpers:
 * one proposes entries for a line, the other proposes a category. A line's state is its
 * reconciliation_status together with matched_journal_entry_id, and both are written here straight
 * to bank_transactions. An entry whose source_type is 'bank_transaction' and whose source_id is
 * the line's id belongs to that line, which changes the rules: matching refuses to replace such a
 * link, and unmatching removes the entry itself. The database is the only shared state, reached
 * through the lock that each function takes.
 */
#include "services/banking/bank_match_service.h"
#include "common/text_cut.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/banking/bank_account_service.h"
#include "services/banking/bank_categorize_service.h"
#include "services/banking/bank_rule_service.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::bank_match_service {

namespace rows = models::rows;

namespace {

// The source_type of an entry that belongs to a bank line. unmatch_bank_line also spells this
// value out inside its SQL, so the two must change together.
constexpr std::string_view kCategorizedSource = "bank_transaction";
// Applied after scoring and sorting, so a strong match with a more distant date is not cut before
// it is ranked.
constexpr std::size_t kMostCandidates = 10;

// Holds the connection for one statement only. Callers that need several statements to agree take
// the lock themselves or open a transaction.
Status run_one(db::Database& db, std::string_view sql, auto... args) {
  auto c = db.lock();
  return db::execute(c, sql, args...);
}

// What matching needs of a line.
struct MatchLine {
  std::int64_t bank_account_id = 0;
  std::string transaction_date;
  std::string description;
  // Signed: above zero is money in, which is compared with an entry's debit side.
  double amount = 0;
  std::optional<std::int64_t> matched_journal_entry_id;
};

// Any failure reads as a missing line, as the line listing's own reader reports it.
Result<MatchLine> read_match_line(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto row = db::query_one(
      c,
      "SELECT bank_account_id, transaction_date, description, amount, matched_journal_entry_id "
      "FROM bank_transactions WHERE id = ?1",
      [](const db::Statement& st) -> Result<MatchLine> {
        MatchLine l;
        VQ_READ(l.bank_account_id, rows::int64(st, 0));
        VQ_READ(l.transaction_date, rows::text(st, 1));
        VQ_READ(l.description, rows::text(st, 2));
        VQ_READ(l.amount, rows::amount(st, 3));
        VQ_READ(l.matched_journal_entry_id, rows::opt_int64(st, 4));
        return l;
      },
      id);
  if (!row || !*row) return fail(AppError::not_found(fmt::format("Bank transaction {} not found", id)));
  return std::move(**row);
}

// One journal line on the bank's ledger account, joined to its entry. Debit and credit are that
// line's own amounts, not the totals of the entry.
struct CandidateRow {
  std::int64_t entry_id = 0;
  std::string entry_date;
  std::optional<std::string> description;
  double debit = 0;
  double credit = 0;
};

}  // namespace

Status set_line_payee(db::Database& db, std::int64_t line_id, std::string_view payee) {
  return run_one(db, "UPDATE bank_transactions SET payee = ?1, updated_at = datetime('now') WHERE id = ?2",
                 payee, line_id);
}

Status set_line_category(db::Database& db, std::int64_t line_id, std::string_view category) {
  return run_one(db,
                 "UPDATE bank_transactions SET category = ?1, updated_at = datetime('now') WHERE id = ?2",
                 category, line_id);
}

// Changes the status alone; a link to a journal entry, if there is one, stays in place.
Status exclude_bank_line(db::Database& db, std::int64_t line_id) {
  return run_one(db,
                 "UPDATE bank_transactions SET\n"
                 "reconciliation_status = 'excluded',\n"
                 "updated_at = datetime('now')\n"
                 "WHERE id = ?1",
                 line_id);
}

// Lines in this state are the history that suggest_category_for_line learns from. The time stamped
// here is cleared again by mark_bank_transaction_unreconciled.
Status mark_bank_transaction_reconciled(db::Database& db, std::int64_t line_id) {
  return run_one(db,
                 "UPDATE bank_transactions SET\n"
                 "reconciliation_status = 'reconciled',\n"
                 "reconciled_at = datetime('now'),\n"
                 "updated_at = datetime('now')\n"
                 "WHERE id = ?1",
                 line_id);
}

Result<ReconciliationSummary> summarize_bank_lines(db::Database& db, std::int64_t bank_account_id) {
  // One hold of the connection for all six reads, so they describe one state of the table.
  auto c = db.lock();
  // Binds the bank account as the sole parameter, so each query passed in must use ?1 for it and
  // nothing else.
  auto count = [&](std::string_view sql) -> Result<std::int32_t> {
    return db::one_row(db::query_one(
        c, sql, [](const db::Statement& st) { return st.get_int32(0); }, bank_account_id));
  };
  ReconciliationSummary s;
  VQ_READ(s.total, count("SELECT COUNT(*) FROM bank_transactions WHERE bank_account_id = ?1"));
  VQ_READ(s.unreconciled, count("SELECT COUNT(*) FROM bank_transactions WHERE bank_account_id = ?1 "
                                "AND reconciliation_status = 'unreconciled'"));
  VQ_READ(s.matched, count("SELECT COUNT(*) FROM bank_transactions WHERE bank_account_id = ?1 "
                           "AND reconciliation_status = 'matched'"));
  VQ_READ(s.reconciled, count("SELECT COUNT(*) FROM bank_transactions WHERE bank_account_id = ?1 "
                              "AND reconciliation_status = 'reconciled'"));
  VQ_READ(s.excluded, count("SELECT COUNT(*) FROM bank_transactions WHERE bank_account_id = ?1 "
                            "AND reconciliation_status = 'excluded'"));
  // SUM over no rows is NULL, hence the COALESCE to 0. Amounts keep their signs, so open lines of
  // 100 and -40 give 60, not 140.
  VQ_READ(s.unreconciled_amount,
          db::one_row(db::query_one(
              c,
              "SELECT COALESCE(SUM(amount), 0) FROM bank_transactions WHERE bank_account_id = ?1 "
              "AND reconciliation_status = 'unreconciled'",
              [](const db::Statement& st) { return st.get_real(0); }, bank_account_id)));
  return s;
}

// Fetches nearby entries on the bank's ledger account, scores each on amount, date and
// description, and returns the best first. An exact amount three days away with no shared wording
// scores 5 + 1 = 6 tenths, a confidence of 0.6.
Result<std::vector<TransactionMatch>> find_journal_matches(db::Database& db, std::int64_t line_id) {
  auto line = read_match_line(db, line_id);
  if (!line) return fail(line.error());

  auto ledger = bank_account_service::resolve_bank_ledger_account(db, line->bank_account_id);
  if (!ledger) return fail(ledger.error());
  auto c = db.lock();

  // The window includes both ends: a line dated 10 March sees entries from 3 to 17 March. Entries
  // already matched to a line of this same bank account are left out, but one matched from another
  // bank account remains, since a transfer is rightly matched once on each side. The nearest-date
  // order matters later, as the stable sort keeps it among equal scores.
  auto candidates = db::query_all(
      c,
      "SELECT je.id, je.entry_date, je.description, jel.debit_amount, jel.credit_amount\n"
      "FROM journal_entries je\n"
      "JOIN journal_entry_lines jel ON jel.journal_entry_id = je.id\n"
      "WHERE je.entry_date BETWEEN date(?1, '-7 days') AND date(?1, '+7 days')\n"
      "AND jel.account_id = ?2\n"
      "AND NOT EXISTS (SELECT 1 FROM bank_transactions bt\n"
      "WHERE bt.matched_journal_entry_id = je.id AND bt.bank_account_id = ?3)\n"
      "ORDER BY ABS(julianday(je.entry_date) - julianday(?1))",
      [](const db::Statement& r) -> Result<CandidateRow> {
        CandidateRow row;
        VQ_READ(row.entry_id, rows::int64(r, 0));
        VQ_READ(row.entry_date, rows::text(r, 1));
        VQ_READ(row.description, rows::opt_text(r, 2));
        VQ_READ(row.debit, rows::amount(r, 3));
        VQ_READ(row.credit, rows::amount(r, 4));
        return row;
      },
      line->transaction_date, *ledger, line->bank_account_id);
  if (!candidates) return fail(candidates.error());

  const double size = std::abs(line->amount);
  const bool money_in = line->amount > 0;
  const std::string line_words = unicode::to_lower(line->description);

  // Scores are kept in tenths: summed as doubles, 0.1 + 0.2 would outrank 0.3 and break the
  // date order among equal scores.
  struct Scored {
    int tenths;
    TransactionMatch match;
  };
  std::vector<Scored> kept;
  for (const auto& row : *candidates) {
    // A debit to the bank's ledger account is money in and a credit is money out. Zero on the
    // wanted side means the entry moves money the other way, so it is no candidate however close
    // its size.
    const double side = money_in ? row.debit : row.credit;
    if (side == 0) continue;
    int tenths = 0;
    std::vector<std::string> reasons;
    const double diff = std::abs(side - size);
    // The percentage is taken of the line's amount: for a line of 100, an entry of 104 counts as
    // similar (0.04), while 105 gives exactly 0.05 and does not. Checking size first avoids a
    // division by zero.
    if (money::same_amount(side, size)) {
      reasons.emplace_back("Exact amount match");
      tenths += 5;
    } else if (size > 0 && diff / size < 0.05) {
      reasons.emplace_back("Similar amount (within 5%)");
      tenths += 2;
    }
    if (row.entry_date == line->transaction_date) {
      reasons.emplace_back("Same date");
      tenths += 3;
    } else {
      // The query has already limited entries to seven days either way, so any other date counts
      // as close.
      reasons.emplace_back("Close date");
      tenths += 1;
    }
    if (row.description) {
      const std::string entry_words = unicode::to_lower(*row.description);
      // Containment is tried both ways because either text may be the longer: "coffee shop"
      // matches "COFFEE SHOP 123" whichever side holds it.
      if (line_words.find(entry_words) != std::string::npos ||
          entry_words.find(line_words) != std::string::npos) {
        reasons.emplace_back("Description match");
        tenths += 2;
      }
    }
    // A close date alone (1) is dropped. A similar amount with a close date (2 + 1) just passes,
    // and so does the same date with nothing else (3).
    if (tenths < 3) continue;
    // The present weights reach at most 5 + 3 + 2 = 10; the cap keeps confidence within 1.0 if a
    // weight is raised.
    tenths = std::min(tenths, 10);
    kept.push_back({tenths, TransactionMatch{line_id, row.entry_id, tenths / 10.0, std::move(reasons)}});
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Scored& a, const Scored& b) { return a.tenths > b.tenths; });
  std::vector<TransactionMatch> out;
  for (auto& s : kept) {
    if (out.size() == kMostCandidates) break;
    out.push_back(std::move(s.match));
  }
  return out;
}

// Runs its two checks and the update under one hold of the connection. A link to an entry that
// does not belong to the line is simply replaced.
Status mark_bank_transaction_matched(db::Database& db, std::int64_t line_id,
                                     std::int64_t journal_entry_id) {
  auto c = db.lock();
  // Looks for a linked entry that was made from this very line. Overwriting that link would leave
  // the entry in the ledger with no line pointing to it, so the caller must unmatch first.
  auto own = db::query_one(
      c,
      "SELECT je.entry_number FROM bank_transactions bt "
      "JOIN journal_entries je ON je.id = bt.matched_journal_entry_id "
      "WHERE bt.id = ?1 AND je.source_type = ?2 AND je.source_id = bt.id",
      [](const db::Statement& st) { return st.get_text(0); }, line_id, kCategorizedSource);
  if (!own) return fail(own.error());
  if (*own)
    return fail(AppError::validation(fmt::format(
        "This transaction was categorized as entry {}; unmatch it first, which removes that entry, "
        "and then match it.",
        unicode::echoed(**own))));
  auto entry = db::query_int64(c, "SELECT COUNT(*) FROM journal_entries WHERE id = ?1",
                               journal_entry_id);
  if (!entry) return fail(entry.error());
  if (entry->value_or(0) == 0)
    return fail(AppError::not_found(fmt::format("Journal entry {} not found", journal_entry_id)));
  return db::execute(c,
                     "UPDATE bank_transactions SET\n"
                     "matched_journal_entry_id = ?1,\n"
                     "reconciliation_status = 'matched',\n"
                     "updated_at = datetime('now')\n"
                     "WHERE id = ?2",
                     journal_entry_id, line_id);
}

// Clears the link, the status and the reconciled time together, whatever the state was before. The
// journal entry is not touched; unmatch_bank_line deals with that.
Status mark_bank_transaction_unreconciled(db::Database& db, std::int64_t line_id) {
  return run_one(db,
                 "UPDATE bank_transactions SET\n"
                 "matched_journal_entry_id = NULL,\n"
                 "reconciliation_status = 'unreconciled',\n"
                 "reconciled_at = NULL,\n"
                 "updated_at = datetime('now')\n"
                 "WHERE id = ?1",
                 line_id);
}

// Has three outcomes: a line with no link only has its status reset, a line linked to an entry
// from elsewhere loses the link, and a line linked to its own entry loses both link and entry.
Status unmatch_bank_line(db::Database& db, std::int64_t line_id) {
  auto line = read_match_line(db, line_id);
  if (!line) return fail(line.error());
  if (!line->matched_journal_entry_id) return mark_bank_transaction_unreconciled(db, line_id);
  const std::int64_t entry_id = *line->matched_journal_entry_id;

  // The lambda limits the lock to this one read, so it is released before the transaction starts.
  Result<std::int64_t> created_here = [&] {
    auto c = db.lock();
    return db::one_row(db::query_int64(c,
                                       "SELECT COUNT(*) FROM journal_entries\n"
                                       "WHERE id = ?1 AND source_type = 'bank_transaction' AND source_id = ?2",
                                       entry_id, line_id));
  }();
  if (!created_here) return fail(created_here.error());

  // Releasing the lines and removing the entry share one transaction, so that no line is left
  // pointing at a removed entry.
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    if (*created_here == 0) return mark_bank_transaction_unreconciled(db, line_id);
    std::vector<std::int64_t> linked;
    {
      // Other lines may have been matched to this entry as well, so all of them are released, this
      // one included. The ids are gathered first because each release clears the column this query
      // filters on.
      auto ids = db::query_all(
          c, "SELECT id FROM bank_transactions WHERE matched_journal_entry_id = ?1",
          [](const db::Statement& r) { return r.get_int64(0); }, entry_id);
      if (!ids) return fail(ids.error());
      linked = std::move(*ids);
    }
    for (auto id : linked)
      if (auto r = mark_bank_transaction_unreconciled(db, id); !r) return r;
    // Finds the entry by its source and the line's id rather than by entry_id, which is why
    // ownership had to be established above.
    return ledger_service::remove(db, kCategorizedSource, line_id);
  });
}

// Tries the bank rules first and falls back on how an earlier line with the same description was
// booked. Finding neither is a success with an empty result; only a missing line or a failure to
// load the rules is an error.
Result<std::optional<CategorySuggestion>> suggest_category_for_line(db::Database& db,
                                                                    std::int64_t line_id) {
  const auto not_found = [&] {
    return fail(AppError::not_found(fmt::format("bank transaction {} not found", line_id)));
  };
  models::BankRuleLine line;
  {
    auto c = db.lock();
    // A NULL description is read as empty text, so the rules can still test the line's other
    // fields.
    auto row = db::query_one(
        c, "SELECT id, bank_account_id, COALESCE(description, ''), amount FROM bank_transactions WHERE id = ?1",
        [](const db::Statement& st) -> Result<models::BankRuleLine> {
          models::BankRuleLine l;
          VQ_READ(l.id, rows::int64(st, 0));
          VQ_READ(l.bank_account_id, rows::int64(st, 1));
          VQ_READ(l.description, rows::text(st, 2));
          VQ_READ(l.amount, rows::amount(st, 3));
          return l;
        },
        line_id);
    if (!row || !*row) return not_found();
    line = std::move(**row);
  }

  auto rules = bank_rule_service::load_bank_rules(db);
  if (!rules) return fail(rules.error());
  for (const auto& rule : *rules) {
    // The first rule that matches wins, so the order in which load_bank_rules returns them decides
    // between overlapping rules.
    if (!rule.matches(line)) continue;
    CategorySuggestion s;
    s.category_account_id = rule.category_account_id;
    s.category_account_name = rule.category_account_name.value_or("");
    s.customer_id = rule.customer_id;
    s.vendor_id = rule.vendor_id;
    s.rule_id = rule.id;
    s.rule_name = rule.name;
    s.payee = rule.payee;
    s.memo = rule.memo;
    s.class_id = rule.class_id;
    return std::optional<CategorySuggestion>(std::move(s));
  }

  auto context = bank_categorize_service::load_bank_line(db, line_id);
  if (!context) return not_found();

  // History is a convenience: a query that fails only means there is nothing to offer.
  auto c = db.lock();
  // Takes the latest reconciled line, from any bank account, with the same description regardless
  // of case. Its entry must have exactly two lines, so that the one not on the bank's account is
  // the single category: 50 out of the bank and 50 to supplies suggests supplies. The NOT IN drops
  // transfers, whose other side is itself a bank account. Its IS NOT NULL filter is essential: one
  // NULL in that list would keep NOT IN from ever being true, and no history would be found.
  auto found = db::query_one(
      c,
      "SELECT jel.account_id, a.name, je.customer_id, je.vendor_id\n"
      "FROM bank_transactions prev\n"
      "JOIN bank_accounts pba ON pba.id = prev.bank_account_id\n"
      "JOIN journal_entries je ON je.id = prev.matched_journal_entry_id\n"
      "JOIN journal_entry_lines jel ON jel.journal_entry_id = je.id\n"
      "AND jel.account_id != pba.ledger_account_id\n"
      "JOIN accounts a ON a.id = jel.account_id\n"
      "WHERE prev.id != ?1\n"
      "AND prev.reconciliation_status = 'reconciled'\n"
      "AND LOWER(prev.description) = LOWER(?2)\n"
      "AND (SELECT COUNT(*) FROM journal_entry_lines l2\n"
      "WHERE l2.journal_entry_id = je.id) = 2\n"
      "AND jel.account_id NOT IN\n"
      "(SELECT ledger_account_id FROM bank_accounts\n"
      "WHERE ledger_account_id IS NOT NULL)\n"
      "ORDER BY prev.transaction_date DESC, prev.id DESC\n"
      "LIMIT 1",
      [](const db::Statement& st) -> Result<CategorySuggestion> {
        CategorySuggestion s;
        VQ_READ(s.category_account_id, rows::int64(st, 0));
        VQ_READ(s.category_account_name, rows::text(st, 1));
        // Customer and vendor are extras, so a value that cannot be read falls back to none
        // instead of losing the whole suggestion.
        s.customer_id = rows::lenient(rows::opt_int64(st, "customer_id"), std::nullopt);
        s.vendor_id = rows::lenient(rows::opt_int64(st, "vendor_id"), std::nullopt);
        return s;
      },
      line_id, context->description);
  if (!found || !*found) return std::optional<CategorySuggestion>{};
  return std::move(*found);
}

}  // namespace velquorn::bank_match_service
