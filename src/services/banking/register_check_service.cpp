/*
 * Handles check numbers as digit text instead of integers, so leading zeros and the written width
 * carry from one check to the next. The next number is found by gathering texts from several
 * tables, picking the highest and adding one. A print run first loads its checks and refuses
 * unsuitable ones, then settles a starting number, and last numbers and stamps the checks inside
 * one transaction. Typed and worked-out starting numbers pass the same in-use test before a check
 * takes them.
 */
#include "services/banking/register_check_service.h"

#include <fmt/format.h>

#include "common/text.h"
#include "common/text_cut.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/banking/bank_register_service.h"

namespace velquorn::register_check_service {

namespace {

std::string_view trimmed(std::string_view s) { return unicode::trim_white_space(s); }

// Drops one "+" at most: "++5" leaves "+5", which is_check_number then refuses.
std::string_view digits_of(std::string_view text) {
  return text.starts_with('+') ? text.substr(1) : text;
}

// Compares two digit strings as numbers (no sign, leading zeros allowed).
int compare_digits(std::string_view a, std::string_view b) {
  // With leading zeros gone, the longer string is the larger number, so no conversion is needed
  // and values past 64 bits still compare. "0099" against "100" becomes two digits against three,
  // giving -1. All zeros strip to an empty string, so "000" equals "0".
  auto strip = [](std::string_view s) {
    const auto first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : s.substr(first);
  };
  a = strip(a);
  b = strip(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
}

Status collect(db::Connection& c, std::string_view sql, std::int64_t account, bool trim,
               std::vector<std::string>& out) {
  return db::query_each(
      c, sql,
      [&](db::Statement& row) -> Status {
        auto t = row.get_text(0);
        if (!t) return {};
        out.push_back(trim ? std::string(trimmed(*t)) : *t);
        return {};
      },
      account);
}

}  // namespace

// Does no trimming itself, so callers strip white space first. A lone "+" has no digits left and
// is refused; "0" is accepted.
bool is_check_number(std::string_view text) {
  const auto d = digits_of(text);
  if (d.empty()) return false;
  for (char ch : d)
    if (ch < '0' || ch > '9') return false;
  // 18446744073709551615 is the largest value that fits.
  return compare_digits(d, "18446744073709551615") <= 0;
}

std::optional<HighestNumber> highest_check_number(const std::vector<std::string>& texts) {
  std::optional<HighestNumber> best;
  for (const auto& t : texts) {
    if (!is_check_number(t)) continue;
    const auto d = digits_of(t);
    if (!best) {
      best = HighestNumber{std::string(d), t.size()};
      continue;
    }
    const int cmp = compare_digits(d, best->digits);
    // Among "99" and "0099" the second wins, so the number after it is "0100" and not "100". Equal
    // values of equal width may replace each other freely, since both lead to the same next
    // number.
    if (cmp > 0 || (cmp == 0 && t.size() >= best->width)) best = HighestNumber{std::string(d), t.size()};
  }
  return best;
}

// Expects text that passed is_check_number, as the loop increments characters without checking
// them. The carry runs from the right: "199" turns both nines to zeros, then 1 to 2, giving "200".
std::string next_after(std::string_view number_text) {
  std::string d(digits_of(number_text));
  const std::size_t width = number_text.size();
  int i = static_cast<int>(d.size()) - 1;
  for (; i >= 0; --i) {
    if (d[static_cast<std::size_t>(i)] == '9') {
      d[static_cast<std::size_t>(i)] = '0';
    } else {
      ++d[static_cast<std::size_t>(i)];
      break;
    }
  }
  // An index below zero means every digit was a nine and the carry ran off the front: "99" is "00"
  // here and becomes "100", one wider than before.
  if (i < 0) d.insert(d.begin(), '1');
  // The value itself, without the zeros it was written with, then padded to the written width.
  const auto first = d.find_first_not_of('0');
  d = first == std::string::npos ? "0" : d.substr(first);
  if (d.size() < width) d.insert(0, width - d.size(), '0');
  return d;
}

Result<std::optional<std::string>> next_check_number(db::Database& db, std::int64_t account) {
  std::vector<std::string> texts;
  {
    auto c = db.lock();
    if (auto r = collect(c,
                         "SELECT check_number FROM payroll_items WHERE check_bank_account_id = ?1 "
                         "AND check_number IS NOT NULL",
                         account, false, texts);
        !r)
      return fail(r.error());
    if (auto r = collect(c, "SELECT old_check_number FROM paycheck_reissues WHERE bank_account_id = ?1",
                         account, false, texts);
        !r)
      return fail(r.error());
    // References are trimmed here because a space around the digits would make is_check_number
    // pass over them.
    if (auto r = collect(c,
                         "SELECT reference_number FROM bill_payments WHERE bank_account_id = ?1 AND "
                         "payment_method = 'check' AND reference_number IS NOT NULL",
                         account, true, texts);
        !r)
      return fail(r.error());
    std::vector<std::string> descriptions;
    if (auto r = collect(c,
                         "SELECT description FROM journal_entries WHERE source_type = 'bank_register' "
                         "AND source_id = ?1 AND description LIKE 'Check #%'",
                         account, false, descriptions);
        !r)
      return fail(r.error());
    // "Check #" is seven characters, so the number starts at index 7 and ends at the first
    // non-digit: "Check #1042 - Rent" yields "1042". A description with no digit right after the
    // mark adds nothing.
    for (const auto& d : descriptions) {
      std::size_t n = 7;
      while (n < d.size() && d[n] >= '0' && d[n] <= '9') ++n;
      if (n > 7) texts.push_back(d.substr(7, n - 7));
    }
  }
  // No usable number gives none rather than an error, and the print run then falls back to its own
  // starting number.
  const auto best = highest_check_number(texts);
  if (!best) return std::optional<std::string>{};
  // The width counts the text as written ("+41" is three wide); the digits carry the value.
  std::string next = next_after(best->digits);
  if (next.size() < best->width) next.insert(0, best->width - next.size(), '0');
  return std::optional<std::string>(std::move(next));
}

// The entry's own row is left out of the register count, so a check doesn't clash with itself. The
// other tables are counted in full.
Result<bool> check_number_in_use(db::Database& db, std::int64_t account, std::string_view number,
                                 std::int64_t own_entry_id) {
  auto c = db.lock();
  auto n = db::one_row(db::query_int64(
      c,
      "SELECT (SELECT COUNT(*) FROM payroll_items WHERE check_bank_account_id = ?1 AND check_number = ?2) "
      "+ (SELECT COUNT(*) FROM paycheck_reissues WHERE bank_account_id = ?1 AND old_check_number = ?2) "
      "+ (SELECT COUNT(*) FROM bill_payments WHERE bank_account_id = ?1 AND payment_method = 'check' "
      "AND TRIM(reference_number) = ?2) "
      "+ (SELECT COUNT(*) FROM vendor_payments WHERE bank_account_id = ?1 AND TRIM(check_number) = ?2) "
      "+ (SELECT COUNT(*) FROM bank_register_details WHERE bank_account_id = ?1 "
      "AND TRIM(check_number) = ?2 AND journal_entry_id <> ?3)",
      account, std::string(trimmed(number)), own_entry_id));
  if (!n) return fail(n.error());
  return *n > 0;
}

// An entry that another entry reverses counts as voided. The id settles the order of checks
// written on the same date.
Result<std::vector<std::int64_t>> list_register_checks_to_print(db::Database& db, std::int64_t account) {
  auto c = db.lock();
  return db::query_all(
      c,
      "SELECT d.journal_entry_id FROM bank_register_details d JOIN journal_entries je ON je.id = "
      "d.journal_entry_id WHERE d.bank_account_id = ?1 AND d.to_print = 1 AND d.entry_type = 'check' "
      "AND NOT EXISTS (SELECT 1 FROM journal_entries r WHERE r.reverses_entry_id = je.id) "
      "ORDER BY je.entry_date, je.id",
      [](const db::Statement& s) { return s.get_int64(0); }, account);
}

// Updates the checks in place for the caller to return. An error leaves the loop with earlier
// checks already written, so call it inside a transaction, as prepare_register_checks does.
Status number_and_stamp_register_checks(db::Database& db, std::vector<models::RegisterEntryDetail>& checks,
                                        std::optional<std::string> running,
                                        const models::PrintRegisterChecks& request) {
  for (auto& check : checks) {
    auto& e = check.entry;
    // A check that already has a number keeps it and uses up none of the running ones, but is
    // still stamped below.
    if (!e.reference || trimmed(*e.reference).empty()) {
      const std::string candidate = running.value_or("1001");
      const std::string number(trimmed(candidate));
      auto used = check_number_in_use(db, request.bank_account_id, number, check.journal_entry_id);
      if (!used) return fail(used.error());
      if (*used)
        return fail(AppError::validation(fmt::format(
            "Check #{} has already been written on this account. Start from a different number.",
            unicode::echoed(candidate))));
      if (!is_check_number(number))
        return fail(AppError::validation(
            fmt::format("{} isn't a number to count on from.", unicode::echoed(candidate))));
      // Advances only after a number is accepted. From "+41" this check keeps "+41" as its
      // reference and the next unnumbered one gets "042". After 18446744073709551615 the result is
      // out of range, so is_check_number refuses it if another check needs it.
      running = next_after(number);
      e.reference = candidate;
      e.to_print = false;
      if (auto r = bank_register_service::update_register_entry(db, check.journal_entry_id, e); !r) return r;
    }
    auto c = db.lock();
    if (auto r = db::execute(c,
                             "UPDATE bank_register_details SET printed_at = datetime('now'), "
                             "to_print = 0 WHERE journal_entry_id = ?1",
                             check.journal_entry_id);
        !r)
      return r;
    // Reads the time back so the returned check carries the value the database set.
    auto at = db::query_one(c, "SELECT printed_at FROM bank_register_details WHERE journal_entry_id = ?1",
                            [](const db::Statement& s) { return s.get_opt_text(0); }, check.journal_entry_id);
    if (!at) return fail(at.error());
    // Flattens two layers of optional: a missing row and a null time both become none.
    check.printed_at = at->value_or(std::nullopt);
    e.to_print = false;
  }
  return {};
}

Result<std::vector<models::RegisterEntryDetail>> prepare_register_checks(
    db::Database& db, const models::PrintRegisterChecks& request) {
  if (request.journal_entry_ids.empty()) return fail(AppError::validation("Choose the checks to print."));
  std::vector<models::RegisterEntryDetail> checks;
  // The whole list is examined before anything is written, so one unsuitable check refuses the run
  // with no number given.
  for (const auto id : request.journal_entry_ids) {
    auto check = bank_register_service::load_register_entry(db, id);
    if (!check) return fail(check.error());
    const std::string label =
        check->entry.reference ? fmt::format("Check #{}", *check->entry.reference) : std::string("A check");
    if (check->entry.entry_type != "check")
      return fail(AppError::validation("Only checks print; this entry isn't a check."));
    if (check->voided) return fail(AppError::validation(fmt::format("{} was voided, so it can't be printed.", label)));
    if (check->entry.bank_account_id != request.bank_account_id)
      return fail(AppError::validation(fmt::format("{} was written on another account.", label)));
    checks.push_back(std::move(*check));
  }
  std::optional<std::string> running;
  // A typed number is taken as it stands here; whether it can be counted on from is tested when an
  // unnumbered check needs it.
  if (request.first_number && !trimmed(*request.first_number).empty()) {
    running = std::string(trimmed(*request.first_number));
  } else {
    auto next = next_check_number(db, request.bank_account_id);
    if (!next) return fail(next.error());
    running = *next;
  }
  // The starting number was settled before this transaction, so the in-use test inside it is what
  // refuses a number that was taken meanwhile.
  auto numbered = db::in_transaction(db, [&](db::Connection&) {
    return number_and_stamp_register_checks(db, checks, running, request);
  });
  if (!numbered) return fail(numbered.error());
  return checks;
}

}  // namespace velquorn::register_check_service
