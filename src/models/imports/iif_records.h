#pragma once
// What the IIF import answers the page: the preview of a file (its transactions, the accounts it
// names and how each was matched, the names it brings) and the result of importing it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct IifPreviewTransaction {
  std::uint64_t index = 0;
  std::string trns_type;
  std::string becomes;
  std::string date;
  std::optional<std::string> number;
  std::optional<std::string> name;
  double amount = 0;
  std::uint64_t lines = 0;
  std::string status;
  std::optional<std::string> message;
};
VQ_REPLY(IifPreviewTransaction, no_rows,
         VQ_OUT(index), VQ_OUT(trns_type), VQ_OUT(becomes), VQ_OUT(date), VQ_OUT(number),
         VQ_OUT(name), VQ_OUT(amount), VQ_OUT(lines), VQ_OUT(status), VQ_OUT(message));

struct IifAccountUse {
  std::string name;
  std::optional<std::string> iif_type;
  std::optional<std::string> iif_number;
  std::optional<std::int64_t> account_id;
  std::optional<std::string> account_label;
  std::optional<std::string> matched_by;
  bool can_create = false;
  std::uint64_t uses = 0;
};
VQ_REPLY(IifAccountUse, no_rows,
         VQ_OUT(name), VQ_OUT(iif_type), VQ_OUT(iif_number), VQ_OUT(account_id),
         VQ_OUT(account_label), VQ_OUT(matched_by), VQ_OUT(can_create), VQ_OUT(uses));

struct IifCreatedDocument {
  std::string becomes;
  std::int64_t id = 0;
  std::string label;
};
VQ_REPLY(IifCreatedDocument, no_rows, VQ_OUT(becomes), VQ_OUT(id), VQ_OUT(label));

struct IifImportResult {
  std::uint64_t imported = 0;
  std::uint64_t already_imported = 0;
  std::uint64_t skipped = 0;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::uint64_t customers_created = 0, vendors_created = 0, items_created = 0,
                accounts_created = 0;
  std::vector<IifCreatedDocument> created;
};
VQ_REPLY(IifImportResult, no_rows,
         VQ_OUT(imported), VQ_OUT(already_imported), VQ_OUT(skipped), VQ_OUT(errors),
         VQ_OUT(warnings), VQ_OUT(customers_created), VQ_OUT(vendors_created),
         VQ_OUT(items_created), VQ_OUT(accounts_created), VQ_OUT(created));

struct IifNameSummary {
  std::uint64_t existing = 0;
  std::vector<std::string> new_names;
};
VQ_REPLY(IifNameSummary, no_rows, VQ_OUT(existing), VQ_OUT(new_names));

struct IifPreview {
  std::vector<IifPreviewTransaction> transactions;
  std::vector<IifAccountUse> accounts;
  IifNameSummary customers, vendors, items;
  std::vector<std::string> warnings;
};
VQ_REPLY(IifPreview, no_rows,
         VQ_OUT(transactions), VQ_OUT(accounts), VQ_OUT(customers), VQ_OUT(vendors), VQ_OUT(items),
         VQ_OUT(warnings));

// How an import treats what the file names and the books lack: an IIF account name mapped to an
// account of the chart, and whether missing accounts, customers, vendors and items are made.
// Every field may be left out or null.
struct IifImportOptions {
  std::map<std::string, std::int64_t> account_map;
  bool create_missing_accounts = false;
  bool create_missing_customers = false;
  bool create_missing_vendors = false;
  bool create_missing_items = false;
};
// Each account's id read as a whole number; a refusal names the field, not the account.
Status read_account_map(const json& v, std::map<std::string, std::int64_t>& out);
VQ_RECORD(IifImportOptions, no_rows,
          VQ_DEF(account_map, empty).null_as_default().input_with(&read_account_map),
          VQ_DEF(create_missing_accounts, false).null_as_default(),
          VQ_DEF(create_missing_customers, false).null_as_default(),
          VQ_DEF(create_missing_vendors, false).null_as_default(),
          VQ_DEF(create_missing_items, false).null_as_default());

}  // namespace velquorn::models
