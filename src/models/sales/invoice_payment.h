#pragma once
// A payment recorded against one invoice (one row of `payments`), and the row of a customer's
// payment list.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct Payment {
  std::optional<std::int64_t> id;
  std::int64_t invoice_id = 0;
  Date payment_date;
  double amount = 0;  // negative only on the row that records a returned check
  std::optional<std::string> payment_method;
  std::optional<std::string> reference_number;
  std::optional<std::string> notes;
  std::optional<std::int64_t> bank_account_id;
  bool to_undeposited_funds = false;
  std::optional<std::int64_t> deposit_id;
  std::optional<std::string> deposit_number;  // through the deposit, never stored here
  std::optional<std::int64_t> journal_entry_id;
  std::optional<std::string> created_at;
  std::optional<std::string> voided_at;
  std::optional<std::int64_t> received_payment_id;
  std::optional<std::int64_t> returns_payment_id;
  bool returned = false;  // another row takes this payment back
};

// The payment query: every column map_row<Payment> reads by name. Callers add their WHERE.
inline constexpr std::string_view kPaymentSelect =
    "SELECT p.id, p.invoice_id, p.payment_date, p.amount, p.payment_method, p.reference_number, "
    "p.notes, p.journal_entry_id, p.created_at, p.bank_account_id, p.voided_at, "
    "p.to_undeposited_funds, p.deposit_id, d.deposit_number, p.received_payment_id, "
    "p.returns_payment_id, "
    "EXISTS (SELECT 1 FROM payments r WHERE r.returns_payment_id = p.id) AS returned "
    "FROM payments p LEFT JOIN deposits d ON d.id = p.deposit_id";

// invoice_id, payment_date and amount are required; the flags default to false. The deposit's
// number and `returned` come from the query, not the table.
VQ_RECORD(Payment, table("payments"),
          VQ_OPT(id), VQ_REQ(invoice_id), VQ_REQ(payment_date), VQ_REQ(amount),
          VQ_OPT(payment_method), VQ_OPT(reference_number), VQ_OPT(notes), VQ_OPT(bank_account_id),
          VQ_DEF(to_undeposited_funds, false).flag64(), VQ_OPT(deposit_id),
          VQ_OPT(deposit_number).joined(), VQ_OPT(journal_entry_id), VQ_OPT(created_at),
          VQ_OPT(voided_at), VQ_OPT(received_payment_id), VQ_OPT(returns_payment_id),
          VQ_DEF(returned, false).joined().nonzero(),
          skip_column("row_version"),
          skip_column("created_by"),
          skip_column("updated_by"),
          skip_column("external_ref"));

struct CustomerPaymentSummary {
  std::int64_t id = 0;
  std::int64_t invoice_id = 0;
  std::string invoice_number;
  Date payment_date;
  double amount = 0;
  std::optional<std::string> payment_method;
  std::optional<std::string> reference_number;
  std::optional<std::string> voided_at;
};
VQ_REPLY(CustomerPaymentSummary, by_position,
         VQ_OUT(id), VQ_OUT(invoice_id), VQ_OUT(invoice_number), VQ_OUT(payment_date),
         VQ_OUT(amount), VQ_OUT(payment_method), VQ_OUT(reference_number), VQ_OUT(voided_at));

}  // namespace velquorn::models
