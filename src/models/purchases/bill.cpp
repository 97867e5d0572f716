#include "models/purchases/bill.h"

#include <cmath>

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

namespace {
json finite_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }
}  // namespace


void to_json(json& nlohmann_json_j, const Bill& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, bill_number, vendor_id, currency_code, exchange_rate, vendor_name, bill_date,
              due_date, status, subtotal, tax_amount, total, amount_paid, balance_due,
              reference_number, notes, attachment_path, journal_entry_id, related_invoice_id,
              project_id, purchase_order_id, purchase_order_number, created_at, updated_at,
              row_version, line_items)
}

namespace {
// The page must name one of the four words exactly; the stored-text reader is lenient.
Status read_bill_status(const json& j, BillStatus& out) {
  return read_word_strict(j, kBillStatusWords, out);
}
struct StrictBillStatus {
  BillStatus value = BillStatus::Unpaid;
};
Status read_input(const json& j, StrictBillStatus& out) { return read_bill_status(j, out.value); }
}  // namespace

Status read_input(const json& j, Bill& b) {
  StrictBillStatus status;
  auto r = FieldReader(j)
               .optional("id", b.id)
               .required("bill_number", b.bill_number)
               .required("vendor_id", b.vendor_id)
               .defaulted("currency_code", b.currency_code, std::string("USD"))
               .defaulted("exchange_rate", b.exchange_rate, 1.0)
               .optional("vendor_name", b.vendor_name)
               .required("bill_date", b.bill_date)
               .required("due_date", b.due_date)
               .required("status", status)
               .required("subtotal", b.subtotal)
               .required("tax_amount", b.tax_amount)
               .required("total", b.total)
               .required("amount_paid", b.amount_paid)
               .required("balance_due", b.balance_due)
               .optional("reference_number", b.reference_number)
               .optional("notes", b.notes)
               .optional("attachment_path", b.attachment_path)
               .optional("journal_entry_id", b.journal_entry_id)
               .optional("related_invoice_id", b.related_invoice_id)
               .optional("project_id", b.project_id)
               .optional("purchase_order_id", b.purchase_order_id)
               .optional("purchase_order_number", b.purchase_order_number)
               .optional("created_at", b.created_at)
               .optional("updated_at", b.updated_at)
               .defaulted("line_items", b.line_items, std::vector<BillLineItem>{})
               .status();
  b.status = status.value;
  return r;
}
VQ_JSON_FROM_INPUT(Bill)

Status read_input(const json& j, BillFilter& f) {
  return FieldReader(j)
      .optional("vendor_id", f.vendor_id)
      .optional("status", f.status)
      .optional("date_from", f.date_from)
      .optional("date_to", f.date_to)
      .status();
}
VQ_JSON_FROM_INPUT(BillFilter)

void to_json(json& j, const BillSummary& s) {
  j = json::object();
  j["id"] = s.id;
  j["bill_number"] = s.bill_number;
  j["vendor_id"] = s.vendor_id;
  j["vendor_name"] = s.vendor_name;
  j["bill_date"] = s.bill_date;
  j["due_date"] = s.due_date;
  j["status"] = as_str(s.status);
  j["total"] = finite_or_null(s.total);
  j["balance_due"] = finite_or_null(s.balance_due);
  j["currency_code"] = s.currency_code;
  j["exchange_rate"] = finite_or_null(s.exchange_rate);
}

void to_json(json& nlohmann_json_j, const BillPayment& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, bill_id, payment_date, amount, payment_method, reference_number,
              bank_account_id, discount_amount, notes, journal_entry_id, created_at,
              vendor_payment_id, voids_payment_id, voided)
}

Status read_input(const json& j, BillPayment& p) {
  return FieldReader(j)
      .optional("id", p.id)
      .required("bill_id", p.bill_id)
      .required("payment_date", p.payment_date)
      .required("amount", p.amount)
      .optional("payment_method", p.payment_method)
      .optional("reference_number", p.reference_number)
      .optional("bank_account_id", p.bank_account_id)
      .defaulted("discount_amount", p.discount_amount, 0.0)
      .optional("notes", p.notes)
      .optional("journal_entry_id", p.journal_entry_id)
      .optional("created_at", p.created_at)
      .optional("vendor_payment_id", p.vendor_payment_id)
      .optional("voids_payment_id", p.voids_payment_id)
      .defaulted("voided", p.voided, false)
      .status();
}
VQ_JSON_FROM_INPUT(BillPayment)

Result<BillPayment> map_bill_payment_row(const db::Statement& st) {
  using namespace rows;
  BillPayment p;
  VQ_READ(p.id, int64(st, "id"));
  VQ_READ(p.bill_id, int64(st, "bill_id"));
  VQ_READ(p.payment_date, text(st, "payment_date"));
  VQ_READ(p.amount, amount(st, "amount"));
  VQ_READ(p.payment_method, opt_text(st, "payment_method"));
  VQ_READ(p.reference_number, opt_text(st, "reference_number"));
  VQ_READ(p.bank_account_id, opt_int64(st, "bank_account_id"));
  VQ_READ(p.discount_amount, amount_or(st, "discount_amount", 0));
  VQ_READ(p.notes, opt_text(st, "notes"));
  VQ_READ(p.journal_entry_id, opt_int64(st, "journal_entry_id"));
  VQ_READ(p.created_at, opt_text(st, "created_at"));
  VQ_READ(p.vendor_payment_id, opt_int64(st, "vendor_payment_id"));
  VQ_READ(p.voids_payment_id, opt_int64(st, "voids_payment_id"));
  VQ_READ(p.voided, flag_nonzero(st, "voided"));
  return p;
}

void to_json(json& nlohmann_json_j, const BillDiscountOffer& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(amount, percent, pay_by, still_available)
}

void to_json(json& nlohmann_json_j, const PayableBill& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, bill_number, vendor_id, vendor_name, bill_date, due_date, total, balance_due,
              discount, foreign_currency)
}

Status read_input(const json& j, BillToPay& b) {
  return FieldReader(j)
      .required("bill_id", b.bill_id)
      .required("amount", b.amount)
      .defaulted("discount", b.discount, 0.0)
      .status();
}
VQ_JSON_FROM_INPUT(BillToPay)

Status read_input(const json& j, PayBills& p) {
  return FieldReader(j)
      .required("payment_date", p.payment_date)
      .optional("bank_account_id", p.bank_account_id)
      .optional("payment_method", p.payment_method)
      .optional("first_check_number", p.first_check_number)
      .optional("memo", p.memo)
      .required("bills", p.bills)
      .status();
}
VQ_JSON_FROM_INPUT(PayBills)

}  // namespace velquorn::models
