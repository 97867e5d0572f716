#include "models/sales/payments.h"

#include "common/money.h"
#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<SalesReceipt> map_sales_receipt_row(const db::Statement& st) {
  using namespace rows;
  SalesReceipt r;
  VQ_READ(r.id, int64(st, 0));
  VQ_READ(r.receipt_number, text(st, 1));
  VQ_READ(r.customer_id, int64(st, 2));
  VQ_READ(r.receipt_date, text(st, 3));
  VQ_READ(r.amount, amount(st, 4));
  VQ_READ(r.income_account_id, int64(st, 5));
  VQ_READ(r.class_id, opt_int64(st, 6));
  VQ_READ(r.payment_method, opt_text(st, 7));
  VQ_READ(r.reference_number, opt_text(st, 8));
  VQ_READ(r.memo, opt_text(st, 9));
  VQ_READ(r.bank_account_id, opt_int64(st, 10));
  VQ_READ(r.deposit_id, opt_int64(st, 11));
  VQ_READ(r.journal_entry_id, opt_int64(st, 12));
  VQ_READ(r.voided_at, opt_text(st, 13));
  VQ_READ(r.created_at, opt_text(st, 14));
  VQ_READ(r.customer_name, opt_text(st, 15));
  VQ_READ(r.income_account_name, opt_text(st, 16));
  VQ_READ(r.class_name, opt_text(st, 17));
  VQ_READ(r.bank_account_name, opt_text(st, 18));
  VQ_READ(r.deposit_number, opt_text(st, 19));
  VQ_READ(r.tax_amount, amount_or(st, 20, 0));
  VQ_READ(r.location_id, opt_int64(st, 21));
  return r;
}

Result<ReceivedPayment> map_received_payment_row(const db::Statement& st) {
  using namespace rows;
  ReceivedPayment p;
  VQ_READ(p.id, int64(st, 0));
  VQ_READ(p.receipt_number, text(st, 1));
  VQ_READ(p.customer_id, int64(st, 2));
  VQ_READ(p.customer_name, text(st, 3));
  VQ_READ(p.payment_date, text(st, 4));
  VQ_READ(p.amount, amount(st, 5));
  VQ_READ(p.payment_method, opt_text(st, 6));
  VQ_READ(p.reference_number, opt_text(st, 7));
  VQ_READ(p.bank_account_id, opt_int64(st, 8));
  VQ_READ(p.to_undeposited_funds, flag64_exact(st, 9));
  VQ_READ(p.deposit_id, opt_int64(st, 10));
  VQ_READ(p.deposit_number, opt_text(st, 11));
  VQ_READ(p.credit_id, opt_int64(st, 12));
  VQ_READ(p.unapplied_amount, amount_or(st, 13, 0));
  double remaining = 0;
  VQ_READ(remaining, amount_or(st, 14, 0));
  p.credit_remaining = money::round_cents(remaining);
  VQ_READ(p.journal_entry_id, opt_int64(st, 15));
  VQ_READ(p.notes, opt_text(st, 16));
  VQ_READ(p.created_at, opt_text(st, 17));
  VQ_READ(p.bounced_at, opt_text(st, 18));
  return p;
}

Result<VendorPayment> map_vendor_payment_row(const db::Statement& st) {
  using namespace rows;
  VendorPayment p;
  VQ_READ(p.id, int64(st, 0));
  VQ_READ(p.payment_number, text(st, 1));
  VQ_READ(p.vendor_id, int64(st, 2));
  VQ_READ(p.vendor_name, text(st, 3));
  VQ_READ(p.payment_date, text(st, 4));
  VQ_READ(p.amount, amount(st, 5));
  VQ_READ(p.discount_total, amount(st, 6));
  VQ_READ(p.payment_method, opt_text(st, 7));
  VQ_READ(p.check_number, opt_text(st, 8));
  VQ_READ(p.bank_account_id, opt_int64(st, 9));
  VQ_READ(p.bank_account_name, opt_text(st, 10));
  VQ_READ(p.journal_entry_id, opt_int64(st, 11));
  VQ_READ(p.memo, opt_text(st, 12));
  VQ_READ(p.printed_at, opt_text(st, 13));
  VQ_READ(p.created_at, opt_text(st, 14));
  VQ_READ(p.voided_at, opt_text(st, 15));
  return p;
}

void to_json(json& nlohmann_json_j, const SalesReceiptLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, product_id, service_id, description, quantity, unit_price, income_account_id,
              class_id, location_id, tax_rate_id, amount, tax_amount)
}

void to_json(json& nlohmann_json_j, const SalesReceipt& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, receipt_number, customer_id, receipt_date, amount, income_account_id, class_id,
              location_id, payment_method, reference_number, memo, bank_account_id, deposit_id,
              journal_entry_id, voided_at, lines, tax_amount, created_at, customer_name,
              income_account_name, class_name, bank_account_name, deposit_number)
}

void to_json(json& nlohmann_json_j, const ReceivedPaymentLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(payment_id, invoice_id, invoice_number, amount)
}

void to_json(json& nlohmann_json_j, const ReceivedPayment& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, receipt_number, customer_id, customer_name, payment_date, amount,
              payment_method, reference_number, bank_account_id, to_undeposited_funds,
              deposit_id, deposit_number, credit_id, unapplied_amount, credit_remaining,
              journal_entry_id, notes, created_at, bounced_at, lines)
}

void to_json(json& nlohmann_json_j, const VendorPaymentLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(bill_payment_id, bill_id, bill_number, bill_date, vendor_reference, amount,
              discount)
}

void to_json(json& nlohmann_json_j, const VendorPayment& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, payment_number, vendor_id, vendor_name, payment_date, amount, discount_total,
              payment_method, check_number, bank_account_id, bank_account_name, journal_entry_id,
              memo, printed_at, created_at, voided_at, lines)
}

