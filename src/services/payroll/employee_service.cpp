/*
 * Checks an employee record, writes it as a row with its satellite rows, and lists the roster.
 * create_employee and update_employee run the same path: the SSN and bank numbers are lifted out
 * of the record and checked, the remaining fields are checked, the numbers are put in their stored
 * form, and then one transaction writes the row and after it the numbers. The row writers also
 * store the state certificate fields, replace the pay lines and add leave ledger entries for the
 * balances. Insert and update share one positional list of 64 values, so both statements and that
 * list must change together. Optional numbers that are absent mean "keep what is stored"
 * throughout.
 */
#include "services/payroll/employee_service.h"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "common/ascii.h"
#include "common/clock.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/list_search.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "services/company/validation_service.h"
#include "services/payroll/payroll_loaders.h"
#include "services/payroll/state_certificate_service.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"

namespace velquorn::employee_service {

namespace {

using validation_service::trim_white_space;

// --- certificate fields -------------------------------------------------------------------------

constexpr std::array<std::string_view, 6> kStateFilingStatuses = {
    "single", "married", "married_filing_jointly", "married_two_incomes",
    "married_filing_separately", "head_of_household"};
// N passes as well as the six letters named in the refusal; it is the code for having no CT-W4 on
// file.
constexpr std::string_view kCtW4Codes = "ABCDEFN";
constexpr std::string_view kNjW4Letters = "ABCDE";

// The state whose certificate rules apply: the work state when one is given (even an empty
// one), else the home state.
std::string certificate_state(const Employee& e) {
  // A work state of " ct " gives "CT". An empty work state with a home state of "CT" gives an
  // empty text, so the rate table code is then not judged by Connecticut's letters.
  const std::string& raw = e.work_state ? *e.work_state : e.state ? *e.state : std::string();
  return ascii::to_upper(trim_white_space(raw));
}

// Ignores case, so "b" passes where "B" does. The length test matters because the lookup reads
// just the first character: without it "AB" would pass as "A".
bool is_one_letter_of(std::string_view text, std::string_view letters) {
  const std::string upper = ascii::to_upper(text);
  return upper.size() == 1 && letters.find(upper[0]) != std::string_view::npos;
}

// --- row writes ---------------------------------------------------------------------------------

constexpr std::string_view kInsertEmployee =
    "INSERT INTO employees (employee_number, first_name, last_name, email, phone, "
    "address_line1, address_line2, city, state, postal_code, country, hire_date, "
    "termination_date, employment_type, department, job_title, pay_type, pay_rate, "
    "pay_frequency, tax_filing_status, federal_allowances, state_allowances, "
    "additional_withholding, bank_name, bank_routing_number, bank_account_number, is_active, "
    "filing_status, multiple_jobs, dependent_credit, other_income, deductions, "
    "extra_withholding, state_filing_status, state_extra_withholding, bank_account_type, "
    "ssn_last_four, is_shareholder_owner, shareholder_health_insurance, retirement_plan_type, "
    "retirement_contribution_type, retirement_contribution_value, employer_match_percent, "
    "employer_match_limit, health_insurance_premium, health_insurance_pretax, "
    "dental_insurance_premium, vision_insurance_premium, hsa_contribution, "
    "overtime_multiplier, double_time_multiplier, overtime_rule, pto_accrual_rate, "
    "pto_accrual_period, pto_balance, pto_max_accrual, sick_balance, work_state, "
    "is_international, work_country, fica_exempt, futa_exempt, suta_exempt, class_id) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, "
    "?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32, ?33, ?34, ?35, ?36, ?37, "
    "?38, ?39, ?40, ?41, ?42, ?43, ?44, ?45, ?46, ?47, ?48, ?49, ?50, ?51, ?52, ?53, ?54, ?55, "
    "?56, ?57, ?58, ?59, ?60, ?61, ?62, ?63, ?64)";

// Placeholders ?1 to ?64 take the same values in the same order as the insert, and ?65 is the row
// id. COALESCE on ?25, ?26 and ?37 turns a NULL into "leave the column alone", which is how an
// ordinary form save keeps the stored bank numbers and the SSN's last four. The other columns are
// overwritten with whatever the record holds, NULL included.
constexpr std::string_view kUpdateEmployee =
    "UPDATE employees SET employee_number = ?1, first_name = ?2, last_name = ?3, email = ?4, "
    "phone = ?5, address_line1 = ?6, address_line2 = ?7, city = ?8, state = ?9, postal_code = "
    "?10, country = ?11, hire_date = ?12, termination_date = ?13, employment_type = ?14, "
    "department = ?15, job_title = ?16, pay_type = ?17, pay_rate = ?18, pay_frequency = ?19, "
    "tax_filing_status = ?20, federal_allowances = ?21, state_allowances = ?22, "
    "additional_withholding = ?23, bank_name = ?24, bank_routing_number = COALESCE(?25, "
    "bank_routing_number), bank_account_number = COALESCE(?26, bank_account_number), is_active "
    "= ?27, filing_status = ?28, multiple_jobs = ?29, dependent_credit = ?30, other_income = "
    "?31, deductions = ?32, extra_withholding = ?33, state_filing_status = ?34, "
    "state_extra_withholding = ?35, bank_account_type = ?36, ssn_last_four = COALESCE(?37, "
    "ssn_last_four), is_shareholder_owner = ?38, shareholder_health_insurance = ?39, "
    "retirement_plan_type = ?40, retirement_contribution_type = ?41, "
    "retirement_contribution_value = ?42, employer_match_percent = ?43, employer_match_limit = "
    "?44, health_insurance_premium = ?45, health_insurance_pretax = ?46, "
    "dental_insurance_premium = ?47, vision_insurance_premium = ?48, hsa_contribution = ?49, "
    "overtime_multiplier = ?50, double_time_multiplier = ?51, overtime_rule = ?52, "
    "pto_accrual_rate = ?53, pto_accrual_period = ?54, pto_balance = ?55, pto_max_accrual = "
    "?56, sick_balance = ?57, work_state = ?58, is_international = ?59, work_country = ?60, "
    "fica_exempt = ?61, futa_exempt = ?62, suta_exempt = ?63, class_id = ?64, updated_at = "
    "datetime('now') WHERE id = ?65";

// The last four digits of a social security number as the page sent them back, kept only when
// they look like what the program stores there (at most four ASCII digits); otherwise none, and
// the stored value stays.
std::optional<std::string> plain_last_four(const std::optional<std::string>& text) {
  // "6789" is kept, while a masked text such as "***6789" or a full nine-digit number gives none.
  // For an insert, none means the column starts as NULL.
  if (!text || text->empty() || text->size() > 4 || !ascii::is_ascii_digits(*text))
    return std::nullopt;
  return text;
}

// Hands `run` the 64 written columns, in order. The bank numbers always go in as NULL: they are
// written only in their stored form, by write_employee_ids.
template <class Run>
auto with_employee_values(const Employee& e, Run run) {
  // Binding is by position, so a new column needs its value here at the same place as in both
  // statements, and the update's id placeholder has to move up by one. Swapping two values of the
  // same type would still compile and would store each in the other's column. The two nullptr
  // values are positions 25 and 26.
  return run(e.employee_number, e.first_name, e.last_name, e.email, e.phone, e.address_line1,
             e.address_line2, e.city, e.state, e.postal_code, e.country, e.hire_date,
             e.termination_date, models::as_str(e.employment_type), e.department, e.job_title,
             models::as_str(e.pay_type), e.pay_rate, models::as_str(e.pay_frequency),
             e.tax_filing_status, e.federal_allowances, e.state_allowances,
             e.additional_withholding, e.bank_name, nullptr, nullptr, e.is_active,
             models::as_str(e.filing_status), e.multiple_jobs, e.dependent_credit, e.other_income,
             e.deductions, e.extra_withholding, e.state_filing_status, e.state_extra_withholding,
             e.bank_account_type, plain_last_four(e.ssn_last_four), e.is_shareholder_owner,
             e.shareholder_health_insurance, e.retirement_plan_type, e.retirement_contribution_type,
             e.retirement_contribution_value, e.employer_match_percent, e.employer_match_limit,
             e.health_insurance_premium, e.health_insurance_pretax, e.dental_insurance_premium,
             e.vision_insurance_premium, e.hsa_contribution, e.overtime_multiplier,
             e.double_time_multiplier, e.overtime_rule, e.pto_accrual_rate, e.pto_accrual_period,
             e.pto_balance, e.pto_max_accrual, e.sick_balance, e.work_state, e.is_international,
             e.work_country, e.fica_exempt, e.futa_exempt, e.suta_exempt, e.class_id);
}

// Adds a ledger row dated today. `hours` is the signed change and `balance_after` the balance it
// leads to; the balance columns on the employee row are not touched here, so the caller has to
// write them in the same transaction to keep the two in step.
Status insert_leave_entry(db::Connection& c, std::int64_t id, std::string_view leave_type,
                          double hours, double balance_after, std::string_view note) {
  return db::execute(
      c,
      "INSERT INTO pto_ledger (employee_id, entry_date, leave_type, kind, hours, balance_after, "
      "note) VALUES (?1, ?2, ?3, 'adjustment', ?4, ?5, ?6)",
      id, clock::today_text(), leave_type, hours, balance_after, note);
}

}  // namespace

// Stops at the first field that fails and changes nothing. Absent and blank texts pass, since
// these fields are optional. Both row writers call it themselves, so a caller that goes straight
// to them is still held to these rules.
Status validate_state_withholding_fields(const Employee& e) {
  if (e.state_filing_status) {
    const std::string_view status = trim_white_space(*e.state_filing_status);
    // The comparison is exact after trimming: " single " passes and "Single" is refused.
    if (!status.empty() &&
        std::ranges::find(kStateFilingStatuses, status) == kStateFilingStatuses.end())
      // Quoted as a short prefix, so a refusal never echoes a huge input back.
      return fail(AppError::validation(
          fmt::format("{} isn't a state filing status.", json_words::quote(status))));
  }
  // The store step would turn a negative additional allowance into 0, so it has to be refused here
  // for the user to hear of it.
  if (e.state_additional_allowances < 0 || e.state_allowances < 0)
    return fail(AppError::validation("State allowances can't be negative."));
  if (e.state_exemption_amount < 0)
    return fail(AppError::validation("The state exemption amount can't be negative."));
  if (e.state_rate_table) {
    const std::string_view code = trim_white_space(*e.state_rate_table);
    if (!code.empty()) {
      // The same field holds either state's code, and the state decides which set of letters
      // applies. With "CT" the code "F" passes; with any other state, or none, it is measured
      // against A to E and refused.
      if (certificate_state(e) == "CT") {
        if (!is_one_letter_of(code, kCtW4Codes))
          return fail(AppError::validation(
              "Connecticut's CT-W4 withholding code is A, B, C, D, E or F (or no CT-W4 on "
              "file)."));
      } else if (!is_one_letter_of(code, kNjW4Letters)) {
        return fail(AppError::validation("New Jersey's NJ-W4 rate table is A, B, C, D or E."));
      }
    }
  }
  if (e.state_withholding_rate) {
    // Decimal rates have no exact binary form, so a listed rate is matched within 1e-9 instead of
    // by equality. A NaN fails each comparison and is refused. An absent rate skips the test
    // altogether, which is different from electing 0.
    const double rate = *e.state_withholding_rate;
    const bool listed = std::ranges::any_of(
        state_certificate_service::kArizonaElectedRates, [&](double r) { return std::abs(rate - r) < 1e-9; });
    if (!listed)
      return fail(AppError::validation(
          "Arizona's A-4 rate is one of 0.5%, 1.0%, 1.5%, 2.0%, 2.5%, 3.0% or 3.5% (or 0% with "
          "no Arizona tax expected)."));
  }
  return {};
}

// Answers the first figure that is out of bounds, with the label given beside it, so the order of
// the checks decides which message the user sees when several are wrong.
Status validate_employee_figures(const Employee& e) {
  if (auto r = money::check_pay_rate(e.pay_rate, "Pay rate"); !r) return r;
  if (auto r = money::check_all({{e.dependent_credit, "Dependent credit"},
                                 {e.other_income, "Other income"},
                                 {e.deductions, "Deductions"},
                                 {e.extra_withholding, "Extra withholding"},
                                 {e.additional_withholding, "Additional withholding"},
                                 {e.state_exemption_amount, "State exemption amount"},
                                 {e.state_extra_withholding, "State extra withholding"},
                                 {e.state_reduced_withholding, "State reduced withholding"},
                                 {e.shareholder_health_insurance, "Shareholder health insurance"},
                                 {e.health_insurance_premium, "Health insurance premium"},
                                 {e.dental_insurance_premium, "Dental insurance premium"},
                                 {e.vision_insurance_premium, "Vision insurance premium"},
                                 {e.hsa_contribution, "HSA contribution"}});
      !r)
    return r;
  // The contribution type decides the unit of the value. Just the exact word "percent" makes it a
  // percentage; another word, or no type, has it checked as an amount of money.
  if (e.retirement_contribution_type == "percent") {
    if (auto r = money::check_percent(e.retirement_contribution_value, "Retirement contribution");
        !r)
      return r;
  } else if (auto r = money::check_amount(e.retirement_contribution_value,
                                          "Retirement contribution");
             !r) {
    return r;
  }
  // The match is a percentage of what the employee puts in, and some plans match double or more.
  if (auto r = money::check_percent(e.employer_match_percent, "Employer match percent", 1000); !r)
    return r;
  // Unlike the match percentage above, the limit keeps the checker's default bound.
  if (auto r = money::check_percent(e.employer_match_limit, "Employer match limit"); !r) return r;
  if (auto r = money::check_multiplier(e.overtime_multiplier, "Overtime multiplier"); !r) return r;
  if (auto r = money::check_multiplier(e.double_time_multiplier, "Double-time multiplier"); !r)
    return r;
  // Leave accrued per hour worked is a share of that hour; otherwise it is hours per period.
  if (e.pto_accrual_period == "per_hour_worked") {
    // The unit follows the accrual period: a rate of 0.05 per hour worked earns 2 hours of leave
    // over 40 hours, whereas a per-period rate of 4 is simply 4 hours and goes through the hours
    // check.
    if (auto r = money::check_rate(e.pto_accrual_rate, "PTO accrual rate"); !r) return r;
  } else if (auto r = money::check_hours(e.pto_accrual_rate, "PTO accrual rate"); !r) {
    return r;
  }
  // Passing check_hours makes the shared loop measure these three as hours rather than with the
  // check used for the money amounts above.
  return money::check_all({{e.pto_max_accrual, "PTO maximum accrual"},
                           {e.pto_balance, "PTO balance"},
                           {e.sick_balance, "Sick balance"}},
                          money::check_hours);
}

// Completes the row: these columns are not in the shared insert and update statements, so both row
// writers have to call this after their main statement or the certificate fields would be lost.
Status store_state_withholding_fields(db::Connection& c, std::int64_t id, const Employee& e) {
  // Stays none for an absent or blank code, which writes NULL and so clears an earlier code.
  // Otherwise the code is stored trimmed and in upper case: " b " becomes "B".
  std::optional<std::string> rate_table;
  if (e.state_rate_table) {
    const std::string_view trimmed = trim_white_space(*e.state_rate_table);
    if (!trimmed.empty()) rate_table = ascii::to_upper(trimmed);
  }
  // The arguments bind by number, not by where the placeholder stands in the text: the id is the
  // fifth argument, and the rate table and reduced withholding follow as ?6 and ?7. Negative
  // allowances, exemption and reduced withholding are written as 0, so a caller that has not run
  // the checks cannot store one below zero. An absent rate is written as NULL.
  return db::execute(
      c,
      "UPDATE employees SET state_additional_allowances = ?1, state_exemption_amount = ?2, "
      "state_withholding_rate = ?3, state_withholding_exempt = ?4, state_rate_table = ?6, "
      "state_reduced_withholding = ?7 WHERE id = ?5",
      std::max(e.state_additional_allowances, 0),
      e.state_exemption_amount > 0 ? e.state_exemption_amount : 0.0, e.state_withholding_rate,
      e.state_withholding_exempt, id, rate_table,
      money::round_cents(e.state_reduced_withholding > 0 ? e.state_reduced_withholding : 0.0));
}

// All three numbers are taken out before any is checked, so the record holds no plain number
// afterwards, even when the answer is a refusal. The digits live on just in the returned value.
std::expected<EmployeeIdDigits, std::string> validate_employee_ids(Employee& e) {
  auto take = [](std::optional<std::string>& field) -> std::optional<std::string> {
    std::optional<std::string> digits;
    if (field) {
      // "123-45-6789" becomes "123456789". A text with no digit, such as "n/a", counts as not
      // given, so it leaves the stored number in place rather than erasing it.
      std::string kept = ascii::keep_ascii_digits(*field);
      if (!kept.empty()) digits = std::move(kept);
    }
    // Cleared whether or not any digits were found, so the raw text does not stay in the record
    // that is passed on to the row writes.
    field.reset();
    return digits;
  };
  EmployeeIdDigits out;
  out.ssn = take(e.ssn);
  out.bank_routing_number = take(e.bank_routing_number);
  out.bank_account_number = take(e.bank_account_number);
  if (out.ssn) {
    const std::string& s = *out.ssn;
    if (s.size() != 9 || s[0] == '9' || s.starts_with("000") || s.starts_with("666"))
      return std::unexpected(std::string(kSsnRefused));
  }
  // The routing number is held to its length alone, and the account number has no length rule,
  // which is why protect_employee_ids has to cope with short ones.
  if (out.bank_routing_number && out.bank_routing_number->size() != 9)
    return std::unexpected(std::string(kRoutingRefused));
  return out;
}

// Turns digits into column values without writing to the row. A failure on any of the three gives
// up the whole result, so a caller never receives a half-filled set.
Result<StoredEmployeeIds> protect_employee_ids(db::Database& db, const security::SessionKey& key,
                                               const EmployeeIdDigits& digits) {
  StoredEmployeeIds out;
  auto protect = [&](const std::optional<std::string>& plain,
                     std::optional<std::string>& stored) -> Status {
    // A number that was not given stays none in the result, and write_employee_ids reads that as
    // "keep the stored one".
    if (!plain) return {};
    auto r = credential_service::encrypt_if_enabled(db, key, *plain);
    if (!r) return fail(r.error());
    stored = std::move(*r);
    return {};
  };
  if (auto r = protect(digits.ssn, out.ssn); !r) return fail(r.error());
  // Taken from the plain digits, since the stored form may be encrypted. It counts on the nine
  // digits that validate_employee_ids guarantees: with fewer than four, the subtraction would wrap
  // round and substr would throw.
  if (digits.ssn) out.ssn_last_four = digits.ssn->substr(digits.ssn->size() - 4);
  if (auto r = protect(digits.bank_routing_number, out.bank_routing_number); !r)
    return fail(r.error());
  if (auto r = protect(digits.bank_account_number, out.bank_account_number); !r)
    return fail(r.error());
  // "00123456" gives "3456", and "123" gives "123".
  if (const auto& account = digits.bank_account_number) {
    // A short account number is its own last four; keeping the old account's digits would
    // show the wrong account.
    out.bank_account_last_four =
        account->size() >= 4 ? account->substr(account->size() - 4) : *account;
  }
  return out;
}

// Takes the lock itself and opens no transaction; create_employee and update_employee call it
// inside theirs, so the numbers and the row stand or fall together. When no number was given,
// neither statement runs and the row is untouched.
Status write_employee_ids(db::Database& db, std::int64_t id, const StoredEmployeeIds& stored) {
  auto c = db.lock();
  // The SSN and its last four change in one statement, so the digits on show always belong to the
  // stored number. No COALESCE is needed because protect_employee_ids fills both or neither.
  if (stored.ssn) {
    if (auto r = db::execute(c,
                             "UPDATE employees SET ssn_encrypted = ?1, ssn_last_four = ?2, "
                             "updated_at = datetime('now') WHERE id = ?3",
                             stored.ssn, stored.ssn_last_four, id);
        !r)
      return r;
  }
  // One bank number may arrive without the other. With a new routing number alone, ?2 and ?3 are
  // NULL and COALESCE keeps the account number and its last four; plain assignments would wipe
  // them.
  if (stored.bank_routing_number || stored.bank_account_number) {
    if (auto r = db::execute(
            c,
            "UPDATE employees SET bank_routing_number = COALESCE(?1, bank_routing_number), "
            "bank_account_number = COALESCE(?2, bank_account_number), "
            "bank_account_last_four = COALESCE(?3, bank_account_last_four), "
            "updated_at = datetime('now') WHERE id = ?4",
            stored.bank_routing_number, stored.bank_account_number, stored.bank_account_last_four,
            id);
        !r)
      return r;
  }
  return {};
}

// The digits must already have been through validate_employee_ids, as nothing here checks them
// again.
Status store_employee_bank_and_ssn(db::Database& db, const security::SessionKey& key,
                                   std::int64_t id, const EmployeeIdDigits& digits) {
  auto stored = protect_employee_ids(db, key, digits);
  if (!stored) return fail(stored.error());
  return write_employee_ids(db, id, *stored);
}

// Writes the record's wage account and replaces the whole set of pay lines; it does not merge. A
// record with no wage account clears the column, and one with an empty list of pay lines removes
// the lines that were there. Run it in a transaction, since the delete comes before the inserts.
Status store_wage_account_and_pay_lines(db::Connection& c, std::int64_t id, const Employee& e) {
  {
    if (auto r = db::execute(c, "UPDATE employees SET wage_account_id = ?1 WHERE id = ?2",
                             e.wage_account_id, id);
        !r)
      return r;
  }
  {
    if (auto r = db::execute(c, "DELETE FROM employee_pay_lines WHERE employee_id = ?1", id); !r)
      return r;
  }
  // Holds the lines written so far. It serves both to spot repeats and, by its size, to number the
  // next line.
  std::vector<models::EmployeePayLine> stored;
  for (const auto& line : e.pay_lines) {
    // A line with neither a class nor an account says nothing and is dropped.
    if (!line.class_id && !line.account_id) continue;
    // The employee's own class and account are its default line, kept on the row itself.
    const bool default_account =
        !line.account_id || (e.wage_account_id && *line.account_id == *e.wage_account_id);
    // For an employee with class 3 and wage account 40, the lines (3, none) and (3, 40) both
    // describe the default and are dropped, while (3, 41) and (5, none) are kept. A line with no
    // class is a default one just when the employee has no class either.
    if (line.class_id == e.class_id && default_account) continue;
    // Compares the two ids as given, with none equal to none. A second (5, none) is a repeat, but
    // (5, none) and (5, 40) count as different lines even when 40 is the wage account.
    const bool repeat = std::ranges::any_of(stored, [&](const models::EmployeePayLine& s) {
      return s.class_id == line.class_id && s.account_id == line.account_id;
    });
    if (repeat) continue;
    if (auto r = db::execute(
            c,
            "INSERT INTO employee_pay_lines (employee_id, class_id, account_id, sort_order) "
            "VALUES (?1, ?2, ?3, ?4)",
            id, line.class_id, line.account_id, static_cast<std::int64_t>(stored.size()));
        !r)
      return r;
    // Added after the insert has succeeded, so skipped lines leave no gap: if the first of three
    // lines is the default, the other two are numbered 0 and 1.
    stored.push_back(line);
  }
  return {};
}

// Checks first, then writes the row and all that hangs on it in one transaction, so a failure in a
// later step takes the employee row away again. It can also run inside a wider transaction, as
// create_employee does.
Result<std::int64_t> insert_employee_row(db::Database& db, const Employee& e) {
  if (auto r = validate_state_withholding_fields(e); !r) return fail(r.error());
  if (auto r = validate_employee_figures(e); !r) return fail(r.error());
  // Kept outside the callback because the callback answers just a Status; the id is handed out
  // after the transaction has succeeded.
  std::int64_t id = 0;
  auto written = db::in_transaction(db, [&](db::Connection& c) -> Status {
    {
      auto inserted = with_employee_values(
          e, [&](const auto&... values) { return db::insert(c, kInsertEmployee, values...); });
      if (!inserted) return fail(inserted.error());
      // The steps below all need this id to find or refer to the row, so the insert has to come
      // first.
      id = *inserted;
    }
    if (auto r = store_state_withholding_fields(c, id, e); !r) return r;
    if (auto r = store_wage_account_and_pay_lines(c, id, e); !r) return r;
    // The insert has already put these balances on the row. The ledger entries explain them: a
    // starting balance of 40 hours of vacation gives a row with hours 40 and balance 40.
    const std::array<std::pair<std::string_view, double>, 2> opening = {
        {{"vacation", e.pto_balance}, {"sick", e.sick_balance}}};
    for (const auto& [leave_type, balance] : opening) {
      // A zero balance needs no opening entry.
      if (money::is_zero(balance)) continue;
      if (auto r = insert_leave_entry(c, id, leave_type, balance, balance, "Starting balance"); !r)
        return r;
    }
    return {};
  });
  if (!written) return fail(written.error());
  return id;
}

// Saves the whole record over the row and derives the leave entries by comparing balances before
// and after. The bank numbers are not changed here; write_employee_ids does that.
Status update_employee_row(db::Database& db, const Employee& e) {
  if (auto r = validate_state_withholding_fields(e); !r) return r;
  if (auto r = validate_employee_figures(e); !r) return r;
  if (!e.id) return fail(AppError::validation("Employee ID required"));
  const std::int64_t id = *e.id;
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    // Has to run before the update, which overwrites both balances; read afterwards, the old and
    // new values would be equal and no change would reach the ledger. Reading inside the
    // transaction ties the comparison to the row being replaced. NULL balances count as 0.
    auto read = db::query_one(
        c, "SELECT COALESCE(pto_balance, 0), COALESCE(sick_balance, 0) FROM employees WHERE id = ?1",
        [](const db::Statement& st) -> Result<std::pair<double, double>> {
          auto pto = models::rows::amount(st, 0);
          if (!pto) return fail(pto.error());
          auto sick = models::rows::amount(st, 1);
          if (!sick) return fail(sick.error());
          return std::pair{*pto, *sick};
        },
        id);
    if (!read) return fail(read.error());
    const std::optional<std::pair<double, double>> before = std::move(*read);
    {
      if (auto r = with_employee_values(e,
                                        [&](const auto&... values) {
                                          // The id follows the 64 shared values and so binds to
                                          // ?65.
                                          return db::execute(c, kUpdateEmployee, values..., id);
                                        });
          !r)
        return r;
    }
    if (auto r = store_state_withholding_fields(c, id, e); !r) return r;
    if (auto r = store_wage_account_and_pay_lines(c, id, e); !r) return r;
    // No row had this id, so there is no earlier balance to compare and no ledger entry to write.
    if (!before) return {};
    const std::array<std::tuple<std::string_view, double, double>, 2> balances = {
        {{"vacation", before->first, e.pto_balance}, {"sick", before->second, e.sick_balance}}};
    for (const auto& [leave_type, old_balance, new_balance] : balances) {
      // Going from 40 to 32.5 records -7.5 with a balance of 32.5. A change from 40 to 40.004
      // rounds to 0 and adds no entry, which also keeps floating-point noise out of the ledger.
      const double change = money::round_cents(new_balance - old_balance);
      if (money::is_zero(change)) continue;
      if (auto r = insert_leave_entry(c, id, leave_type, change, new_balance,
                                      "Changed on the employee form");
          !r)
        return r;
    }
    return {};
  });
}

