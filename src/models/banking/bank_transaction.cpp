#include "models/banking/bank_transaction.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<BankTransaction> map_bank_transaction_row(const db::Statement& st) {
  using namespace rows;
  BankTransaction t;
  std::string status;
  VQ_READ(status, text(st, "reconciliation_status"));
  t.reconciliation_status = parse_reconciliation_status(status);
  VQ_READ(t.id, int64(st, "id"));
  VQ_READ(t.bank_account_id, int64(st, "bank_account_id"));
  VQ_READ(t.transaction_id, opt_text(st, "transaction_id"));
  VQ_READ(t.transaction_date, text(st, "transaction_date"));
  VQ_READ(t.post_date, opt_text(st, "post_date"));
  VQ_READ(t.description, text(st, "description"));
  VQ_READ(t.original_description, opt_text(st, "original_description"));
  VQ_READ(t.amount, amount(st, "amount"));
  VQ_READ(t.transaction_type, opt_text(st, "transaction_type"));
  VQ_READ(t.category, opt_text(st, "category"));
  VQ_READ(t.check_number, opt_text(st, "check_number"));
  VQ_READ(t.memo, opt_text(st, "memo"));
  VQ_READ(t.payee, opt_text(st, "payee"));
  VQ_READ(t.matched_journal_entry_id, opt_int64(st, "matched_journal_entry_id"));
  VQ_READ(t.reconciled_at, opt_text(st, "reconciled_at"));
  VQ_READ(t.reconciled_by, opt_text(st, "reconciled_by"));
  VQ_READ(t.import_batch_id, opt_text(st, "import_batch_id"));
  VQ_READ(t.created_at, opt_text(st, "created_at"));
  VQ_READ(t.row_version, int64(st, "row_version"));
  VQ_READ(t.bank_account_name, opt_text(st, "bank_name"));
  VQ_READ(t.matched_entry_number, opt_text(st, "entry_number"));
  return t;
}

void to_json(json& nlohmann_json_j, const BankTransaction& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, bank_account_id, transaction_id, transaction_date, post_date, description,
              original_description, amount, transaction_type, category, check_number, memo, payee,
              reconciliation_status, matched_journal_entry_id, reconciled_at, reconciled_by,
              import_batch_id, created_at, row_version, bank_account_name, matched_entry_number)
}

}  // namespace velquorn::models