Status read_input(const json& j, SalesReceiptLine& l) {
  return FieldReader(j)
      .optional("id", l.id)
      .optional("product_id", l.product_id)
      .optional("service_id", l.service_id)
      .defaulted("description", l.description, "")
      .required("quantity", l.quantity)
      .required("unit_price", l.unit_price)
      .optional("income_account_id", l.income_account_id)
      .optional("class_id", l.class_id)
      .optional("location_id", l.location_id)
      .optional("tax_rate_id", l.tax_rate_id)
      .defaulted("amount", l.amount, 0.0)
      .defaulted("tax_amount", l.tax_amount, 0.0)
      .status();
}

Status read_input(const json& j, SalesReceipt& r) {
  return FieldReader(j)
      .optional("id", r.id)
      .defaulted("receipt_number", r.receipt_number, "")
      .required("customer_id", r.customer_id)
      .required("receipt_date", r.receipt_date)
      .required("amount", r.amount)
      .required("income_account_id", r.income_account_id)
      .optional("class_id", r.class_id)
      .optional("location_id", r.location_id)
      .optional("payment_method", r.payment_method)
      .optional("reference_number", r.reference_number)
      .optional("memo", r.memo)
      .optional("bank_account_id", r.bank_account_id)
      .optional("deposit_id", r.deposit_id)
      .optional("journal_entry_id", r.journal_entry_id)
      .optional("voided_at", r.voided_at)
      .defaulted("lines", r.lines, std::vector<SalesReceiptLine>{})
      .defaulted("tax_amount", r.tax_amount, 0.0)
      .optional("created_at", r.created_at)
      .optional("customer_name", r.customer_name)
      .optional("income_account_name", r.income_account_name)
      .optional("class_name", r.class_name)
      .optional("bank_account_name", r.bank_account_name)
      .optional("deposit_number", r.deposit_number)
      .status();
}

Status read_input(const json& j, ReceivedPaymentLine& l) {
  return FieldReader(j)
      .required("payment_id", l.payment_id)
      .required("invoice_id", l.invoice_id)
      .required("invoice_number", l.invoice_number)
      .required("amount", l.amount)
      .status();
}

Status read_input(const json& j, ReceivedPayment& p) {
  return FieldReader(j)
      .required("id", p.id)
      .required("receipt_number", p.receipt_number)
      .required("customer_id", p.customer_id)
      .required("customer_name", p.customer_name)
      .required("payment_date", p.payment_date)
      .required("amount", p.amount)
      .optional("payment_method", p.payment_method)
      .optional("reference_number", p.reference_number)
      .optional("bank_account_id", p.bank_account_id)
      .required("to_undeposited_funds", p.to_undeposited_funds)
      .optional("deposit_id", p.deposit_id)
      .optional("deposit_number", p.deposit_number)
      .optional("credit_id", p.credit_id)
      .defaulted("unapplied_amount", p.unapplied_amount, 0.0)
      .defaulted("credit_remaining", p.credit_remaining, 0.0)
      .optional("journal_entry_id", p.journal_entry_id)
      .optional("notes", p.notes)
      .optional("created_at", p.created_at)
      .optional("bounced_at", p.bounced_at)
      .defaulted("lines", p.lines, std::vector<ReceivedPaymentLine>{})
      .status();
}

Status read_input(const json& j, VendorPaymentLine& l) {
  return FieldReader(j)
      .required("bill_payment_id", l.bill_payment_id)
      .required("bill_id", l.bill_id)
      .required("bill_number", l.bill_number)
      .required("bill_date", l.bill_date)
      .optional("vendor_reference", l.vendor_reference)
      .required("amount", l.amount)
      .required("discount", l.discount)
      .status();
}

Status read_input(const json& j, VendorPayment& p) {
  return FieldReader(j)
      .required("id", p.id)
      .required("payment_number", p.payment_number)
      .required("vendor_id", p.vendor_id)
      .required("vendor_name", p.vendor_name)
      .required("payment_date", p.payment_date)
      .required("amount", p.amount)
      .required("discount_total", p.discount_total)
      .optional("payment_method", p.payment_method)
      .optional("check_number", p.check_number)
      .optional("bank_account_id", p.bank_account_id)
      .optional("bank_account_name", p.bank_account_name)
      .optional("journal_entry_id", p.journal_entry_id)
      .optional("memo", p.memo)
      .optional("printed_at", p.printed_at)
      .optional("created_at", p.created_at)
      .optional("voided_at", p.voided_at)
      .defaulted("lines", p.lines, std::vector<VendorPaymentLine>{})
      .status();
}

Result<SalesReceipt> parse_sales_receipt_input(const json& j) {
  SalesReceipt r;
  if (auto s = read_input(j, r); !s) return fail(s.error());
  return r;
}
Result<ReceivedPayment> parse_received_payment_input(const json& j) {
  ReceivedPayment p;
  if (auto s = read_input(j, p); !s) return fail(s.error());
  return p;
}
Result<VendorPayment> parse_vendor_payment_input(const json& j) {
  VendorPayment p;
  if (auto s = read_input(j, p); !s) return fail(s.error());
  return p;
}

VQ_JSON_FROM_INPUT(SalesReceiptLine)
VQ_JSON_FROM_INPUT(SalesReceipt)
VQ_JSON_FROM_INPUT(ReceivedPaymentLine)
VQ_JSON_FROM_INPUT(ReceivedPayment)
VQ_JSON_FROM_INPUT(VendorPaymentLine)
VQ_JSON_FROM_INPUT(VendorPayment)

}  // namespace velquorn::models
