#include "models/reports/general_ledger.h"

#include "common/json_writer.h"
#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(GeneralLedgerEntry);

void to_json(json& nlohmann_json_j, const GeneralLedgerAccount& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(account_number, account_name, opening_balance, entries, closing_balance)
}

void to_json(json& nlohmann_json_j, const GeneralLedgerReport& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(start_date, end_date, accounts)
}

VQ_JSON_WRITER(GeneralLedgerAccount, account_number, account_name, opening_balance, entries, closing_balance)

VQ_JSON_WRITER(GeneralLedgerReport, start_date, end_date, accounts)

}  // namespace velquorn::models
