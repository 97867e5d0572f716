#include "models/purchases/vendor_credit.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<VendorCredit> map_vendor_credit_row(const db::Statement& st) {
  using namespace rows;
  VendorCredit c;
  VQ_READ(c.id, opt_int64(st, 0));
  VQ_READ(c.credit_number, text(st, 1));
  VQ_READ(c.vendor_id, int64(st, 2));
  VQ_READ(c.vendor_name, opt_text(st, 3));
  VQ_READ(c.credit_date, text(st, 4));
  VQ_READ(c.amount, amount(st, 5));
  VQ_READ(c.applied_amount, amount(st, 6));
  VQ_READ(c.expense_account_id, opt_int64(st, 7));
  VQ_READ(c.status, text(st, 8));
  VQ_READ(c.notes, opt_text(st, 9));
  VQ_READ(c.journal_entry_id, opt_int64(st, 10));
  VQ_READ(c.created_at, opt_text(st, 11));
  VQ_READ(c.updated_at, opt_text(st, 12));
  VQ_READ(c.refunded_amount, amount(st, 13));
  VQ_READ(c.refund_account_id, opt_int64(st, 14));
  VQ_READ(c.refund_date, opt_text(st, 15));
  VQ_READ(c.is_prepayment, flag_nonzero(st, 16));
  VQ_READ(c.paid_from_bank_account_id, opt_int64(st, 17));
  VQ_READ(c.payment_method, opt_text(st, 18));
  VQ_READ(c.reference_number, opt_text(st, 19));
  VQ_READ(c.voided_at, opt_text(st, 20));
  VQ_READ(c.row_version, int64(st, 21));
  return c;
}

Result<VendorCreditLine> map_vendor_credit_line_row(const db::Statement& st) {
  using namespace rows;
  VendorCreditLine l;
  VQ_READ(l.id, opt_int64(st, 0));
  VQ_READ(l.product_id, opt_int64(st, 1));
  VQ_READ(l.description, text(st, 2));
  VQ_READ(l.quantity, amount(st, 3));
  VQ_READ(l.unit_cost, amount(st, 4));
  VQ_READ(l.account_id, opt_int64(st, 5));
  VQ_READ(l.amount, amount(st, 6));
  return l;
}

void to_json(json& nlohmann_json_j, const VendorCreditLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, product_id, description, quantity, unit_cost, account_id, amount)
}

void to_json(json& nlohmann_json_j, const VendorCredit& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, credit_number, vendor_id, vendor_name, credit_date, amount, applied_amount,
              expense_account_id, status, notes, refunded_amount, refund_account_id, refund_date,
              journal_entry_id, created_at, updated_at, row_version, lines, is_prepayment,
              paid_from_bank_account_id, payment_method, reference_number, voided_at)
}

void to_json(json& nlohmann_json_j, const VendorPrepayment& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(vendor_id, date, amount, bank_account_id, payment_method, reference_number, memo)
}

Status read_input(const json& j, VendorCreditLine& v) {
  return FieldReader(j)
      .optional("product_id", v.product_id)
      .required("description", v.description)
      .required("quantity", v.quantity)
      .required("unit_cost", v.unit_cost)
      .optional("account_id", v.account_id)
      .status();
}

Status read_input(const json& j, VendorCredit& v) {
  return FieldReader(j)
      .defaulted("credit_number", v.credit_number, std::string{})
      .required("vendor_id", v.vendor_id)
      .required("credit_date", v.credit_date)
      .required("amount", v.amount)
      .optional("expense_account_id", v.expense_account_id)
      .optional("notes", v.notes)
      .defaulted("lines", v.lines, std::vector<VendorCreditLine>{})
      .status();
}

Status read_input(const json& j, VendorPrepayment& v) {
  return FieldReader(j)
      .required("vendor_id", v.vendor_id)
      .required("date", v.date)
      .required("amount", v.amount)
      .required("bank_account_id", v.bank_account_id)
      .optional("payment_method", v.payment_method)
      .optional("reference_number", v.reference_number)
      .optional("memo", v.memo)
      .status();
}

VQ_JSON_FROM_INPUT(VendorCreditLine)
VQ_JSON_FROM_INPUT(VendorCredit)
VQ_JSON_FROM_INPUT(VendorPrepayment)

}  // namespace velquorn::models
