#pragma once
// Paying employees by ACH: the company's origination settings, the checks of a file's inputs
// (the effective date and each employee's bank details), the NACHA file format, prenote files,
// a pay run's deposit file with its posting, taking a file back, and clearing bank details.
//
// A file and its record stand or fall together. The text goes to a new file beside the chosen
// path, the record and the posting are written in one transaction, the file is renamed into
// place just before COMMIT, and any failure (COMMIT's included) removes it. The company lock is
// held from the first check to COMMIT, so the paychecks tested are the paychecks recorded and
// the day's file count behind the file ID modifier cannot be taken twice.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/payroll/direct_deposit.h"

namespace velquorn::db {
class Database;
}
namespace velquorn::security {
struct SessionKey;
}
namespace velquorn::credential_service {
class BatchDecryptor;
}

namespace velquorn::direct_deposit_service {

using models::DirectDepositSettings;

// --- settings ----------------------------------------------------------------------------------

// Nine ASCII digits whose weighted sum 3·(d1+d4+d7) + 7·(d2+d5+d8) + (d3+d6+d9) ends in 0.
bool is_valid_routing_number(std::string_view text);

// What keeps the settings from making a file, in a fixed order; empty when complete.
std::vector<std::string> list_settings_problems(const DirectDepositSettings& s);

// Row 1 with empty texts filled from the company (names cut to 16 and 23 characters, "1" and a
// nine-digit EIN as identification and origin) and `complete` worked out. Never reads the
// offset account number.
Result<DirectDepositSettings> load_direct_deposit_settings(db::Database& db);

// Checks and upserts row 1; a newly typed offset account number is stored through
// encrypt_if_enabled (refused while encryption is on and no password is held), and none keeps
// the stored one. Answers the settings as loaded afterwards.
Result<DirectDepositSettings> store_direct_deposit_settings(db::Database& db,
                                                            const security::SessionKey& key,
                                                            DirectDepositSettings settings);

// --- a file's inputs ---------------------------------------------------------------------------

// A real "YYYY-MM-DD" date on a weekday.
Result<std::chrono::year_month_day> check_effective_entry_date(std::string_view text);

// The employee's stored bank details made readable and checked, with messages that name the
// employee and the page to mend them on. Encrypted numbers open under the reader's one key.
Result<models::EmployeeBankDetails> load_employee_bank_details(
    db::Database& db, credential_service::BatchDecryptor& reader, std::int64_t employee_id);
Result<models::EmployeeBankDetails> load_employee_bank_details(db::Database& db,
                                                               const security::SessionKey& key,
                                                               std::int64_t employee_id);

// --- the NACHA format --------------------------------------------------------------------------

// The header of a new file from complete settings; the modifier counts the files recorded on
// the clock's UTC day.
Result<models::NachaFile> prepare_nacha_file(db::Database& db, const DirectDepositSettings& s,
                                             std::chrono::year_month_day effective_date,
                                             std::string_view company_descriptive_date);

// The bank's 8-digit identification and the entry's position in 7 digits.
std::string nacha_trace_number(const models::NachaFile& file, std::int64_t sequence);

// A value as an alphanumeric field: upper case, accented Latin letters as their base letter,
// anything outside the allowed set as a blank, cut or filled with blanks to `width`.
std::string nacha_text_field(std::string_view value, std::size_t width);

// The whole file: records of 94 characters, each ending in a line feed, blocked by ten.
std::string write_nacha_file(const models::NachaFile& file);

// --- where a file's text goes ------------------------------------------------------------------

// The file at the chosen path, written so that it exists exactly when its record does.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // The path as the user chose it; recorded as the file's name.
  virtual const std::string& path() const = 0;
  // Writes the whole text to a new file beside the path; the path itself is not touched yet.
  virtual Status stage(std::string_view text) = 0;
  // Moves the staged file onto the path: the last step before COMMIT.
  virtual Status place() = 0;
  // Removes whatever stage() or place() left behind, after any failure.
  virtual void discard() noexcept = 0;
};

// A recorded file and its text.
struct MadeFile {
  models::DirectDepositFile file;
  std::string text;
};

// --- prenotes and the lists --------------------------------------------------------------------

// Active employees with both bank numbers stored (encrypted or not), by last and first name.
Result<std::vector<models::DirectDepositEmployee>> query_direct_deposit_employees(db::Database& db);

// Newest first: the files of the pay run, or, without one, the files of no pay run (prenotes).
Result<std::vector<models::DirectDepositFile>> query_direct_deposit_files(
    db::Database& db, std::optional<std::int64_t> pay_run_id);

// A zero-dollar prenote entry per employee (repeated ids once), recorded with its entries.
// Without `out` nothing is written to disk and the file has no name.
Result<MadeFile> build_prenote_file(db::Database& db, const security::SessionKey& key,
                                    const std::vector<std::int64_t>& employee_ids,
                                    std::string_view effective_date, OutputFile* out);

// --- a pay run's file --------------------------------------------------------------------------

// Paycheck by paycheck, whether it can go into a file now and why not. Answers for any status.
Result<models::DirectDepositPreview> assess_direct_deposit_lines(db::Database& db,
                                                                 std::int64_t pay_run_id);

// Pays the chosen paychecks in one file: each one's net pay moves off the run's net-pay line
// onto a line of the paying bank's ledger account, and the file is recorded with its entries.
Result<MadeFile> build_payroll_ach_file(db::Database& db, const security::SessionKey& key,
                                        const models::DirectDepositRequest& request,
                                        OutputFile* out);

// Where the paycheck was last deposited by a payroll file, for its pay statement.
Result<std::optional<models::PaycheckDeposit>> find_paycheck_deposit(db::Database& db,
                                                                     std::int64_t payroll_item_id);

// --- taking back -------------------------------------------------------------------------------

// A prenote file goes with its entries. A pay-run file goes only while nothing shows it was sent
// or overtaken (run or paycheck voided, a deposit reconciled): its deposits fold back onto the
// run's net-pay line and its paychecks are unpaid again. The file on disk is not touched.
Status remove_direct_deposit_file(db::Database& db, std::int64_t file_id);

// Forgets the employee's routing and account numbers and last four; an unknown id changes nothing.
Status erase_employee_bank_details(db::Database& db, std::int64_t employee_id);

}  // namespace velquorn::direct_deposit_service
