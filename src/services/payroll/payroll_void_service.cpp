/*
 * Undoes booked payroll by posting a mirror-image journal entry and leaving the old one in place.
 * One paycheck and a whole run pass through the same stages: load and check the run, refuse if the
 * bank side is in a finalized reconciliation, pick the entry date, swap the lines, post them, give
 * back leave, then update the pay run rows. The lines come from different places: a single
 * paycheck's are rebuilt from the run, a whole run's are read back from the ledger. The
 * voids_run_id link and the 'reversal' rows in pto_ledger tell a later void of the run what was
 * already undone.
 */
#include "services/payroll/payroll_void_service.h"
#include "common/text_cut.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/json.h"
#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/ledger/ledger_service.h"
#include "services/payroll/pay_run_journal.h"
#include "services/payroll/paycheck_service.h"
#include "services/payroll/payroll_loaders.h"
#include "services/payroll/pto_service.h"
#include "services/security/audit_service.h"

namespace velquorn::payroll_void_service {

namespace {

using models::JournalEntryLine;
using models::PayRun;

// The result is an owned copy, because the reason is used again in the audit callback after the
// write step has returned.
std::string trimmed_reason(std::string_view reason) {
  return std::string(unicode::trim_white_space(reason));
}

// The ids the query gives for the run (its one parameter), in the order it gives them.
Result<std::vector<std::int64_t>> ids_of_run(db::Connection& c, std::string_view sql, std::int64_t run_id) {
  return db::query_all(
      c, sql, [](const db::Statement& row) { return models::rows::int64(row, 0); }, run_id);
}

// Used as a lookup key as well as a label: void_single_paycheck finds the net pay line by
// comparing descriptions with this text. The wording has to stay equal to what the journal builder
// and the stored entries use, or the line is not found.
std::string net_pay_description(const PayRun& run) {
  return fmt::format("Net Pay - Pay Run {}", run.pay_run_number);
}

// The paycheck void proper, once its guards passed: entry, leave, voiding run, the move, totals.
// Answers the paycheck's id for the audit row.
Status record_paycheck_void(db::Database& db, const PayRun& run, const models::PayrollItem& paycheck,
                            std::string_view employee_name, const VoidDate& when,
                            std::vector<JournalEntryLine> reversed, const std::string& reason) {
  // Every write below that refers to the voided run uses this id; the voiding run gets its own id
  // from the insert.
  const std::int64_t run_id = run.id.value_or(0);
  // Posted first because the voiding run's row stores the new entry's id.
  auto entry_id = post_void_entry(
      db, when.date, fmt::format("Void paycheck \u2014 {}, Pay Run {}", employee_name, run.pay_run_number),
      "paycheck_void", *paycheck.id, std::move(reversed));
  if (!entry_id) return fail(entry_id.error());
  // The reversal rows are written under the original run's id, not the voiding run's. That is how
  // a later void of the whole run sees that this employee's leave is already back and skips it.
  if (auto r = reverse_pay_run_pto(db, run_id, paycheck.employee_id, when.date,
                                   fmt::format("Paycheck on pay run {} voided", run.pay_run_number));
      !r)
    return r;
  auto c = db.lock();
  // Counts the voiding runs this run already has, to number the next one. With two earlier
  // paycheck voids the count is 2 and the new run's number ends in "-V3".
  auto k = db::one_row(db::query_int64(c, "SELECT COUNT(*) FROM pay_runs WHERE voids_run_id = ?1", run_id));
  if (!k) return fail(k.error());
  const double employer_taxes = paycheck.employer_social_security + paycheck.employer_medicare +
                                paycheck.employer_futa + paycheck.employer_suta;
  // The voiding run holds this one paycheck's amounts, unnegated, and keeps the original period
  // and pay date even when the entry itself is dated today. It is born with status 'void', so
  // load_processed_pay_run refuses to void it in turn.
  auto voiding_run = db::insert(
      c,
      "INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date, status, "
      "total_gross_pay, total_deductions, total_net_pay, total_employer_taxes, run_type, "
      "posting_version, voided_at, void_reason, voids_run_id, void_journal_entry_id) VALUES (?1, "
      "?2, ?3, ?4, 'void', ?5, ?6, ?7, ?8, ?9, 2, datetime('now'), ?10, ?11, ?12)",
      fmt::format("{}-V{}", run.pay_run_number, *k + 1), run.pay_period_start, run.pay_period_end,
      run.pay_date, paycheck.gross_pay, paycheck.total_deductions, paycheck.net_pay, employer_taxes,
      run.run_type.empty() ? std::string("regular") : run.run_type, reason, run_id, *entry_id);
  if (!voiding_run) return fail(voiding_run.error());
  // Moving the paycheck takes it out of the original run's items, so a repeated void finds no such
  // employee there. It needs the id of the row just inserted, hence the order.
  if (auto r = db::execute(c, "UPDATE payroll_items SET pay_run_id = ?1 WHERE id = ?2",
                           *voiding_run, *paycheck.id);
      !r)
    return r;
  // Has to follow the move, so that the original run's totals are worked out without the voided
  // paycheck.
  return paycheck_service::recalculate_pay_run_totals(db, run_id);
}

}  // namespace

Result<PayRun> load_processed_pay_run(db::Database& db, std::int64_t run_id) {
  auto run = payroll_loaders::load_pay_run_with_items(db, run_id);
  if (!run) return fail(run.error());
  if (run->status == models::PayRunStatus::Processed) return run;
  if (run->status == models::PayRunStatus::Void)
    return fail(AppError::business_rule("This pay run is already void."));
  return fail(AppError::business_rule(
      "Only a processed pay run can be voided. A draft can simply be deleted."));
}

// The inner join gives no row both when check_line_id is null and when the line it names is gone.
// Callers see an empty optional in either case and treat the paycheck as paid through the run's
// net pay line.
Result<std::optional<CheckLine>> load_paycheck_check_line(db::Database& db, std::int64_t paycheck_id) {
  auto c = db.lock();
  return db::query_one(
      c,
      "SELECT l.id, l.account_id, COALESCE(l.description, '') FROM payroll_items pi JOIN "
      "journal_entry_lines l ON l.id = pi.check_line_id WHERE pi.id = ?1",
      [](const db::Statement& st) -> Result<CheckLine> {
        namespace rows = models::rows;
        CheckLine line;
        VQ_READ(line.id, rows::int64(st, 0));
        VQ_READ(line.account_id, rows::int64(st, 1));
        VQ_READ(line.description, rows::text(st, 2));
        return line;
      },
      paycheck_id);
}

// A missing entry id is no error: it reaches SQL as NULL, which = never matches, so the answer is
// empty.
Result<std::optional<std::int64_t>> find_entry_line_by_description(
    db::Database& db, std::optional<std::int64_t> journal_entry_id, std::string_view description) {
  auto c = db.lock();
  return db::query_int64(
      c, "SELECT id FROM journal_entry_lines WHERE journal_entry_id = ?1 AND description = ?2",
      journal_entry_id, description);
}

// Stops at the first cleared line. An empty list answers false, and a reconciliation with any
// status other than 'finalized' does not count.
Result<bool> lines_cleared_in_finalized_reconciliation(db::Database& db,
                                                       const std::vector<std::int64_t>& line_ids) {
  auto c = db.lock();
  for (const std::int64_t id : line_ids) {
    auto n = db::one_row(db::query_int64(
        c,
        "SELECT COUNT(*) FROM bank_reconciliation_items i JOIN bank_reconciliations r ON r.id = "
        "i.reconciliation_id WHERE i.journal_entry_line_id = ?1 AND r.status = 'finalized'",
        id));
    if (!n) return fail(n.error());
    if (*n > 0) return true;
  }
  return false;
}

Result<VoidDate> choose_void_date(db::Database& db, std::string_view pay_date) {
  if (!ledger_service::is_in_closed_period(db, pay_date)) return VoidDate{std::string(pay_date), std::nullopt};
  // The note starts with its own space, so callers can append it straight to a description; when
  // there is no note they append an empty string.
  return VoidDate{clock::today_text(), fmt::format(" (paid {}, in a closed period)", pay_date)};
}

// A debit of 500 described "Wages" becomes a credit of 500 described "Void: Wages" plus the
// suffix. Account, class and location stay, so reports split by them net out too. The line id is
// not carried over, since these are new lines. Reversing a reversal restores the original sides,
// with the prefix doubled.
std::vector<JournalEntryLine> reverse_journal_lines(const std::vector<JournalEntryLine>& lines,
                                                    std::string_view suffix) {
  std::vector<JournalEntryLine> out;
  out.reserve(lines.size());
  for (const auto& l : lines) {
    JournalEntryLine r;
    r.account_id = l.account_id;
    r.class_id = l.class_id;
    r.location_id = l.location_id;
    r.debit_amount = l.credit_amount;
    r.credit_amount = l.debit_amount;
    r.line_order = l.line_order;
    r.description = fmt::format("Void: {}{}", l.description.value_or(""), suffix);
    out.push_back(std::move(r));
  }
  return out;
}

Result<std::int64_t> post_void_entry(db::Database& db, std::string_view entry_date,
                                     std::string description, std::string_view source_type,
                                     std::int64_t source_id, std::vector<JournalEntryLine> lines) {
  // The list may be several entries joined together, each with its own numbering. Two lists
  // numbered 1 to 4 would repeat their numbers; here they become 1 to 8.
  std::int32_t order = 1;
  for (auto& l : lines) l.line_order = order++;
  models::JournalEntry entry;
  entry.entry_date = std::string(entry_date);
  entry.description = std::move(description);
  entry.source_type = std::string(source_type);
  entry.source_id = source_id;
  entry.is_posted = true;
  entry.is_adjusting = false;
  entry.is_closing = false;
  entry.lines = std::move(lines);
  // The source type and id tie the entry to the paycheck or run it voids, and the answer is the
  // new entry's id, which both callers store in void_journal_entry_id.
  return ledger_service::post(db, std::move(entry), ledger_service::kDocumentEntry);
}

Status reverse_pay_run_pto(db::Database& db, std::int64_t run_id,
                           std::optional<std::int64_t> employee_id, std::string_view entry_date,
                           std::string_view note) {
  // The net hours one employee's leave of one type moved on this run, accruals and leave taken
  // added together.
  struct Group {
    std::int64_t employee_id = 0;
    std::string leave_type;
    double hours = 0;
  };
  auto c = db.lock();
  // All groups are collected before anything is written, because the loop below inserts into the
  // same table the query reads.
  std::vector<Group> groups;
  {
    // A null employee id switches the ?2 filter off and takes everyone on the run. The NOT EXISTS
    // drops a whole (employee, leave type) group once it has a 'reversal' row for this run, so
    // calling this again does not give the hours back twice.
    auto rows = db::query_all(
        c,
        "SELECT employee_id, leave_type, SUM(hours) FROM pto_ledger p WHERE pay_run_id = ?1 AND "
        "kind IN ('accrual', 'used') AND (?2 IS NULL OR employee_id = ?2) AND NOT EXISTS (SELECT 1 "
        "FROM pto_ledger r WHERE r.pay_run_id = p.pay_run_id AND r.employee_id = p.employee_id "
        "AND r.leave_type = p.leave_type AND r.kind = 'reversal') GROUP BY employee_id, leave_type",
        [](const db::Statement& row) -> Result<Group> {
          namespace rows = models::rows;
          Group g;
          VQ_READ(g.employee_id, rows::int64(row, 0));
          VQ_READ(g.leave_type, rows::text(row, 1));
          VQ_READ(g.hours, rows::amount(row, 2));
          return g;
        },
        run_id, employee_id);
    if (!rows) return fail(rows.error());
    groups = std::move(*rows);
  }
  for (const auto& g : groups) {
    // A zero group changes no balance, so the row records the employee's current one: sick_balance
    // for 'sick', pto_balance for any other type. The values are selected from employees, so an
    // employee without a row there gets no mark.
    if (money::is_zero(g.hours)) {
      // A mark, so a later void of the run sees this group as reversed.
      if (auto r = db::execute(c,
                               "INSERT INTO pto_ledger (employee_id, pay_run_id, entry_date, "
                               "leave_type, kind, hours, "
                               "balance_after, note) SELECT ?1, ?2, ?3, ?4, 'reversal', 0, CASE "
                               "WHEN ?4 = 'sick' THEN "
                               "COALESCE(sick_balance, 0) ELSE COALESCE(pto_balance, 0) END, ?5 "
                               "FROM employees WHERE id = ?1",
                               g.employee_id, run_id, entry_date, g.leave_type, note);
          !r)
        return r;
      continue;
    }
    // The sign flips the net: ledger rows of 4 and -8 hours sum to -4, so the reversal is 4.
    auto r = pto_service::insert_pto_entry(db, g.employee_id, run_id, entry_date, g.leave_type,
                                           "reversal", -g.hours, note);
    if (!r) return fail(r.error());
  }
  return {};
}

// Works only on runs whose paychecks can be split out, and goes on to record_paycheck_void once
// every guard has passed. The helpers take db.lock() again while it is held here, so the code
// relies on the lock being re-entrant within a thread.
Status void_single_paycheck(db::Database& db, std::int64_t run_id, std::int64_t employee_id,
                            std::string_view reason) {
  const std::string why = trimmed_reason(reason);
  // Declared outside the callbacks because the write step fills it in and the audit row reads it
  // afterwards.
  std::int64_t paycheck_id = 0;
  // Held from the first guard to the commit: a second void of the same paycheck waits here and
  // then finds the paycheck gone from the run.
  auto c = db.lock();
  auto written = audit_service::write_audited(
      db,
      [&]() -> Status {
        auto run = load_processed_pay_run(db, run_id);
        if (!run) return fail(run.error());
        // A run with no posting version counts as an old one and is refused along with version 1.
        if (!run->posting_version || *run->posting_version < 2)
          return fail(AppError::business_rule(
              "This pay run was posted before paychecks could be voided one at a time. Void the "
              "whole run instead, then pay the others again on a new run."));
        // Counts the paychecks still on the run. Voided ones have moved away, so on a run of three
        // the third is refused here after the other two are voided.
        if (run->items.size() < 2)
          return fail(AppError::business_rule(
              "This is the run's only paycheck. Void the pay run instead."));
        // Points into run->items, so the run must stay alive and its items unchanged until the
        // void is recorded. If an employee appears twice, the first paycheck is taken.
        const models::PayrollItem* paycheck = nullptr;
        for (const auto& item : run->items)
          if (item.employee_id == employee_id) {
            paycheck = &item;
            break;
          }
        if (!paycheck) return fail(AppError::not_found("That employee isn't paid on this run."));
        if (!paycheck->id) return fail(AppError::not_found("paycheck not found"));
        paycheck_id = *paycheck->id;
        const std::string name = paycheck->employee_name.value_or("");
        // Builds the entry for this paycheck alone, which gives its share of the run's posting in
        // the original direction; the sides are swapped only at the end.
        auto lines = pay_run_journal::build_pay_run_journal_lines(db, *run, {paycheck});
        if (!lines) return fail(lines.error());

        const std::string net_pay = net_pay_description(*run);
        auto check_line = load_paycheck_check_line(db, paycheck_id);
        if (!check_line) return fail(check_line.error());
        // A paycheck with its own check line is judged by that line alone; the run's shared net
        // pay line does not matter for it.
        if (*check_line) {
          const CheckLine& paid = **check_line;
          auto cleared = lines_cleared_in_finalized_reconciliation(db, {paid.id});
          if (!cleared) return fail(cleared.error());
          if (*cleared)
            return fail(AppError::validation(fmt::format(
                "{} has cleared the bank in a finalized reconciliation, so it can't be voided.",
                unicode::echoed(paid.description))));
          // The net pay goes back to the account the check was actually drawn on.
          for (auto& l : *lines)
            if (l.description && *l.description == net_pay) {
              // Without this the reversal would put the money back in the account the builder
              // chose, which may not be the one that paid. The description changes too, so the
              // reversal names the check.
              l.account_id = paid.account_id;
              l.description = paid.description;
              break;
            }
        } else {
          // No check line means the money left as part of the run's single net pay line, so one
          // cleared line blocks every paycheck paid that way. If the entry has no such line there
          // is nothing to test and the void goes on.
          auto run_line = find_entry_line_by_description(db, run->journal_entry_id, net_pay);
          if (!run_line) return fail(run_line.error());
          if (*run_line) {
            auto cleared = lines_cleared_in_finalized_reconciliation(db, {**run_line});
            if (!cleared) return fail(cleared.error());
            if (*cleared)
              return fail(AppError::validation(fmt::format(
                  "{}'s pay went out with the run's net pay, which has cleared the bank in a "
                  "finalized reconciliation, so it can't be voided.",
                  unicode::echoed(name))));
          }
        }
        auto when = choose_void_date(db, run->pay_date);
        if (!when) return fail(when.error());
        // Gives " (name)", followed by the closed-period note if there is one, at the end of each
        // reversed line.
        const std::string suffix = fmt::format(" ({}){}", name, when->note.value_or(""));
        return record_paycheck_void(db, *run, *paycheck, name, *when,
                                    reverse_journal_lines(*lines, suffix), why);
      },
      [&] {
        json was = json::object();
        // The old run id goes in the audit row because the paycheck no longer points to that run
        // once the void is done.
        was["pay_run_id"] = run_id;
        json now = json::object();
        now["voided"] = true;
        now["reason"] = why;
        return audit_service::AuditRow{"payroll_items", paycheck_id, "UPDATE", was.dump(), now.dump()};
      });
  return written;
}

// Needs the run's stored entry rather than its paychecks, so unlike the single void it has no
// posting version check.
Status void_whole_pay_run(db::Database& db, std::int64_t run_id, std::string_view reason) {
  const std::string why = trimmed_reason(reason);
  // Held from the first guard to the commit, as for one paycheck.
  auto c = db.lock();
  return audit_service::write_audited(
      db,
      [&]() -> Status {
        auto run = load_processed_pay_run(db, run_id);
        if (!run) return fail(run.error());
        if (!run->journal_entry_id)
          return fail(AppError::business_rule("This pay run has no posting to void."));
        auto entry = ledger_service::load_journal_entry(db, *run->journal_entry_id);
        if (!entry) return fail(entry.error());

        // Gathers every line that may have paid someone on this run: first the run's own entry,
        // then the entries of reissued paychecks. One finalized line among them refuses the whole
        // void.
        std::vector<std::int64_t> line_ids;
        for (const auto& l : entry->lines)
          if (l.id) line_ids.push_back(*l.id);
        // Joins through the paycheck's current run, so reissues of paychecks already moved to a
        // voiding run are left out.
        auto reissued = ids_of_run(c,
                                   "SELECT jel.id FROM paycheck_reissues r JOIN payroll_items pi ON "
                                   "pi.id = r.payroll_item_id JOIN journal_entry_lines jel ON "
                                   "jel.journal_entry_id = r.journal_entry_id WHERE pi.pay_run_id = ?1",
                                   run_id);
        if (!reissued) return fail(reissued.error());
        line_ids.insert(line_ids.end(), reissued->begin(), reissued->end());
        auto cleared = lines_cleared_in_finalized_reconciliation(db, line_ids);
        if (!cleared) return fail(cleared.error());
        if (*cleared)
          return fail(AppError::validation(
              "Pay from this run has cleared the bank in a finalized reconciliation, so the run "
              "can't be voided. Void the paychecks that haven't cleared one at a time instead."));

        auto when = choose_void_date(db, run->pay_date);
        if (!when) return fail(when.error());
        const std::string suffix = when->note.value_or("");
        auto lines = reverse_journal_lines(entry->lines, suffix);
        // The earlier paycheck voids are reversed too, so the books net to nothing for the run.
        auto paycheck_voids = ids_of_run(c,
                                         "SELECT void_journal_entry_id FROM pay_runs WHERE "
                                         "voids_run_id = ?1 AND void_journal_entry_id IS NOT NULL",
                                         run_id);
        if (!paycheck_voids) return fail(paycheck_voids.error());
        // Say the run credited net pay 1000 and an earlier paycheck void debited 300 of it. This
        // entry debits 1000 and credits 300, so the four lines sum to zero. Reversing the run's
        // entry alone would give the 300 back twice.
        for (const std::int64_t id : *paycheck_voids) {
          auto earlier = ledger_service::load_journal_entry(db, id);
          if (!earlier) return fail(earlier.error());
          auto back = reverse_journal_lines(earlier->lines, suffix);
          lines.insert(lines.end(), std::make_move_iterator(back.begin()),
                       std::make_move_iterator(back.end()));
        }

        auto entry_id = post_void_entry(db, when->date,
                                        fmt::format("Void Pay Run {}{}", run->pay_run_number, suffix),
                                        "payroll_void", run_id, std::move(lines));
        if (!entry_id) return fail(entry_id.error());
        // No employee id means everyone on the run; employees whose paychecks were voided earlier
        // already have reversal rows and are passed over.
        if (auto r = reverse_pay_run_pto(db, run_id, std::nullopt, when->date,
                                         fmt::format("Pay run {} voided", run->pay_run_number));
            !r)
          return r;
        // Changing the status is what makes load_processed_pay_run refuse a second void. It stores
        // the entry id, so it comes after the posting.
        return db::execute(
            c,
            "UPDATE pay_runs SET status = 'void', voided_at = datetime('now'), void_reason = ?1, "
            "void_journal_entry_id = ?2, updated_at = datetime('now') WHERE id = ?3",
            why, *entry_id, run_id);
      },
      [&] {
        json was = json::object();
        // Can be a fixed text, since the guard lets only processed runs get this far.
        was["status"] = "processed";
        json now = json::object();
        now["status"] = "void";
        now["reason"] = why;
        return audit_service::AuditRow{"pay_runs", run_id, "UPDATE", was.dump(), now.dump()};
      });
}

}  // namespace velquorn::payroll_void_service
