/*
 * Fills in columns of rows stored before those columns were in use: the Social Security and
 * Medicare wages of paychecks, and the detail row of bank register entries. Both backfills work
 * alike: a query picks out the rows still lacking the data, all of them are read into memory, and
 * then one statement is run per row. The paycheck pass depends on the order of its query, because
 * a running total per employee and year limits the Social Security wages. The register pass parses
 * the entry's description and falls back on the ledger amounts for the kind. Neither opens a
 * transaction, and each stops at its first failed write.
 */
#include "db/migrations/backfills.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"

namespace velquorn::db::migrations {

namespace {

// ---------------------------------------------------------------------------------------------
// Taxable wages (after step 45)

struct PaycheckLine {
  std::int64_t id = 0;
  std::int64_t employee_id = 0;
  // The first four characters of the pay date, kept as text; it selects the wage base and marks
  // where the running total restarts.
  std::string year;
  std::string status;
  double gross_pay = 0;
  double health_insurance = 0;
  double dental_insurance = 0;
  double vision_insurance = 0;
  double hsa_contribution = 0;
  // This and the owner and pay frequency fields come from the employee's row as it stands now, not
  // as it stood on the pay date.
  std::int64_t health_insurance_pretax = 0;
  std::int64_t is_shareholder_owner = 0;
  double shareholder_health_insurance = 0;
  std::string pay_frequency;
};

// An unreadable or missing company row only means the owner adjustment does not apply.
bool company_is_s_corporation(Connection& conn) {
  auto type = query_one(conn, "SELECT entity_type FROM company_settings ORDER BY id LIMIT 1",
                        [](const Statement& st) { return st.get_opt_text(0); });
  // Three layers are tested in turn: the query failed, there is no company row, or the entity type
  // is NULL. Only past all three does the triple dereference below hold a string.
  if (!type || !*type || !**type) return false;
  const std::string& t = ***type;
  return t == "s_corp" || t == "llc_s_corp";
}

// Biweekly, which the query also puts in place of a NULL, and any unknown word give 26, so the
// result is never zero and can be divided by.
double periods_per_year(std::string_view frequency) {
  if (frequency == "weekly") return 52;
  if (frequency == "semimonthly") return 24;
  if (frequency == "monthly") return 12;
  return 26;
}

double social_security_wage_base(std::string_view year) {
  if (year == "2023") return 160'200;
  if (year == "2024") return 168'600;
  if (year == "2025") return 176'100;
  return 184'500;
}

// The sort by employee, year, pay date and id is a precondition of the running total in
// backfill_taxable_wages. Rows are gathered before any update runs, since the updates change the
// very column this query filters on.
Result<std::vector<PaycheckLine>> read_paycheck_lines(Connection& conn) {
  auto st = conn.prepare(R"sql(
SELECT pi.id, pi.employee_id, substr(pr.pay_date, 1, 4) AS yr, pr.status,
       pi.gross_pay, pi.health_insurance, pi.dental_insurance, pi.vision_insurance,
       pi.hsa_contribution, e.health_insurance_pretax, e.is_shareholder_owner,
       COALESCE(e.shareholder_health_insurance, 0), COALESCE(e.pay_frequency, 'biweekly')
  FROM payroll_items pi
  JOIN pay_runs pr ON pr.id = pi.pay_run_id
  JOIN employees e ON e.id = pi.employee_id
 WHERE pi.gross_pay > 0 AND pi.medicare_taxable_wages = 0
 ORDER BY pi.employee_id, yr, pr.pay_date, pi.id)sql");
  if (!st) return fail(st.error());

  std::vector<PaycheckLine> lines;
  auto walked = db::each_row(*st, [&](db::Statement&) -> Status {
    // A NULL where a value belongs cannot be read: the backfill fails rather than guess.
    PaycheckLine l;
    std::optional<AppError> error;
    // Keeps the first error and turns the later calls into no-ops, so a single check after the
    // last column is enough and the message names the earliest failure.
    auto take = [&error](auto& field, auto value) {
      if (error) return;
      if (value) field = std::move(*value);
      else error = value.error();
    };
    take(l.id, st->get_int64(0));
    take(l.employee_id, st->get_int64(1));
    take(l.year, st->get_text(2));
    take(l.status, st->get_text(3));
    take(l.gross_pay, st->get_real(4));
    take(l.health_insurance, st->get_real(5));
    take(l.dental_insurance, st->get_real(6));
    take(l.vision_insurance, st->get_real(7));
    take(l.hsa_contribution, st->get_real(8));
    take(l.health_insurance_pretax, st->get_int64(9));
    take(l.is_shareholder_owner, st->get_int64(10));
    take(l.shareholder_health_insurance, st->get_real(11));
    take(l.pay_frequency, st->get_text(12));
    if (error) return fail(AppError::database("a paycheck line cannot be read: " + error->message));
    lines.push_back(std::move(l));
    return {};
  });
  if (!walked) return fail(walked.error());
  return lines;
}

// ---------------------------------------------------------------------------------------------
// Register details (after step 146)

struct RegisterEntry {
  std::int64_t journal_entry_id = 0;
  std::int64_t bank_account_id = 0;
  std::string description;
  double net_effect = 0;  // on the bank's ledger account; positive when money came in
};

// Entries that already have a detail row are left out, so a repeated run inserts no second one.
// The net effect sums debits less credits on the ledger account of the entry's own bank account,
// and is 0 when no line touches it.
Result<std::vector<RegisterEntry>> read_register_entries(Connection& conn) {
  auto st = conn.prepare(R"sql(
SELECT je.id, je.source_id, COALESCE(je.description, ''),
       (SELECT COALESCE(SUM(l.debit_amount - l.credit_amount), 0)
          FROM journal_entry_lines l
          JOIN bank_accounts ba ON ba.ledger_account_id = l.account_id
         WHERE l.journal_entry_id = je.id AND ba.id = je.source_id)
  FROM journal_entries je
 WHERE je.source_type = 'bank_register'
   AND je.source_id IS NOT NULL
   AND NOT EXISTS (SELECT 1 FROM bank_register_details d WHERE d.journal_entry_id = je.id))sql");
  if (!st) return fail(st.error());

  std::vector<RegisterEntry> entries;
  auto walked = db::each_row(*st, [&](db::Statement&) -> Status {
    auto id = st->get_int64(0);
    auto bank = st->get_int64(1);
    auto description = st->get_text(2);
    auto net = st->get_real(3);
    if (!id) return fail(id.error());
    if (!bank) return fail(bank.error());
    if (!description) return fail(description.error());
    if (!net) return fail(net.error());
    entries.push_back({*id, *bank, std::move(*description), *net});
    return {};
  });
  if (!walked) return fail(walked.error());
  return entries;
}

}  // namespace

// For example, with a 2024 base of 168,600 and 166,000 already counted, a paycheck of 5,000 gross
// with 400 pre-tax has 4,600 of Medicare wages but only 2,600 of Social Security wages. If its run
// is processed the total becomes 170,600, and the next paycheck that year has no room left.
Status backfill_taxable_wages(Connection& conn) {
  const bool s_corporation = company_is_s_corporation(conn);
  auto lines = read_paycheck_lines(conn);
  if (!lines) return fail(lines.error());

  std::optional<std::int64_t> employee;
  std::string year;
  double wages_so_far = 0;  // Social Security wages counted this year, processed runs only
  for (const PaycheckLine& l : *lines) {
    // The empty optional makes the first line start a group whatever its employee id is.
    if (!employee || *employee != l.employee_id || year != l.year) {
      employee = l.employee_id;
      year = l.year;
      wages_so_far = 0;
    }

    // The HSA contribution always counts as pre-tax; the three insurance amounts do so only when
    // the employee's flag is set.
    double pretax = l.hsa_contribution;
    if (l.health_insurance_pretax != 0)
      pretax += l.health_insurance + l.dental_insurance + l.vision_insurance;
    double owner_health = 0;
    if (s_corporation && l.is_shareholder_owner != 0 && l.shareholder_health_insurance > 0)
      owner_health = l.shareholder_health_insurance * 12 / periods_per_year(l.pay_frequency);

    const double medicare_wages = std::max(0.0, l.gross_pay - pretax - owner_health);
    const double room = std::max(0.0, social_security_wage_base(l.year) - wages_so_far);
    const double ss_wages = std::min(room, medicare_wages);

    auto st = conn.prepare(
        "UPDATE payroll_items SET ss_taxable_wages = ?1, medicare_taxable_wages = ?2 "
        "WHERE id = ?3");
    if (!st) return fail(st.error());
    // Rounding happens only on the stored figures; the running total adds unrounded amounts.
    st->bind_all(money::round_cents(ss_wages), money::round_cents(medicare_wages), l.id);
    if (auto r = st->run(); !r) return r;

    // Only processed runs use up the wage base. The total takes gross pay less pre-tax
    // deductions as it stands: the owner's health coverage is not taken off, and deductions
    // above gross pay lower it.
    if (l.status == "processed") wages_so_far += l.gross_pay - pretax;
  }
  return {};
}

namespace {

// The composed description of a register entry, Kind[ #number][ — payee][ (memo)], read back as
// the program read it when this step was written. Frozen here: a schema step fills the same
// columns from the same file whatever the register's live reading of its texts becomes later.
struct FrozenDescriptionParts {
  std::optional<std::string> check_number;
  std::optional<std::string> payee;
  std::optional<std::string> memo;
  std::optional<std::string> entry_type;
};

// The result is a view into the caller's text, so it must not outlive it; text of whitespace alone
// gives an empty view.
std::string_view frozen_trim(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\f\v";
  const auto first = s.find_first_not_of(ws);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(ws);
  return s.substr(first, last - first + 1);
}

// Turns an empty piece into no value, so that "Check #" yields no check number rather than an
// empty one.
std::optional<std::string> frozen_non_empty(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

// "Check #1042 — City Water (May bill)" is taken apart from both ends: the kind word goes first,
// then the memo "May bill" from the back, which leaves " #1042 — City Water" to split into number
// and payee. Text with no known kind word returns with every part empty, even if it has a memo.
FrozenDescriptionParts frozen_description_parts(std::string_view text) {
  // Tried in this order: the two-word transfer kinds must win over the bare "Transfer".
  constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kKindWords{{
      {"Deposit", "deposit"},
      {"Withdrawal", "withdrawal"},
      {"Check", "check"},
      {"Transfer out", "transfer"},
      {"Transfer in", "transfer_in"},
      {"Transfer", "transfer"},
  }};
  constexpr std::string_view kPayeeSeparator = " \u2014 ";  // space, em dash, space

  FrozenDescriptionParts parts;
  std::string_view rest;
  for (const auto& [word, kind] : kKindWords) {
    // "Checking account" is not a check: the word must end the text or be followed by a space.
    if (text.starts_with(word) && (text.size() == word.size() || text[word.size()] == ' ')) {
      parts.entry_type = std::string(kind);
      rest = text.substr(word.size());
      break;
    }
  }
  if (!parts.entry_type || rest.empty()) return parts;

  // The memo is the last parenthesised group, and only when it closes the text.
  if (text.ends_with(')')) {
    // Searching from the back keeps earlier parentheses in the payee: "Deposit — Shop (East)
    // (May)" gives the memo "May" and the payee "Shop (East)".
    const auto open = rest.rfind(" (");
    if (open != std::string_view::npos) {
      const auto memo_start = open + 2;
      // The text ends with ")", so the " (" found lies before it and the length cannot go below
      // zero; "()" gives length 0 and no memo.
      parts.memo = frozen_non_empty(rest.substr(memo_start, rest.size() - 1 - memo_start));
      rest = rest.substr(0, open);
    }
  }
  if (rest.size() < 2) return parts;

  std::string_view tail = rest;
  if (rest.starts_with(" #")) {
    const std::string_view after_hash = rest.substr(2);
    const auto sep = after_hash.find(kPayeeSeparator);
    parts.check_number = frozen_non_empty(frozen_trim(after_hash.substr(0, sep)));
    // The tail keeps its leading separator, so the one payee test below serves entries with and
    // without a number.
    tail = sep == std::string_view::npos ? std::string_view{} : after_hash.substr(sep);
  }
  if (tail.starts_with(kPayeeSeparator))
    parts.payee = frozen_non_empty(frozen_trim(tail.substr(kPayeeSeparator.size())));
  return parts;
}

}  // namespace

Status backfill_register_details(Connection& conn) {
  auto entries = read_register_entries(conn);
  if (!entries) return fail(entries.error());

  for (const RegisterEntry& e : *entries) {
    auto parts = frozen_description_parts(e.description);
    // Without a kind word, the sign of the money decides; a net effect of exactly zero counts as a
    // withdrawal.
    const std::string entry_type =
        parts.entry_type ? *parts.entry_type : (e.net_effect > 0 ? "deposit" : "withdrawal");

    auto st = conn.prepare(
        "INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type, "
        "payee, check_number, memo) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!st) return fail(st.error());
    st->bind_all(e.journal_entry_id, e.bank_account_id, entry_type, parts.payee,
                 parts.check_number, parts.memo);
    if (auto r = st->run(); !r)
      return fail(AppError::database(fmt::format("register entry {} (bank account {}): {}",
                                                 e.journal_entry_id, e.bank_account_id,
                                                 r.error().message)));
  }
  return {};
}

}  // namespace velquorn::db::migrations
