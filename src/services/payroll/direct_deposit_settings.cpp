// Direct deposit: the origination settings and the checks of a file's inputs.
#include <fmt/format.h>

#include "common/ascii.h"
#include "common/dates.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "services/company/company_settings_service.h"
#include "services/payroll/direct_deposit_service.h"
#include "services/security/credential_service.h"

namespace velquorn::direct_deposit_service {

namespace dd_settings {

// Length left after white space is trimmed from the ends, so a field holding only blanks counts as
// 0 and is treated as missing by the problem list.
std::size_t trimmed_size(std::string_view text) { return unicode::trim_white_space(text).size(); }

}  // namespace dd_settings
using namespace dd_settings;

// Example: 123456780 gives 3·(1+4+7) + 7·(2+5+8) + (3+6+0) = 36 + 105 + 9 = 150, which ends in 0
// and passes. Changing the last digit to 1 gives 151 and fails.
bool is_valid_routing_number(std::string_view text) {
  // This must come first: the loop below reads exactly nine characters and turns each into 0–9 by
  // subtracting '0', which holds only for ASCII digits.
  if (text.size() != 9 || !ascii::is_ascii_digits(text)) return false;
  int d[9];
  for (int i = 0; i < 9; ++i) d[i] = text[static_cast<std::size_t>(i)] - '0';
  const int sum = 3 * (d[0] + d[3] + d[6]) + 7 * (d[1] + d[4] + d[7]) + (d[2] + d[5] + d[8]);
  return sum % 10 == 0;
}

// Works on the struct alone, without the database. Loading calls it after the defaults are filled
// in, so a field that is blank in the table but has a usable default is not reported.
std::vector<std::string> list_settings_problems(const DirectDepositSettings& s) {
  std::vector<std::string> problems;
  if (!is_valid_routing_number(s.odfi_routing))
    problems.emplace_back(
        "Enter your bank's 9-digit routing number (it fails the routing check digit).");
  const auto id_size = trimmed_size(s.company_identification);
  if (id_size == 0 || id_size > 10)
    problems.emplace_back(
        "Enter the company identification your bank gave you (up to 10 characters, usually 1 "
        "and your EIN).");
  const auto origin_size = trimmed_size(s.immediate_origin);
  if (origin_size == 0 || origin_size > 10)
    problems.emplace_back(
        "Enter the immediate origin (up to 10 characters; usually the same as the company "
        "identification).");
  if (trimmed_size(s.company_name) == 0)
    problems.emplace_back("Enter the company name employees will see (16 characters).");
  if (trimmed_size(s.entry_description) == 0)
    problems.emplace_back("Enter an entry description, such as PAYROLL.");
  // The offset fields matter only for a balanced file; with `balanced` off, a missing or bad
  // offset routing number is no obstacle.
  if (s.balanced && (!s.offset_routing || !is_valid_routing_number(*s.offset_routing)))
    problems.emplace_back(
        "A balanced file needs the routing number of the account the offset comes from.");
  // Loaded settings never carry the account number itself, so the stored last four digits stand as
  // proof that one is on file. Settings that hold a typed number pass too, provided it contains at
  // least one digit.
  if (s.balanced && !s.offset_account_last_four &&
      (!s.offset_account || ascii::keep_ascii_digits(*s.offset_account).empty()))
    problems.emplace_back("A balanced file needs the account number the offset comes from.");
  return problems;
}

Result<DirectDepositSettings> load_direct_deposit_settings(db::Database& db) {
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(company.error());
  const std::string ein = ascii::keep_ascii_digits(company->tax_id.value_or(""));
  // An EIN of 12-3456789 becomes "1123456789", which exactly fills the 10 characters allowed. With
  // any other digit count the default stays empty, and the problem list then asks for an
  // identification.
  const std::string default_identification = ein.size() == 9 ? "1" + ein : std::string();

  std::optional<DirectDepositSettings> stored;
  {
    auto c = db.lock();
    auto row = db::query_one(
        c,
        "SELECT bank_account_id, COALESCE(odfi_routing, ''), COALESCE(odfi_name, ''), "
        "COALESCE(company_name, ''), COALESCE(company_identification, ''), "
        "COALESCE(immediate_origin, ''), COALESCE(immediate_origin_name, ''), entry_description, "
        "balanced, offset_routing, offset_account_last_four, offset_account_type "
        "FROM direct_deposit_settings WHERE id = 1",
        models::map_row<DirectDepositSettings>);
    if (!row) return fail(row.error());
    stored = std::move(*row);
  }
  // Without a stored row the struct's own defaults are used, so a company that never opened the
  // settings still gets an answer rather than an error. The defaults below are filled in on the
  // copy only; nothing is written back.
  DirectDepositSettings s = stored.value_or(DirectDepositSettings{});
  if (s.company_name.empty()) s.company_name = unicode::first_characters(company->company_name, 16);
  if (s.immediate_origin_name.empty())
    s.immediate_origin_name = unicode::first_characters(company->company_name, 23);
  // Must run before the next line, because a blank immediate origin copies the identification,
  // including one just derived from the EIN.
  if (s.company_identification.empty()) s.company_identification = default_identification;
  if (s.immediate_origin.empty()) s.immediate_origin = s.company_identification;
  s.offset_account.reset();
  // Worked out last, since it judges the values after every default has been applied.
  s.complete = list_settings_problems(s).empty();
  return s;
}

// Cleans and checks the input first, encrypts a typed account number next, and writes in a single
// statement at the end, so a refusal at any earlier step leaves the stored row as it was.
Result<DirectDepositSettings> store_direct_deposit_settings(db::Database& db,
                                                            const security::SessionKey& key,
                                                            DirectDepositSettings s) {
  s.odfi_routing = ascii::keep_ascii_digits(s.odfi_routing);
  if (s.offset_routing) {
    s.offset_routing = ascii::keep_ascii_digits(*s.offset_routing);
    if (s.offset_routing->empty()) s.offset_routing.reset();
  }
  // A blank routing number is accepted here so that half-finished settings can be saved; the
  // reloaded `complete` flag then stays false. Only a number that was typed and fails the check is
  // refused.
  if (!s.odfi_routing.empty() && !is_valid_routing_number(s.odfi_routing))
    return fail(AppError::validation(fmt::format(
        "{} isn't a valid routing number \u2014 check it against your bank's ACH details.",
        unicode::echoed(s.odfi_routing))));
  if (s.offset_routing && !is_valid_routing_number(*s.offset_routing))
    return fail(AppError::validation(
        fmt::format("{} isn't a valid routing number for the offset account.", unicode::echoed(*s.offset_routing))));
  const std::string description = ascii::to_upper(unicode::trim_white_space(s.entry_description));
  if (description.size() > 10)
    return fail(AppError::validation("The entry description is at most 10 characters."));

  // Both stay null unless digits were typed, and both are set together, so the stored number and
  // its last four always change as a pair.
  std::optional<std::string> offset_stored;
  std::optional<std::string> offset_four;
  if (s.offset_account) {
    std::string digits = ascii::keep_ascii_digits(*s.offset_account);
    if (!digits.empty()) {
      auto sealed = credential_service::encrypt_if_enabled(db, key, digits);
      if (!sealed) return fail(sealed.error());
      // Taken from the clear digits, because the sealed text no longer shows them. "123456789"
      // gives "6789"; a number of four digits or fewer is kept whole, since the start position
      // becomes 0.
      offset_four = digits.substr(digits.size() > 4 ? digits.size() - 4 : 0);
      offset_stored = std::move(*sealed);
    }
  }
  // Anything other than exactly "savings" is stored as "checking".
  const std::string type = s.offset_account_type == "savings" ? "savings" : "checking";
  auto trimmed = [](const std::string& t) { return std::string(unicode::trim_white_space(t)); };
  {
    auto c = db.lock();
    // COALESCE guards only the account number and its last four: a null there keeps the stored
    // value. The other columns are overwritten, so a blank offset routing number clears the stored
    // one.
    if (auto r = db::execute(
            c,
            "INSERT INTO direct_deposit_settings (id, bank_account_id, odfi_routing, odfi_name, "
            "company_name, company_identification, immediate_origin, immediate_origin_name, "
            "entry_description, balanced, offset_routing, offset_account, "
            "offset_account_last_four, "
            "offset_account_type, updated_at) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
            "?11, "
            "?12, ?13, datetime('now')) ON CONFLICT(id) DO UPDATE SET bank_account_id = ?1, "
            "odfi_routing = ?2, odfi_name = ?3, company_name = ?4, company_identification = ?5, "
            "immediate_origin = ?6, immediate_origin_name = ?7, entry_description = ?8, balanced = "
            "?9, "
            "offset_routing = ?10, offset_account = COALESCE(?11, offset_account), "
            "offset_account_last_four = COALESCE(?12, offset_account_last_four), "
            "offset_account_type = ?13, updated_at = datetime('now')",
            s.bank_account_id, s.odfi_routing, trimmed(s.odfi_name), trimmed(s.company_name),
            trimmed(s.company_identification), trimmed(s.immediate_origin),
            trimmed(s.immediate_origin_name), description, s.balanced ? 1 : 0, s.offset_routing,
            offset_stored, offset_four, type);
        !r)
      return fail(r.error());
  }
  return load_direct_deposit_settings(db);
}

// --- a file's inputs ---------------------------------------------------------------------------

Result<std::chrono::year_month_day> check_effective_entry_date(std::string_view text) {
  auto date = dates::parse(text);
  if (!date) return fail(AppError::validation("Enter the effective date as YYYY-MM-DD."));
  // Going through sys_days gives the day of the week for the calendar date. Only Saturday and
  // Sunday are refused; the check knows nothing of bank holidays.
  const std::chrono::weekday day{std::chrono::sys_days{*date}};
  if (day == std::chrono::Saturday || day == std::chrono::Sunday)
    return fail(AppError::validation(
        fmt::format("{} is a {}; ACH settles on banking days. Choose the Friday before.", unicode::echoed(text),
                    day == std::chrono::Saturday ? "Saturday" : "Sunday")));
  return *date;
}

namespace dd_settings {
// The employee's columns as stored, with bank numbers possibly still encrypted. The optionals keep
// NULL apart from text; a NULL name, which results when either name part is NULL, becomes an empty
// string.
struct StoredBankRow {
  std::string name;
  std::optional<std::string> routing;
  std::optional<std::string> account;
  std::optional<std::string> type;
  std::optional<std::string> last_four;
  std::optional<std::string> employee_number;
};

// Wipes a text that held a bank number when the scope ends.
struct Wipe {
  // A reference, so the wiped string must outlive this object. Declaring the Wipe right after its
  // string ensures that, as locals are destroyed in reverse order.
  std::string& s;
  ~Wipe() {
    // Writing through a volatile pointer keeps the compiler from dropping the zeroing as a store
    // to memory that is about to be freed.
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
  }
};
}  // namespace dd_settings
using namespace dd_settings;

Result<models::EmployeeBankDetails> load_employee_bank_details(
    db::Database& db, credential_service::BatchDecryptor& reader, std::int64_t employee_id) {
  // The lambda confines the lock to the query: it is released on return, before decryption and the
  // checks.
  Result<StoredBankRow> row = [&]() -> Result<StoredBankRow> {
    auto c = db.lock();
    return db::one_row(db::query_one(
        c,
        "SELECT first_name || ' ' || last_name, bank_routing_number, bank_account_number, "
        "bank_account_type, bank_account_last_four, employee_number FROM employees WHERE id = ?1",
        [](const db::Statement& st) -> Result<StoredBankRow> {
          StoredBankRow r;
          auto name = st.get_opt_text(0);
          if (!name) return fail(name.error());
          r.name = name->value_or("");
          // Paired by position with `cols` below, so the two arrays must change together: index 1,
          // for example, puts column 3 into `type`. Column 2, the account number, is read
          // separately after the loop.
          std::optional<std::string>* fields[] = {&r.routing, &r.type, &r.last_four,
                                                  &r.employee_number};
          const int cols[] = {1, 3, 4, 5};
          for (int i = 0; i < 4; ++i) {
            auto t = st.get_opt_text(cols[i]);
            if (!t) return fail(t.error());
            *fields[i] = std::move(*t);
          }
          auto account = st.get_opt_text(2);
          if (!account) return fail(account.error());
          r.account = std::move(*account);
          return r;
        },
        employee_id));
  }();
  if (!row) return fail(row.error());
  if (!row->routing || row->routing->empty() || !row->account || row->account->empty())
    return fail(AppError::validation(fmt::format(
        "{} has no bank account on file. Add their routing and account numbers on the "
        "employee's page.",
        unicode::echoed(row->name))));
  std::string routing = reader.decrypt_if_encrypted(*row->routing);
  Wipe wipe_routing{routing};
  std::string account = reader.decrypt_if_encrypted(*row->account);
  Wipe wipe_account{account};
  // Text still in encrypted form after the decrypt call could not be opened. This has to be caught
  // before the digits are filtered out below, or stray digits of the ciphertext could be taken for
  // a bank number.
  if (credential_service::is_encrypted_form(routing) ||
      credential_service::is_encrypted_form(account))
    return fail(AppError::validation(fmt::format(
        "{}'s bank details are encrypted. Unlock the app with your master password to make the "
        "file.",
        unicode::echoed(row->name))));
  models::EmployeeBankDetails d;
  d.employee_id = employee_id;
  d.employee_name = row->name;
  d.routing_number = ascii::keep_ascii_digits(routing);
  d.account_number = ascii::keep_ascii_digits(account);
  if (!is_valid_routing_number(d.routing_number))
    return fail(AppError::validation(fmt::format(
        "{}'s routing number on file isn't valid. Re-enter it on the employee's page.", unicode::echoed(row->name))));
  // Seventeen characters is the width of the account number field in a NACHA entry, so a longer
  // number would not fit.
  if (d.account_number.empty() || d.account_number.size() > 17)
    return fail(AppError::validation(fmt::format(
        "{}'s account number on file isn't valid. Re-enter it on the employee's page.", unicode::echoed(row->name))));
  d.account_type = row->type && *row->type == "savings" ? "savings" : "checking";
  // A missing or blank employee number falls back to the row id, so employee 42 without a number
  // is identified as "42".
  const bool has_number =
      row->employee_number && !unicode::trim_white_space(*row->employee_number).empty();
  d.individual_id = has_number ? *row->employee_number : std::to_string(employee_id);
  d.account_last_four = row->last_four;
  return d;
}

// For a single employee: the reader lives only for this call. Code that loads many should create
// one BatchDecryptor and use the other overload, so that the reader is shared.
Result<models::EmployeeBankDetails> load_employee_bank_details(db::Database& db,
                                                               const security::SessionKey& key,
                                                               std::int64_t employee_id) {
  credential_service::BatchDecryptor reader(db, key);
  return load_employee_bank_details(db, reader, employee_id);
}

}  // namespace velquorn::direct_deposit_service
