#include "models/sales/invoice_payment.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<Payment> map_payment_row(const db::Statement& st) {
  using namespace rows;
  Payment p;
  VQ_READ(p.id, int64(st, "id"));
  VQ_READ(p.invoice_id, int64(st, "invoice_id"));
  VQ_READ(p.payment_date, text(st, "payment_date"));
  VQ_READ(p.amount, amount(st, "amount"));
  VQ_READ(p.payment_method, opt_text(st, "payment_method"));
  VQ_READ(p.reference_number, opt_text(st, "reference_number"));
  VQ_READ(p.notes, opt_text(st, "notes"));
  VQ_READ(p.bank_account_id, opt_int64(st, "bank_account_id"));
  VQ_READ(p.to_undeposited_funds, flag64_exact(st, "to_undeposited_funds"));
  VQ_READ(p.deposit_id, opt_int64(st, "deposit_id"));
  VQ_READ(p.deposit_number, opt_text(st, "deposit_number"));
  VQ_READ(p.journal_entry_id, opt_int64(st, "journal_entry_id"));
  VQ_READ(p.created_at, opt_text(st, "created_at"));
  VQ_READ(p.voided_at, opt_text(st, "voided_at"));
  VQ_READ(p.received_payment_id, opt_int64(st, "received_payment_id"));
  VQ_READ(p.returns_payment_id, opt_int64(st, "returns_payment_id"));
  VQ_READ(p.returned, flag_nonzero(st, "returned"));
  return p;
}

void to_json(json& nlohmann_json_j, const Payment& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, invoice_id, payment_date, amount, payment_method, reference_number, notes,
              bank_account_id, to_undeposited_funds, deposit_id, deposit_number, journal_entry_id,
              created_at, voided_at, received_payment_id, returns_payment_id, returned)
}

Status read_input(const json& j, Payment& p) {
  return FieldReader(j)
      .optional("id", p.id)
      .required("invoice_id", p.invoice_id)
      .required("payment_date", p.payment_date)
      .required("amount", p.amount)
      .optional("payment_method", p.payment_method)
      .optional("reference_number", p.reference_number)
      .optional("notes", p.notes)
      .optional("bank_account_id", p.bank_account_id)
      .defaulted("to_undeposited_funds", p.to_undeposited_funds, false)
      .optional("deposit_id", p.deposit_id)
      .optional("deposit_number", p.deposit_number)
      .optional("journal_entry_id", p.journal_entry_id)
      .optional("created_at", p.created_at)
      .optional("voided_at", p.voided_at)
      .optional("received_payment_id", p.received_payment_id)
      .optional("returns_payment_id", p.returns_payment_id)
      .defaulted("returned", p.returned, false)
      .status();
}
VQ_JSON_FROM_INPUT(Payment)

void to_json(json& nlohmann_json_j, const CustomerPaymentSummary& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, invoice_id, invoice_number, payment_date, amount, payment_method,
              reference_number, voided_at)
}

}  // namespace velquorn::models