namespace {

// The checks that need no database, in the order the user meets them: the numbers first (their
// refusal is the bare sentence), then the certificate fields.
Result<EmployeeIdDigits> checked_ids(Employee& e) {
  // Strips the plain numbers from `e` as a side effect, so the callers pass on a record without
  // them.
  auto digits = validate_employee_ids(e);
  if (!digits) return fail(AppError::other(std::move(digits.error())));
  // The row writers repeat these two checks. Running them here as well means a bad field is
  // refused before any number is encrypted.
  if (auto r = validate_state_withholding_fields(e); !r) return fail(r.error());
  if (auto r = validate_employee_figures(e); !r) return fail(r.error());
  return std::move(*digits);
}

}  // namespace

// Takes the record by value, so clearing its plain numbers does not affect the caller's copy.
Result<Employee> create_employee(db::Database& db, const security::SessionKey& key, Employee e) {
  auto digits = checked_ids(e);
  if (!digits) return fail(digits.error());
  // Encrypted before anything is written: a refusal (encryption on, no password held) leaves
  // the company as it was, and the key derivations do not hold the write open.
  auto stored = protect_employee_ids(db, key, *digits);
  if (!stored) return fail(stored.error());
  std::int64_t id = 0;
  // insert_employee_row opens a transaction of its own inside this one. The outer one is needed so
  // that a failure while writing the numbers also undoes the new row; otherwise an employee
  // without them would remain. The row must come first because the numbers are written by its id.
  auto written = db::in_transaction(db, [&](db::Connection&) -> Status {
    auto new_id = insert_employee_row(db, e);
    if (!new_id) return fail(new_id.error());
    id = *new_id;
    return write_employee_ids(db, id, *stored);
  });
  if (!written) return fail(written.error());
  // Read back after the transaction, so the reply shows what was stored, not what was sent.
  return payroll_loaders::load_employee(db, id);
}

