#pragma once
// Direct deposit: the company's ACH origination settings, the NACHA file being built, the files
// and entries on record, an employee's bank details ready for a file, and the pay-run preview.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

// Row 1 of direct_deposit_settings with the company's defaults filled in. `offset_account` is
// only ever an input (a newly typed number); the loader never reads it and no reply carries it.
struct DirectDepositSettings {
  std::optional<std::int64_t> bank_account_id;
  std::string odfi_routing;
  std::string odfi_name;
  std::string company_name;
  std::string company_identification;
  std::string immediate_origin;
  std::string immediate_origin_name;
  std::string entry_description = "PAYROLL";
  bool balanced = false;
  std::optional<std::string> offset_routing;
  std::optional<std::string> offset_account;
  std::optional<std::string> offset_account_last_four;
  std::string offset_account_type = "checking";
  bool complete = false;
};
// The full offset account number never leaves the core: the reply has no `offset_account` key,
// and the stored settings are read without it, by position; `complete` is worked out.
VQ_RECORD(DirectDepositSettings, by_position,
          VQ_OPT(bank_account_id), VQ_REQ(odfi_routing), VQ_REQ(odfi_name), VQ_REQ(company_name),
          VQ_REQ(company_identification), VQ_REQ(immediate_origin), VQ_REQ(immediate_origin_name),
          VQ_REQ(entry_description), VQ_REQ(balanced).flag64(), VQ_OPT(offset_routing),
          VQ_OPT(offset_account).input_only().no_row(), VQ_OPT(offset_account_last_four),
          VQ_REQ(offset_account_type), VQ_DEF(complete, false).no_row());

// One entry detail record of a NACHA file.
struct NachaEntry {
  std::string routing_number;
  std::string account_number;
  std::string individual_id;
  std::string individual_name;
  std::int64_t amount_cents = 0;
  std::uint8_t transaction_code = 22;
};

// One PPD file of one batch, held while its entries are added.
struct NachaFile {
  std::string immediate_destination_routing;
  std::string immediate_destination_name;
  std::string immediate_origin;
  std::string immediate_origin_name;
  std::string company_name;
  std::string company_identification;
  std::string entry_description;
  std::string company_descriptive_date;
  std::string odfi_identification;
  std::vector<NachaEntry> entries;
  char file_id_modifier = 'A';
  std::chrono::sys_seconds creation_time{};  // UTC
  std::chrono::year_month_day effective_entry_date{};
};

// A direct_deposit_files row as the page sees it.
struct DirectDepositFile {
  std::int64_t id = 0;
  std::optional<std::int64_t> pay_run_id;
  std::string kind;
  std::optional<std::string> file_name;
  Date effective_date;
  std::int64_t entry_count = 0;
  double total_amount = 0;
  std::string created_at;
};
// Read from its row by position, in this order.
VQ_RECORD(DirectDepositFile, by_position, VQ_REQ(id), VQ_OPT(pay_run_id), VQ_REQ(kind),
          VQ_OPT(file_name), VQ_REQ(effective_date), VQ_REQ(entry_count), VQ_REQ(total_amount),
          VQ_REQ(created_at));

// An active employee with bank numbers on file, and when they were last prenoted.
struct DirectDepositEmployee {
  std::int64_t employee_id = 0;
  std::string employee_name;
  std::string account_type;
  std::optional<std::string> account_last_four;
  std::optional<Date> prenote_date;
};
// Read by position; a NULL name is "".
VQ_RECORD(DirectDepositEmployee, by_position, VQ_REQ(employee_id), VQ_REQ(employee_name).row_or(""),
          VQ_REQ(account_type), VQ_OPT(account_last_four), VQ_OPT(prenote_date));

// One employee's bank details, read and checked for an entry of a file.
struct EmployeeBankDetails {
  std::int64_t employee_id = 0;
  std::string employee_name;
  std::string routing_number;  // 9 digits passing the check digit
  std::string account_number;  // 1 to 17 digits
  std::string account_type;    // "savings" or "checking"
  std::string individual_id;
  std::optional<std::string> account_last_four;
};

// The command's request for a pay run's file.
struct DirectDepositRequest {
  std::int64_t pay_run_id = 0;
  std::int64_t bank_account_id = 0;
  std::vector<std::int64_t> employee_ids;
  Date effective_date;
};
VQ_RECORD(DirectDepositRequest, no_rows,
          VQ_REQ(pay_run_id), VQ_REQ(bank_account_id), VQ_REQ(employee_ids), VQ_REQ(effective_date));

// One paycheck of a run in the preview.
struct DirectDepositLine {
  std::int64_t employee_id = 0;
  std::string employee_name;
  double net_pay = 0;
  std::optional<std::string> bank_name;
  std::string account_type;
  std::optional<std::string> account_last_four;
  std::string status;
  std::optional<std::int64_t> file_id;
  std::optional<Date> prenote_date;
};
VQ_RECORD(DirectDepositLine, no_rows, VQ_REQ(employee_id), VQ_REQ(employee_name), VQ_REQ(net_pay),
          VQ_OPT(bank_name), VQ_REQ(account_type), VQ_OPT(account_last_four), VQ_REQ(status),
          VQ_OPT(file_id), VQ_OPT(prenote_date));

struct DirectDepositPreview {
  std::int64_t pay_run_id = 0;
  Date pay_date;
  bool settings_complete = false;
  std::vector<DirectDepositLine> lines;
  std::vector<DirectDepositFile> files;
};
VQ_RECORD(DirectDepositPreview, no_rows, VQ_REQ(pay_run_id), VQ_REQ(pay_date),
          VQ_REQ(settings_complete), VQ_REQ(lines), VQ_REQ(files));

// Where a paycheck was deposited, for its pay statement.
struct PaycheckDeposit {
  std::string account_type;
  std::string account_last_four;
  Date effective_date;
};

}  // namespace velquorn::models
