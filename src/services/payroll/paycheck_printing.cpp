/*
 * Numbers, reprints and reissues paychecks as checks, keeping the paycheck row, its ledger line
 * and the audit trail in step. Printing checks the run, the bank account, the choice of paychecks
 * and the new numbers before the first write, then handles the paychecks one by one against a
 * shared net pay line. A reissue leaves the old ledger line alone and posts a second entry that
 * takes it back and writes the new check. Both public operations take the lock and do their work
 * through write_audited, with the audit rows gathered along the way. The stored check_line_id ties
 * a paycheck to its current posting, so a change of check must update it too.
 */
#include "services/payroll/paycheck_printing.h"
#include "common/text_cut.h"

#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "common/ascii.h"
#include "common/money.h"
#include "common/text.h"
#include "db/execute.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "models/ledger/journal_entry.h"
#include "services/ledger/ledger_service.h"
#include "services/payroll/paycheck_lines.h"
#include "services/payroll/payroll_loaders.h"
#include "services/security/audit_service.h"

namespace velquorn::paycheck_service {

namespace printing_detail {

using models::PrintedPaycheck;

// Runs one statement under its own lock. The public operations already hold that lock on the same
// thread, so locking has to be re-entrant.
template <class... A>
Status run_statement(db::Database& db, std::string_view sql, const A&... args) {
  auto c = db.lock();
  return db::execute(c, sql, args...);
}

struct BankAccount {
  std::int64_t ledger_account_id = 0;
  std::string name;
  std::string account_type;
};

// An account without a type counts as checking, so it passes the account type test in
// number_paychecks. A missing name becomes an empty string.
Result<BankAccount> load_check_bank(db::Database& db, std::int64_t bank_account_id) {
  auto c = db.lock();
  return db::found_or(
      db::query_one(
          c,
          "SELECT ledger_account_id, name, COALESCE(account_type, 'checking') FROM bank_accounts "
          "WHERE id = ?1",
          [](const db::Statement& st) -> Result<BankAccount> {
            auto ledger = st.get_int64(0);
            if (!ledger) return fail(ledger.error());
            auto name = st.get_opt_text(1);
            if (!name) return fail(name.error());
            auto type = st.get_text(2);
            if (!type) return fail(type.error());
            return BankAccount{*ledger, name->value_or(""), std::move(*type)};
          },
          bank_account_id),
      AppError::not_found("That bank account no longer exists."));
}

// First printing, renumbering and reissuing share this wording, so a check's line reads the same
// whichever way it came about.
std::string check_line_description(std::string_view number, std::string_view name) {
  return fmt::format("Paycheck #{} \u2014 {}", number, name);
}

// For messages only; the name stored in ledger lines and results stays empty when the employee has
// none.
std::string shown_name(const models::PayrollItem& item) {
  return item.employee_name && !item.employee_name->empty() ? *item.employee_name
                                                             : std::string("An employee");
}

// Gives a JSON value ready to paste into the audit text: the string quoted and escaped, or a bare
// null for a paycheck that had no number yet.
std::string quoted_or_null(const std::optional<std::string>& v) {
  return v ? json(*v).dump() : std::string("null");
}

// The paycheck that already holds `number` on the bank account, with whose pay it was.
struct Holder {
  std::int64_t id = 0;
  std::string employee;
  std::string pay_run_number;
};

// The outer joins keep a paycheck whose run or employee row is gone, since its number is still
// taken; the names are then empty.
Result<std::optional<Holder>> find_number_holder(db::Database& db, std::int64_t bank_account_id,
                                                 std::string_view number) {
  auto c = db.lock();
  return db::query_one(
      c,
      "SELECT pi.id, COALESCE(e.first_name || ' ' || e.last_name, ''), COALESCE(pr.pay_run_number, "
      "'') FROM payroll_items pi LEFT JOIN pay_runs pr ON pr.id = pi.pay_run_id LEFT JOIN employees "
      "e ON e.id = pi.employee_id WHERE pi.check_bank_account_id = ?1 AND pi.check_number = ?2 "
      "LIMIT 1",
      [](const db::Statement& st) -> Result<Holder> {
        auto id = st.get_int64(0);
        if (!id) return fail(id.error());
        auto name = st.get_text(1);
        if (!name) return fail(name.error());
        auto run = st.get_text(2);
        if (!run) return fail(run.error());
        return Holder{*id, std::move(*name), std::move(*run)};
      },
      bank_account_id, number);
}

// After a reissue the paycheck row holds the new number, so the old one can be found only in
// paycheck_reissues.
Result<bool> number_was_reissued(db::Database& db, std::int64_t bank_account_id,
                                 std::string_view number) {
  auto c = db.lock();
  auto n = db::one_row(db::query_int64(
      c,
      "SELECT EXISTS (SELECT 1 FROM paycheck_reissues WHERE bank_account_id = ?1 AND "
      "old_check_number = ?2)",
      bank_account_id, number));
  if (!n) return fail(n.error());
  return *n != 0;
}

// Check numbers are one series per bank account: a bill paid by check and a register check
// take numbers from it too, so a paycheck never repeats one of theirs.
Result<bool> number_written_elsewhere(db::Database& db, std::int64_t bank_account_id,
                                      std::string_view number) {
  auto c = db.lock();
  // Stored numbers are trimmed before comparing because the number asked about is trimmed already;
  // " 1045" in a bill payment still blocks 1045.
  auto n = db::one_row(db::query_int64(
      c,
      "SELECT EXISTS (SELECT 1 FROM bill_payments WHERE bank_account_id = ?1 AND payment_method = "
      "'check' AND TRIM(reference_number) = ?2) OR EXISTS (SELECT 1 FROM vendor_payments WHERE "
      "bank_account_id = ?1 AND TRIM(check_number) = ?2) OR EXISTS (SELECT 1 FROM "
      "bank_register_details WHERE bank_account_id = ?1 AND TRIM(check_number) = ?2)",
      bank_account_id, number));
  if (!n) return fail(n.error());
  return *n != 0;
}

struct LineAmount {
  std::int64_t account_id = 0;
  double credit = 0;
};

// Gives none when the line no longer exists, which callers must tell apart from a failed read.
Result<std::optional<LineAmount>> read_line(db::Database& db, std::int64_t line_id) {
  auto c = db.lock();
  return db::query_one(
      c, "SELECT account_id, credit_amount FROM journal_entry_lines WHERE id = ?1",
      [](const db::Statement& st) -> Result<LineAmount> {
        auto account = st.get_int64(0);
        if (!account) return fail(account.error());
        auto credit = st.get_real(1);
        if (!credit) return fail(credit.error());
        return LineAmount{*account, *credit};
      },
      line_id);
}

// Two different absences: a missing paycheck row is an error, while a paycheck without a posting
// of its own answers none.
Result<std::optional<std::int64_t>> stored_check_line(db::Database& db, std::int64_t paycheck_id) {
  auto c = db.lock();
  auto row = db::one_row(db::query_one(
      c, "SELECT check_line_id FROM payroll_items WHERE id = ?1",
      [](const db::Statement& st) { return st.get_opt_int64(0); }, paycheck_id));
  if (!row) return fail(row.error());
  return *row;
}

struct Chosen {
  // Points into the items of the loaded run, so the run must outlive the list of chosen paychecks.
  const models::PayrollItem* item = nullptr;
  // False means a plain reprint, which keeps the number, the account and the posting.
  bool needs_number = false;
  std::string number;
};

// The chosen employees' paychecks on the run, each once: refused when one was paid by direct
// deposit or has no net pay. A paycheck without a number, or any when renumbering, takes one.
Result<std::vector<Chosen>> choose_paychecks(const models::PayRun& run,
                                             const models::PrintPaychecksRequest& request) {
  std::vector<Chosen> chosen;
  for (const std::int64_t employee_id : request.employee_ids) {
    bool seen = false;
    // An employee listed twice is taken once; a second pass would split the same net pay off the
    // run's line again or use up another number.
    for (const auto& c : chosen) seen = seen || c.item->employee_id == employee_id;
    if (seen) continue;
    const models::PayrollItem* item = nullptr;
    // The first item of the employee on the run is the one printed.
    for (const auto& i : run.items)
      if (i.employee_id == employee_id) {
        item = &i;
        break;
      }
    if (!item)
      return fail(AppError::not_found("One of the chosen employees isn't paid on this pay run."));
    if (item->direct_deposit_file_id)
      return fail(AppError::validation(fmt::format(
          "{} was paid by direct deposit on this run, so there's no check to print. Print their "
          "deposit advice instead.",
          unicode::echoed(shown_name(*item)))));
    if (!money::reaches_cent(item->net_pay))
      return fail(AppError::validation(fmt::format(
          "{} has no net pay on this run, so there's no check to print.", unicode::echoed(shown_name(*item)))));
    // Later steps dereference the id without a test, so an item without one has to stop here.
    if (!item->id) return fail(AppError::not_found("paycheck not found"));
    chosen.push_back({item, !item->check_number || request.renumber, {}});
  }
  if (chosen.empty()) return fail(AppError::validation("Choose at least one paycheck to print."));

  return chosen;
}

// The numbers from the first check on, in the order chosen; a paycheck keeping its number keeps
// it.
Status assign_numbers(const models::PrintPaychecksRequest& request, std::vector<Chosen>& chosen) {
  // The first number is needed and tested only when some paycheck takes a new one; a pure reprint
  // may leave it blank.
  bool any_new = false;
  for (const auto& c : chosen) any_new = any_new || c.needs_number;
  std::string first;
  if (any_new) {
    first = std::string(unicode::trim_white_space(request.first_check_number));
    // Twelve digits at most, so the value fits in 64 bits when nth_check_number parses it.
    if (first.empty() || first.size() > 12 || !ascii::is_ascii_digits(first))
      return fail(AppError::validation("Enter the number printed on the first check (digits only)."));
  }
  std::uint64_t k = 0;
  // The counter advances only for paychecks that take a number. Starting from 101 with the second
  // of three keeping 57, the result is 101, 57, 102.
  for (auto& c : chosen) c.number = c.needs_number ? nth_check_number(first, k++) : *c.item->check_number;
  return {};
}

// A number is free when no reissue retired it and no paycheck outside this renumbering holds it.
Status check_numbers_free(db::Database& db, const models::PrintPaychecksRequest& request,
                          const BankAccount& bank, const std::vector<Chosen>& chosen) {
  for (const auto& c : chosen) {
    if (!c.needs_number) continue;
    auto retired = number_was_reissued(db, request.bank_account_id, c.number);
    if (!retired) return fail(retired.error());
    if (*retired)
      return fail(AppError::validation(fmt::format(
          "Check #{} on {} was voided and reissued, so its number stays used. Start from a "
          "different number.",
          unicode::echoed(c.number), unicode::echoed(bank.name))));
    auto holder = find_number_holder(db, request.bank_account_id, c.number);
    if (!holder) return fail(holder.error());
    // A number held by a paycheck that is itself getting a new one is about to be released.
    // Renumbering checks 101 and 102 from 102 gives 102 and 103, and the clash on 102 is allowed
    // because its holder moves on to 103.
    if (*holder) {
      bool renumbered_here = false;
      for (const auto& o : chosen) renumbered_here = renumbered_here || (o.needs_number && *o.item->id == (*holder)->id);
      if (!renumbered_here)
        return fail(AppError::validation(fmt::format(
            "Check #{} on {} was already used for {}'s paycheck on pay run {}. Start from a "
            "different number.",
            unicode::echoed(c.number), unicode::echoed(bank.name), unicode::echoed((*holder)->employee), unicode::echoed((*holder)->pay_run_number))));
    }
    auto elsewhere = number_written_elsewhere(db, request.bank_account_id, c.number);
    if (!elsewhere) return fail(elsewhere.error());
    if (*elsewhere)
      return fail(AppError::validation(fmt::format(
          "Check #{} on {} was already written for a bill payment or a register check. Start "
          "from a different number.",
          unicode::echoed(c.number), unicode::echoed(bank.name))));
  }
  return {};
}

// One check printed: reprinted as it was, or numbered and its posting moved to the chosen
// account (split from the run's net pay line the first time); its audit row is added.
Result<PrintedPaycheck> print_one(db::Database& db, const models::PrintPaychecksRequest& request,
                                  const models::PayRun& run, const BankAccount& bank,
                                  std::int64_t entry_id,
                                  std::optional<paycheck_lines::NetPayLine>& net_line,
                                  const Chosen& c, std::vector<audit_service::AuditRow>& audits) {
  const models::PayrollItem& p = *c.item;
  const std::int64_t id = *p.id;
  const std::string name = p.employee_name.value_or("");
  std::int64_t bank_account_id = request.bank_account_id;
  // A reprint changes just the print time. The ledger isn't touched, so neither a reconciliation
  // nor a closed period stands in its way.
  if (!c.needs_number) {
    if (auto r = run_statement(db, "UPDATE payroll_items SET check_printed_at = datetime('now') WHERE id = ?1", id);
        !r)
      return fail(r.error());
    // A reprinted check stays on the account it was drawn on, even when the request names another;
    // the requested account fills in only when none is stored.
    bank_account_id = p.check_bank_account_id.value_or(request.bank_account_id);
  } else {
    auto line_id = stored_check_line(db, id);
    if (!line_id) return fail(line_id.error());
    std::int64_t line = 0;
    // A paycheck with its own line was split off earlier, so renumbering moves that line.
    // Splitting again would take its pay off the run's line twice.
    if (*line_id) {
      line = **line_id;
      auto reconciled = paycheck_lines::line_is_reconciled(db, line);
      if (!reconciled) return fail(reconciled.error());
      if (*reconciled)
        return fail(AppError::validation(fmt::format(
            "Check #{} to {} is already in a bank reconciliation, so it keeps its number and "
            "account. Untick \"Renumber\" to reprint it as it was.",
            unicode::echoed(p.check_number.value_or("")), unicode::echoed(name))));
      auto amounts = read_line(db, line);
      if (!amounts) return fail(amounts.error());
      if (!*amounts)
        return fail(AppError::not_found(
            fmt::format("Check #{}'s posting is missing.", unicode::echoed(p.check_number.value_or("")))));
      // A new number on the same account changes just the line's description. Moving the amount to
      // another account changes balances as of the pay date, so that needs an open period.
      if ((*amounts)->account_id != bank.ledger_account_id) {
        if (auto r = ledger_service::ensure_period_open(
                db, run.pay_date, "moving a paycheck to another account for a pay run");
            !r)
          return fail(r.error());
      }
      if (auto r = ledger_service::move_entry_line(db, line, bank.ledger_account_id,
                                                   check_line_description(c.number, name));
          !r)
        return fail(r.error());
    } else {
      // The first printing takes the net pay off the run's shared line. The call shrinks or clears
      // net_line, which the next paycheck in the batch then uses; the split tests the period and
      // the reconciliation itself.
      auto split = paycheck_lines::split_net_pay_line(
          db, run, entry_id, net_line, p.net_pay, check_line_description(c.number, name),
          bank.ledger_account_id, "printing paychecks for a pay run");
      if (!split) return fail(split.error());
      line = *split;
    }
    // Storing the line id is what lets a later renumbering or reissue find this posting.
    if (auto r = run_statement(db,
                               "UPDATE payroll_items SET check_number = ?1, check_bank_account_id = ?2, "
                               "check_line_id = ?3, check_printed_at = datetime('now') WHERE id = ?4",
                               c.number, request.bank_account_id, line, id);
        !r)
      return fail(r.error());
  }
  // The row keeps the number before and after: null to "101" on a first printing, and the same
  // number twice on a reprint. Names and numbers go through JSON escaping because the text is put
  // together by hand.
  audits.push_back({"payroll_items", id, "UPDATE",
                    fmt::format("{{\"check_number\":{}}}", quoted_or_null(p.check_number)),
                    fmt::format("{{\"check_number\":{},\"pay_run\":{}}}", json(c.number).dump(),
                                json(run.pay_run_number).dump())});
  return PrintedPaycheck{id, p.employee_id, name, c.number, bank_account_id, p.net_pay};
}

// Every guard of the printing, then the numbering and posting; the caller holds the lock and the
// transaction, so a refusal at any step leaves nothing behind.
Result<std::vector<PrintedPaycheck>> number_paychecks(db::Database& db,
                                                      const models::PrintPaychecksRequest& request,
                                                      std::vector<audit_service::AuditRow>& audits) {
  auto run = payroll_loaders::load_pay_run_with_items(db, request.pay_run_id);
  if (!run) return fail(run.error());
  // Splitting checks needs the run's posted entry, so both the status and the entry id are
  // required before anything else is looked at.
  if (run->status != models::PayRunStatus::Processed)
    return fail(AppError::business_rule(
        "Paychecks can be printed once the pay run has been processed."));
  if (!run->journal_entry_id)
    return fail(AppError::business_rule("This pay run has no posting to print checks against."));
  auto bank = load_check_bank(db, request.bank_account_id);
  if (!bank) return fail(bank.error());
  // Types are ruled out by name rather than allowed by name, so a type not listed here is
  // accepted.
  if (bank->account_type == "loan" || bank->account_type == "investment" ||
      bank->account_type == "credit_card")
    return fail(AppError::validation(fmt::format(
        "{} isn't an account checks are written on. Choose a checking account.", unicode::echoed(bank->name))));

  // The order matters: numbers can be handed out only once the paychecks are known, and tested
  // only once they are handed out. Nothing has been written up to this point.
  auto chosen = choose_paychecks(*run, request);
  if (!chosen) return fail(chosen.error());
  if (auto r = assign_numbers(request, *chosen); !r) return fail(r.error());
  if (auto r = check_numbers_free(db, request, *bank, *chosen); !r) return fail(r.error());

  const std::int64_t entry_id = *run->journal_entry_id;
  // Finding no line isn't refused here, since reprints and renumbered checks that already have
  // their own line don't need one. split_net_pay_line refuses when a first printing does need it.
  auto net = paycheck_lines::find_net_pay_line(
      db, entry_id, paycheck_lines::net_pay_description(run->pay_run_number));
  if (!net) return fail(net.error());
  std::optional<paycheck_lines::NetPayLine> net_line = *net;

  std::vector<PrintedPaycheck> printed;
  printed.reserve(chosen->size());
  // One failure ends the batch with an error, and the transaction then takes back the checks
  // already numbered in it.
  for (const auto& c : *chosen) {
    auto one = print_one(db, request, *run, *bank, entry_id, net_line, c, audits);
    if (!one) return fail(one.error());
    printed.push_back(std::move(*one));
  }
  return printed;
}

// A new check number is free on the account: no paycheck holds it, no reissue retired it and
// nothing else was written with it.
Status check_reissue_number(db::Database& db, std::int64_t bank_account_id,
                            const std::string& fresh) {
  // Stricter than the test for printing: a number held by any paycheck is refused, including the
  // one being reissued, so the new check can't repeat the old number.
  auto c = db.lock();
  auto used = db::one_row(db::query_int64(
      c,
      "SELECT EXISTS (SELECT 1 FROM payroll_items WHERE check_bank_account_id = ?1 AND "
      "check_number = ?2) OR EXISTS (SELECT 1 FROM paycheck_reissues WHERE bank_account_id = ?1 "
      "AND old_check_number = ?2)",
      bank_account_id, fresh));
  if (!used) return fail(used.error());
  auto elsewhere = number_written_elsewhere(db, bank_account_id, fresh);
  if (!elsewhere) return fail(elsewhere.error());
  if (*used || *elsewhere)
    return fail(AppError::validation(fmt::format(
        "Check #{} is already used on this account. Use the next blank check's number.", unicode::echoed(fresh))));
  return {};
}

// The reissue's entry: the old check's line taken back and the new check's written, both on the
// account the old one was drawn on.
Result<std::int64_t> post_reissue_entry(db::Database& db, const models::ReissuePaycheck& request,
                                        const models::PayRun& run, std::int64_t id,
                                        const std::string& name, const std::string& old,
                                        const std::string& fresh, const std::string& memo,
                                        const LineAmount& amounts) {
  models::JournalEntry entry;
  entry.entry_date = request.date;
  entry.description = fmt::format("Reissue paycheck #{} as #{} \u2014 {}, Pay Run {}", old, fresh,
                                  name, run.pay_run_number);
  entry.source_type = "paycheck_reissue";
  entry.source_id = id;
  entry.is_posted = true;
  models::JournalEntryLine voided;
  // Debit and credit hit the same account for the same amount, so its balance doesn't change. For
  // a check of 1,200 the 1,200 debit offsets the old line and the 1,200 credit stands for the new
  // check, which can then clear by itself.
  voided.account_id = amounts.account_id;
  // The amount comes from the old check's ledger line rather than from net_pay, so the debit
  // matches exactly what was posted.
  voided.debit_amount = amounts.credit;
  voided.description = memo;
  voided.line_order = 1;
  models::JournalEntryLine replacement;
  replacement.account_id = amounts.account_id;
  replacement.credit_amount = amounts.credit;
  replacement.description = check_line_description(fresh, name);
  replacement.line_order = 2;
  entry.lines = {voided, replacement};
  auto entry_id = ledger_service::post(db, std::move(entry), ledger_service::kDocumentEntry);
  if (!entry_id) return fail(entry_id.error());
  return *entry_id;
}

// The reissue's guards and change, inside the caller's lock and transaction.
Result<PrintedPaycheck> reissue(db::Database& db, const models::ReissuePaycheck& request,
                                std::optional<audit_service::AuditRow>& audit) {
  auto run = payroll_loaders::load_pay_run_with_items(db, request.pay_run_id);
  if (!run) return fail(run.error());
  if (run->status != models::PayRunStatus::Processed)
    return fail(AppError::business_rule("Only a paycheck on a processed pay run can be reissued."));
  const models::PayrollItem* paycheck = nullptr;
  for (const auto& i : run->items)
    if (i.employee_id == request.employee_id) {
      paycheck = &i;
      break;
    }
  if (!paycheck) return fail(AppError::not_found("That employee isn't paid on this run."));
  if (!paycheck->id) return fail(AppError::not_found("paycheck not found"));
  const std::int64_t id = *paycheck->id;
  const std::string name = paycheck->employee_name.value_or("");
  // Pay that went out by direct deposit, or whose check was never printed, has no number to retire
  // and ends here.
  if (!paycheck->check_number || !paycheck->check_bank_account_id)
    return fail(AppError::validation(fmt::format(
        "{}'s pay on this run wasn't printed as a check, so there's no check to reissue.", unicode::echoed(name))));
  const std::string old = *paycheck->check_number;
  // The new check is drawn on the account stored with the old one, so the new number is tested
  // against that account's series.
  const std::int64_t bank_account_id = *paycheck->check_bank_account_id;
  const std::string fresh(unicode::trim_white_space(request.new_check_number));
  if (fresh.empty() || fresh.size() > 12 || !ascii::is_ascii_digits(fresh))
    return fail(AppError::validation("Enter the number of the new check (digits only)."));

  auto line_id = stored_check_line(db, id);
  if (!line_id) return fail(line_id.error());
  if (!*line_id) return fail(AppError::not_found(fmt::format("Check #{}'s posting is missing.", unicode::echoed(old))));
  auto amounts = db::one_row(read_line(db, **line_id));
  if (!amounts) return fail(amounts.error());
  auto reconciled = paycheck_lines::line_is_reconciled(db, **line_id);
  if (!reconciled) return fail(reconciled.error());
  // A reconciled line means the bank has paid the old check; issuing another would pay the
  // employee twice.
  if (*reconciled)
    return fail(AppError::validation(fmt::format(
        "Check #{} cleared the bank in a reconciliation, so it was cashed and can't be reissued.",
        unicode::echoed(old))));
  if (auto r = check_reissue_number(db, bank_account_id, fresh); !r) return fail(r.error());
  if (request.date < run->pay_date)
    return fail(AppError::validation(fmt::format(
        "A paycheck can't be reissued before its pay date ({}).", unicode::echoed(run->pay_date))));
  // The period tested is that of the reissue date, because the new entry is dated then and the old
  // one isn't changed. A check from a closed month can thus be reissued in an open one.
  if (auto r = ledger_service::ensure_period_open(db, request.date, "reissuing a paycheck"); !r)
    return fail(r.error());

  // A blank reason counts as none: it is stored as null and left out of the memo.
  std::optional<std::string> reason;
  if (request.reason) {
    const std::string_view t = unicode::trim_white_space(*request.reason);
    if (!t.empty()) reason = std::string(t);
  }
  const std::string memo =
      reason ? fmt::format("VOID: Paycheck #{} \u2014 {} ({}; reissued as #{})", old, name, *reason, fresh)
             : fmt::format("VOID: Paycheck #{} \u2014 {} (reissued as #{})", old, name, fresh);

  // The entry goes first because the reissue row stores its id and the paycheck needs the id of
  // its new line.
  auto entry_id = post_reissue_entry(db, request, *run, id, name, old, fresh, memo, *amounts);
  if (!entry_id) return fail(entry_id.error());

  std::int64_t new_line = 0;
  {
    // Posting returns just the entry's id, so the new check's line is looked up. It is the one
    // line with a credit, as the other carries the debit.
    auto c = db.lock();
    auto found = db::one_row(db::query_int64(
        c, "SELECT id FROM journal_entry_lines WHERE journal_entry_id = ?1 AND credit_amount > 0 ORDER BY id LIMIT 1",
        *entry_id));
    if (!found) return fail(found.error());
    new_line = *found;
  }
  // This row retires the old number: number_was_reissued and check_reissue_number both look here,
  // so without it the number could be handed out again.
  if (auto r = run_statement(db,
                             "INSERT INTO paycheck_reissues (payroll_item_id, bank_account_id, "
                             "old_check_number, new_check_number, reissued_on, journal_entry_id, "
                             "reason) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                             id, bank_account_id, old, fresh, request.date, *entry_id, reason);
      !r)
    return fail(r.error());
  // The paycheck now points at the replacement line, so a second reissue would reverse that one
  // and not the first. The print time is cleared because the new check hasn't been printed; a
  // reprint without renumbering sets it and keeps this number.
  if (auto r = run_statement(db,
                             "UPDATE payroll_items SET check_number = ?1, check_line_id = ?2, "
                             "check_printed_at = NULL WHERE id = ?3",
                             fresh, new_line, id);
      !r)
    return fail(r.error());
  audit = audit_service::AuditRow{
      "payroll_items", id, "UPDATE", fmt::format("{{\"check_number\":{}}}", json(old).dump()),
      fmt::format("{{\"check_number\":{},\"reissued\":{}}}", json(fresh).dump(),
                  json(request.date).dump())};
  return PrintedPaycheck{id, paycheck->employee_id, name, fresh, bank_account_id, paycheck->net_pay};
}

}  // namespace printing_detail

// Adds k to the first number and pads with zeros back to its width: "0098" and 3 give "0101". A
// number that outgrows the width isn't cut, so "999" and 1 give "1000".
std::string nth_check_number(std::string_view first, std::uint64_t k) {
  std::uint64_t value = 0;
  // The parse result isn't tested, so the caller must pass digits only, as assign_numbers makes
  // sure of; text without leading digits would count from 0.
  std::from_chars(first.data(), first.data() + first.size(), value);
  std::string text = std::to_string(value + k);
  if (text.size() < first.size()) text.insert(0, first.size() - text.size(), '0');
  return text;
}

Result<std::vector<models::PrintedPaycheck>> assign_paycheck_numbers(
    db::Database& db, const models::PrintPaychecksRequest& request) {
  auto c = db.lock();
  // Declared outside the lambdas because the first fills the rows while it works and the second
  // hands them over for writing.
  std::vector<audit_service::AuditRow> audits;
  return audit_service::write_audited(
      db, [&] { return printing_detail::number_paychecks(db, request, audits); },
      [&](const auto&) { return audits; });
}

// The lock is held from the first guard to the last write, so no other user of it can take the new
// number in between. The audit row stays empty until the reissue has made its changes.
Result<models::PrintedPaycheck> process_paycheck_reissue(db::Database& db,
                                                         const models::ReissuePaycheck& request) {
  auto c = db.lock();
  std::optional<audit_service::AuditRow> audit;
  return audit_service::write_audited(
      db, [&] { return printing_detail::reissue(db, request, audit); },
      [&](const auto&) { return audit; });
}

// Rows come in the order they were recorded, so a paycheck reissued twice shows its chain: 101 to
// 205, then 205 to 310. The join supplies the employee and limits the rows to this run.
Result<std::vector<models::PaycheckReissue>> query_paycheck_reissues(db::Database& db,
                                                                     std::int64_t pay_run_id) {
  auto c = db.lock();
  return db::query_all(
      c,
      "SELECT r.payroll_item_id, pi.employee_id, r.old_check_number, r.new_check_number, "
      "r.reissued_on, r.reason FROM paycheck_reissues r JOIN payroll_items pi ON pi.id = "
      "r.payroll_item_id WHERE pi.pay_run_id = ?1 ORDER BY r.id",
      [](const db::Statement& st) -> Result<models::PaycheckReissue> {
        auto item = st.get_int64(0);
        if (!item) return fail(item.error());
        auto employee = st.get_int64(1);
        if (!employee) return fail(employee.error());
        auto old = st.get_text(2);
        if (!old) return fail(old.error());
        auto fresh = st.get_text(3);
        if (!fresh) return fail(fresh.error());
        auto on = st.get_text(4);
        if (!on) return fail(on.error());
        auto reason = st.get_opt_text(5);
        if (!reason) return fail(reason.error());
        return models::PaycheckReissue{*item, *employee, std::move(*old), std::move(*fresh),
                                       std::move(*on), std::move(*reason)};
      },
      pay_run_id);
}

}  // namespace velquorn::paycheck_service
