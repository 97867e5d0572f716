#include "models/banking/bank_transaction.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_ENUM_DEFINE(ReconciliationStatus)
VQ_REPLY_DEFINE(BankTransaction);
VQ_RECORD_DEFINE(BankTransactionFilter)
VQ_REPLY_DEFINE(BankTransactionTotals);

Result<ReconciliationStatus> read_reconciliation_status_column(const db::Statement& st,
                                                               const rows::Col& c) {
  auto stored = rows::text(st, c);
  if (!stored) return fail(std::move(stored.error()));
  return parse_reconciliation_status(*stored);
}

Result<BankTransaction> map_bank_transaction_row(const db::Statement& st) {
  return map_row<BankTransaction>(st);
}

}  // namespace velquorn::models
