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
#include "models/record_fields.h"

namespace velquorn::models {

// BillLineItem lives with the recurring templates, which keep bill lines too.

struct Bill {
  std::optional<std::int64_t> id;
  std::string bill_number;
  std::int64_t vendor_id = 0;
  std::string currency_code = "USD";
  double exchange_rate = 1.0;
  std::optional<std::string> vendor_name;
  Date bill_date;
  Date due_date;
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
// bill_number, vendor_id, the dates, status (one of the four words exactly) and the five amounts
// are required; currency "USD", rate 1.0 and no lines when left out. A row reads by column name
// from the bill joined to its vendor (`company_name`) and its order (`po_number`); the columns
// later schema steps added, and the joined ones, read leniently.
VQ_RECORD(Bill, query_rows,
          VQ_OPT(id), VQ_REQ(bill_number), VQ_REQ(vendor_id),
          VQ_DEF(currency_code, "USD").row_or("USD"), VQ_DEF(exchange_rate, 1.0).row_or(1.0),
          VQ_OPT(vendor_name).col("company_name").joined().lenient(std::nullopt),
          VQ_REQ(bill_date), VQ_REQ(due_date), VQ_REQ(status).lenient(BillStatus::Unpaid),
          VQ_REQ(subtotal), VQ_REQ(tax_amount), VQ_REQ(total), VQ_REQ(amount_paid),
          VQ_REQ(balance_due), VQ_OPT(reference_number), VQ_OPT(notes), VQ_OPT(attachment_path),
          VQ_OPT(journal_entry_id), VQ_OPT(related_invoice_id).lenient(std::nullopt),
          VQ_OPT(project_id).lenient(std::nullopt), VQ_OPT(purchase_order_id).lenient(std::nullopt),
          VQ_OPT(purchase_order_number).col("po_number").joined().lenient(std::nullopt),
          VQ_OPT(created_at), VQ_OPT(updated_at), VQ_OUT(row_version),
          VQ_DEF(line_items, empty).no_row());

struct BillFilter {
  std::optional<std::int64_t> vendor_id;
  std::optional<std::string> status;
  std::optional<Date> date_from;
  std::optional<Date> date_to;
};
VQ_RECORD(BillFilter, no_rows,
          VQ_OPT(vendor_id), VQ_OPT(status), VQ_OPT(date_from), VQ_OPT(date_to));

// A bill as its lists name it.
struct BillHeading {
  std::int64_t id = 0;
  std::string bill_number;
  std::int64_t vendor_id = 0;
  std::string vendor_name;
  Date bill_date;
  Date due_date;
};
VQ_FIELDS(BillHeading,
          VQ_OUT(id), VQ_OUT(bill_number), VQ_OUT(vendor_id), VQ_OUT(vendor_name),
          VQ_OUT(bill_date), VQ_OUT(due_date));

struct BillSummary : BillHeading {
  BillStatus status = BillStatus::Unpaid;
  double total = 0;
  double balance_due = 0;
  // The figures above are in this currency; at this rate to the company's.
  std::string currency_code = "USD";
  double exchange_rate = 1.0;
};
// A row: the eleven columns in the order of the record; a NULL currency is "USD", a NULL rate 1.
// An amount that is not a finite number goes to the page as null.
VQ_REPLY(BillSummary, by_position,
         VQ_GROUP(BillHeading), VQ_OUT(status).lenient(BillStatus::Unpaid),
         VQ_OUT(total), VQ_OUT(balance_due), VQ_OUT(currency_code).row_or("USD"),
         VQ_OUT(exchange_rate).row_or(1.0));

struct BillPayment {
  std::optional<std::int64_t> id;
  std::int64_t bill_id = 0;
  Date payment_date;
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
// A row of bill_payments with the computed column `voided` (true for anything but 0), by column
// name; a NULL discount is 0.
VQ_RECORD(BillPayment, table("bill_payments"),
          VQ_OPT(id), VQ_REQ(bill_id), VQ_REQ(payment_date), VQ_REQ(amount),
          VQ_OPT(payment_method), VQ_OPT(reference_number), VQ_OPT(bank_account_id),
          VQ_DEF(discount_amount, 0.0).row_or(0.0), VQ_OPT(notes), VQ_OPT(journal_entry_id),
          VQ_OPT(created_at), VQ_OPT(vendor_payment_id), VQ_OPT(voids_payment_id),
          VQ_DEF(voided, false).joined().nonzero(),
          skip_column("row_version"), skip_column("created_by"), skip_column("updated_by"));

struct BillDiscountOffer {
  double amount = 0;
  double percent = 0;
  std::string pay_by;
  bool still_available = false;
};
VQ_REPLY(BillDiscountOffer, no_rows,
         VQ_OUT(amount), VQ_OUT(percent), VQ_OUT(pay_by), VQ_OUT(still_available));

struct PayableBill : BillHeading {
  double total = 0;
  double balance_due = 0;
  std::optional<BillDiscountOffer> discount;
  std::optional<std::string> foreign_currency;
};
VQ_REPLY(PayableBill, no_rows,
         VQ_GROUP(BillHeading), VQ_OUT(total), VQ_OUT(balance_due), VQ_OUT(discount),
         VQ_OUT(foreign_currency));

struct BillToPay {
  std::int64_t bill_id = 0;
  double amount = 0;
  double discount = 0;
};
VQ_RECORD(BillToPay, no_rows, VQ_REQ(bill_id), VQ_REQ(amount), VQ_DEF(discount, 0.0));

struct PayBills {
  Date payment_date;
  std::optional<std::int64_t> bank_account_id;
  std::optional<std::string> payment_method;
  std::optional<std::string> first_check_number;
  std::optional<std::string> memo;
  std::vector<BillToPay> bills;
};
VQ_RECORD(PayBills, no_rows,
          VQ_REQ(payment_date), VQ_OPT(bank_account_id), VQ_OPT(payment_method),
          VQ_OPT(first_check_number), VQ_OPT(memo), VQ_REQ(bills));

// A bill made from a recurring template.
struct GeneratedBill {
  std::int64_t recurring_bill_id = 0;
  std::string name;
  std::int64_t bill_id = 0;
  std::string bill_number;
  Date bill_date;
  double total = 0;
};
VQ_REPLY(GeneratedBill, no_rows,
         VQ_OUT(recurring_bill_id), VQ_OUT(name), VQ_OUT(bill_id), VQ_OUT(bill_number),
         VQ_OUT(bill_date), VQ_OUT(total));

// What the early-payment discount of a bill is figured from: the bill's date, subtotal, balance
// and status and its vendor's terms.
struct DiscountTerms {
  Date bill_date;
  double subtotal = 0;
  double balance_due = 0;
  BillStatus status = BillStatus::Unpaid;
  std::optional<double> discount_percent;
  std::optional<std::int32_t> discount_days;
};

}  // namespace velquorn::models