Result<Employee> update_employee(db::Database& db, const security::SessionKey& key, Employee e) {
  auto digits = checked_ids(e);
  if (!digits) return fail(digits.error());
  // Tested before the encryption work and before the id is dereferenced below; the same test in
  // update_employee_row would come too late for both.
  if (!e.id) return fail(AppError::validation("Employee ID required"));
  auto stored = protect_employee_ids(db, key, *digits);
  if (!stored) return fail(stored.error());
  const std::int64_t id = *e.id;
  auto written = db::in_transaction(db, [&](db::Connection&) -> Status {
    // The order matters for a new SSN. The row update may write back the old last four that the
    // page sent, say "1234"; write_employee_ids then sets the digits of the new number, say
    // "6789". The other way round, the old digits would end up beside the new SSN.
    if (auto r = update_employee_row(db, e); !r) return r;
    return write_employee_ids(db, id, *stored);
  });
  if (!written) return fail(written.error());
  return payroll_loaders::load_employee(db, id);
}

// --- list ---------------------------------------------------------------------------------------

Result<std::vector<EmployeeListRow>> query_employees(db::Database& db, const EmployeeFilter& f) {
  // "WHERE 1=1" lets each filter below add its own " AND ..." without knowing whether it is the
  // first. Rows with no pay frequency or employment type are listed as 'biweekly' and 'full_time'.
  db::ParamQuery q{
      "SELECT id, employee_number, first_name || ' ' || last_name as full_name, email, "
      "department, job_title, pay_type, pay_rate, is_active, "
      "COALESCE(pay_frequency, 'biweekly') AS pay_frequency, "
      "COALESCE(employment_type, 'full_time') AS employment_type, termination_date "
      "FROM employees WHERE 1=1",
      {}};
  // Each filter left unset adds nothing. The values go in as parameters, not as part of the SQL
  // text.
  if (f.search) {
    if (auto added = db::add_search(q, " AND (first_name LIKE ? OR last_name LIKE ? OR email LIKE ?)", *f.search);
        !added)
      return fail(std::move(added.error()));
  }
  if (f.department) q.add(" AND department = ?", *f.department);
  // Bound as 1 or 0 to match the column. With the filter unset, active and inactive employees are
  // both listed.
  if (f.is_active) q.add(" AND is_active = ?", std::int64_t{*f.is_active ? 1 : 0});
  // Added after the last filter, since SQL wants the conditions before ORDER BY and the paging
  // after it.
  q.sql += " ORDER BY last_name, first_name";
  q.paging(f.page, f.per_page);
  // Taken once the query is complete, so the lock is held just for the read itself.
  auto c = db.lock();
  return db::query_all(c, q, models::map_row<models::EmployeeListRow>);
}

}  // namespace velquorn::employee_service
