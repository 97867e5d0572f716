#include "models/banking/reconciliation.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

void to_json(json& nlohmann_json_j, const BankReconciliation& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, bank_account_id, statement_date, statement_ending_balance, beginning_balance,
              owed_orientation, status, notes, finalized_at, created_at, updated_at)
}

Result<BankReconciliation> map_reconciliation_row(const db::Statement& st) {
  BankReconciliation r;
  VQ_READ(r.id, rows::opt_int64(st, 0));
  VQ_READ(r.bank_account_id, rows::int64(st, 1));
  VQ_READ(r.statement_date, rows::text(st, 2));
  VQ_READ(r.statement_ending_balance, rows::amount(st, 3));
  VQ_READ(r.beginning_balance, rows::amount(st, 4));
  VQ_READ(r.status, rows::text(st, 5));
  VQ_READ(r.notes, rows::opt_text(st, 6));
  VQ_READ(r.finalized_at, rows::opt_text(st, 7));
  VQ_READ(r.created_at, rows::opt_text(st, 8));
  VQ_READ(r.updated_at, rows::opt_text(st, 9));
  return r;
}

void to_json(json& nlohmann_json_j, const ReconciliationLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(journal_entry_line_id, journal_entry_id, entry_date, entry_number, description,
              amount, source_type, source_id, cleared)
}

void to_json(json& nlohmann_json_j, const ReconciliationWorksheet& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(reconciliation, lines, cleared_deposits, cleared_payments, cleared_balance,
              difference, book_balance)
}

void to_json(json& nlohmann_json_j, const ReconciliationTick& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(line, cleared_count, cleared_deposits, cleared_payments, cleared_balance, difference, book_balance)
}

void to_json(json& nlohmann_json_j, const WorksheetWindowRequest& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(offset, limit, sort, direction, search)
}

Status read_input(const json& j, WorksheetWindowRequest& r) {
  return FieldReader(j)
      .defaulted("offset", r.offset, std::int64_t{0})
      .defaulted("limit", r.limit, std::int64_t{100})
      .defaulted("sort", r.sort, std::string("date"))
      .defaulted("direction", r.direction, std::string("asc"))
      .optional("search", r.search)
      .status();
}

VQ_JSON_FROM_INPUT(WorksheetWindowRequest)

void to_json(json& nlohmann_json_j, const WorksheetWindow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(reconciliation, total, matched, offset, cleared_count, uncleared_count,
              cleared_deposits, cleared_payments, cleared_balance, difference, book_balance, lines)
}

void to_json(json& nlohmann_json_j, const ReconciliationReport& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(reconciliation, bank_account_name, beginning_balance, cleared_deposits,
              cleared_payments, cleared_balance, statement_ending_balance, book_balance,
              outstanding_checks, outstanding_checks_total, deposits_in_transit,
              deposits_in_transit_total, adjusted_bank_balance)
}

}  // namespace velquorn::models
