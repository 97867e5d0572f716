/*
 * Defines the bank line types and reads stored lines by column name, so a query's column order
 * does not matter.
 */
#include "models/banking/bank_transaction.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_ENUM_DEFINE(ReconciliationStatus)
VQ_REPLY_DEFINE(BankTransaction);
VQ_RECORD_DEFINE(BankTransactionFilter)
VQ_REPLY_DEFINE(BankTransactionTotals);

Result<BankTransaction> map_bank_transaction_row(const db::Statement& st) {
  return map_row<BankTransaction>(st);
}

}  // namespace velquorn::models
