#pragma once
// A bill (one row of `bills` with its vendor's name) and its lines, the bill list's filter and
// row, a payment applied to a bill, the early-payment discount offer, the bills still to pay and
// the Pay Bills request.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/kind_words.h"
#include "models/ledger/recurring_templates.h"

namespace velquorn::models {

// BillLineItem lives with the recurring templates, which keep bill lines too.

struct Bill {
  std::optional<std::int64_t> id;
  std::string bill_number;
  std::int64_t vendor_id = 0;
  std::string currency_code = "USD";
  double exchange_rate = 1.0;
  std::optional<std::string> vendor_name;
  std::string bill_date;
  std::string due_date;
  BillStatus status = BillStatus::Unpaid;
  double subtotal = 0;
  double tax_amount = 0;
  double total = 0;
  double amount_paid = 0;
  double balance_due = 0;
  std::optional<std::string> reference_number;
  std::optional<std::string> notes;
  std::optional<std::string> attachment_path;
  std::optional<std::int64_t> journal_entry_id;
  std::optional<std::int64_t> related_invoice_id;
  std::optional<std::int64_t> project_id;
  std::optional<std::int64_t> purchase_order_id;
  std::optional<std::string> purchase_order_number;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
  std::vector<BillLineItem> line_items;
};
void to_json(json& j, const Bill& b);
// bill_number, vendor_id, the dates, status (one of the four words exactly) and the five amounts
// are required; currency "USD", rate 1.0 and no lines when left out.
Status read_input(const json& j, Bill& out);
void from_json(const json& j, Bill& out);

struct BillFilter {
  std::optional<std::int64_t> vendor_id;
  std::optional<std::string> status;
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
};
Status read_input(const json& j, BillFilter& out);
void from_json(const json& j, BillFilter& out);

struct BillSummary {
  std::int64_t id = 0;
  std::string bill_number;
  std::int64_t vendor_id = 0;
  std::string vendor_name;
  std::string bill_date;
  std::string due_date;
  BillStatus status = BillStatus::Unpaid;
  double total = 0;
  double balance_due = 0;
  // The figures above are in this currency; at this rate to the company's.
  std::string currency_code = "USD";
  double exchange_rate = 1.0;
};
void to_json(json& j, const BillSummary& s);

struct BillPayment {
  std::optional<std::int64_t> id;
  std::int64_t bill_id = 0;
  std::string payment_date;
  double amount = 0;
  std::optional<std::string> payment_method;
  std::optional<std::string> reference_number;
  std::optional<std::int64_t> bank_account_id;
  double discount_amount = 0;
  std::optional<std::string> notes;
  std::optional<std::int64_t> journal_entry_id;
  std::optional<std::string> created_at;
  std::optional<std::int64_t> vendor_payment_id;
  std::optional<std::int64_t> voids_payment_id;
  bool voided = false;
};
void to_json(json& j, const BillPayment& p);
Status read_input(const json& j, BillPayment& out);
void from_json(const json& j, BillPayment& out);
// A row of bill_payments with the computed column `voided`, by column name.
Result<BillPayment> map_bill_payment_row(const db::Statement& st);

struct BillDiscountOffer {
  double amount = 0;
  double percent = 0;
  std::string pay_by;
  bool still_available = false;
};
void to_json(json& j, const BillDiscountOffer& o);

struct PayableBill {
  std::int64_t id = 0;
  std::string bill_number;
  std::int64_t vendor_id = 0;
  std::string vendor_name;
  std::string bill_date;
  std::string due_date;
  double total = 0;
  double balance_due = 0;
  std::optional<BillDiscountOffer> discount;
  std::optional<std::string> foreign_currency;
};
void to_json(json& j, const PayableBill& b);

struct BillToPay {
  std::int64_t bill_id = 0;
  double amount = 0;
  double discount = 0;
};
Status read_input(const json& j, BillToPay& out);
void from_json(const json& j, BillToPay& out);

struct PayBills {
  std::string payment_date;
  std::optional<std::int64_t> bank_account_id;
  std::optional<std::string> payment_method;
  std::optional<std::string> first_check_number;
  std::optional<std::string> memo;
  std::vector<BillToPay> bills;
};
Status read_input(const json& j, PayBills& out);
void from_json(const json& j, PayBills& out);

}  // namespace velquorn::models
