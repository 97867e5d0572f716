#include "models/sales/customer_credit.h"

#include <algorithm>

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

double remaining_credit(const CustomerCredit& c) {
  return std::max(0.0, c.amount - c.applied_amount - c.refunded_amount);
}

Result<CustomerCredit> map_customer_credit_row(const db::Statement& st) {
  using namespace rows;
  CustomerCredit c;
  VQ_READ(c.id, opt_int64(st, 0));
  VQ_READ(c.credit_number, text(st, 1));
  VQ_READ(c.customer_id, int64(st, 2));
  VQ_READ(c.customer_name, opt_text(st, 3));
  VQ_READ(c.credit_date, text(st, 4));
  VQ_READ(c.amount, amount(st, 5));
  VQ_READ(c.applied_amount, amount(st, 6));
  VQ_READ(c.income_account_id, opt_int64(st, 7));
  VQ_READ(c.status, text(st, 8));
  VQ_READ(c.notes, opt_text(st, 9));
  VQ_READ(c.journal_entry_id, opt_int64(st, 10));
  VQ_READ(c.created_at, opt_text(st, 11));
  VQ_READ(c.updated_at, opt_text(st, 12));
  VQ_READ(c.refunded_amount, amount(st, 13));
  VQ_READ(c.refund_account_id, opt_int64(st, 14));
  VQ_READ(c.refund_date, opt_text(st, 15));
  VQ_READ(c.refund_method, opt_text(st, 16));
  VQ_READ(c.refund_reference, opt_text(st, 17));
  VQ_READ(c.is_write_off, flag64_exact(st, 18));
  VQ_READ(c.tax_amount, amount(st, 19));
  VQ_READ(c.voided_at, opt_text(st, 20));
  VQ_READ(c.location_id, opt_int64(st, 21));
  VQ_READ(c.row_version, int64(st, 22));
  return c;
}

Result<CustomerCreditLine> map_customer_credit_line_row(const db::Statement& st) {
  using namespace rows;
  CustomerCreditLine l;
  VQ_READ(l.id, int64(st, 0));
  VQ_READ(l.product_id, opt_int64(st, 1));
  VQ_READ(l.service_id, opt_int64(st, 2));
  VQ_READ(l.description, text(st, 3));
  VQ_READ(l.quantity, amount(st, 4));
  VQ_READ(l.unit_price, amount(st, 5));
  VQ_READ(l.income_account_id, opt_int64(st, 6));
  VQ_READ(l.class_id, opt_int64(st, 7));
  VQ_READ(l.tax_rate_id, opt_int64(st, 8));
  VQ_READ(l.restock, flag_nonzero(st, 9));
  VQ_READ(l.amount, amount(st, 10));
  VQ_READ(l.tax_amount, amount(st, 11));
  VQ_READ(l.location_id, opt_int64(st, 12));
  return l;
}

void to_json(json& nlohmann_json_j, const CustomerCreditLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, product_id, service_id, description, quantity, unit_price, income_account_id,
              class_id, location_id, tax_rate_id, restock, amount, tax_amount)
}

void to_json(json& nlohmann_json_j, const CustomerCredit& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, credit_number, customer_id, customer_name, credit_date, amount, applied_amount,
              income_account_id, location_id, status, notes, refunded_amount, refund_account_id,
              refund_date, refund_method, refund_reference, journal_entry_id, created_at,
              updated_at, row_version, is_write_off, lines, tax_amount, voided_at)
}

void to_json(json& nlohmann_json_j, const CustomerCreditRefund& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(credit_id, amount, refund_date, bank_account_id, method, reference)
}

void to_json(json& nlohmann_json_j, const WriteOff& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(invoice_id, write_off_date, amount, memo)
}

void to_json(json& nlohmann_json_j, const InvoiceCreditApplication& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(credit_id, credit_number, amount, applied_date, is_write_off, notes)
}

Status read_input(const json& j, CustomerCreditLine& v) {
  return FieldReader(j)
      .optional("product_id", v.product_id)
      .optional("service_id", v.service_id)
      .defaulted("description", v.description, std::string{})
      .required("quantity", v.quantity)
      .required("unit_price", v.unit_price)
      .optional("income_account_id", v.income_account_id)
      .optional("class_id", v.class_id)
      .optional("location_id", v.location_id)
      .optional("tax_rate_id", v.tax_rate_id)
      .defaulted("restock", v.restock, false)
      .status();
}

Status read_input(const json& j, CustomerCredit& v) {
  return FieldReader(j)
      .defaulted("credit_number", v.credit_number, std::string{})
      .required("customer_id", v.customer_id)
      .required("credit_date", v.credit_date)
      .required("amount", v.amount)
      .optional("income_account_id", v.income_account_id)
      .optional("location_id", v.location_id)
      .optional("notes", v.notes)
      .defaulted("lines", v.lines, std::vector<CustomerCreditLine>{})
      .status();
}

Status read_input(const json& j, CustomerCreditRefund& v) {
  return FieldReader(j)
      .required("credit_id", v.credit_id)
      .required("amount", v.amount)
      .required("refund_date", v.refund_date)
      .optional("bank_account_id", v.bank_account_id)
      .optional("method", v.method)
      .optional("reference", v.reference)
      .status();
}

Status read_input(const json& j, WriteOff& v) {
  return FieldReader(j)
      .required("invoice_id", v.invoice_id)
      .required("write_off_date", v.write_off_date)
      .optional("amount", v.amount)
      .optional("memo", v.memo)
      .status();
}

VQ_JSON_FROM_INPUT(CustomerCreditLine)
VQ_JSON_FROM_INPUT(CustomerCredit)
VQ_JSON_FROM_INPUT(CustomerCreditRefund)
VQ_JSON_FROM_INPUT(WriteOff)

}  // namespace velquorn::models
