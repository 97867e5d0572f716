#pragma once
// The ledger's trial balance: each account's debit or credit balance on a day, and the totals.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct LedgerTrialBalanceEntry {
  std::string account_number;
  std::string account_name;
  double debit_balance = 0;
  double credit_balance = 0;
};
VQ_REPLY(LedgerTrialBalanceEntry, no_rows,
         VQ_OUT(account_number), VQ_OUT(account_name), VQ_OUT(debit_balance), VQ_OUT(credit_balance));

struct LedgerTrialBalance {
  Date as_of_date;
  std::vector<LedgerTrialBalanceEntry> entries;
  double total_debits = 0;
  double total_credits = 0;
  bool is_balanced = true;
};
VQ_REPLY(LedgerTrialBalance, no_rows,
         VQ_OUT(as_of_date), VQ_OUT(entries), VQ_OUT(total_debits), VQ_OUT(total_credits),
         VQ_OUT(is_balanced));

}  // namespace velquorn::models
