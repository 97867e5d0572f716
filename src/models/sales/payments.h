#pragma once
// Money movements read back from the books: a cash sale (`sales_receipts`), a customer payment
// received (`received_payments`) and a payment to a vendor (`vendor_payments`). The mappings read
// by position, so every query that feeds them selects exactly the columns below in this order;
// loaders add their own WHERE/ORDER and fill `lines` afterwards.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"
#include "models/sales/income_line.h"
#include "models/sales/customer.h"

namespace velquorn::models {

struct SalesReceiptLine : IncomeLine {
  std::optional<std::int64_t> id;
  // What is sold: IncomeLine.
  double amount = 0;
  double tax_amount = 0;
};

struct SalesReceipt {
  std::optional<std::int64_t> id;
  std::string receipt_number;  // "SR-" numbers
  std::int64_t customer_id = 0;
  Date receipt_date;
  double amount = 0;
  std::int64_t income_account_id = 0;
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
  std::optional<std::string> payment_method;
  std::optional<std::string> reference_number;
  std::optional<std::string> memo;
  std::optional<std::int64_t> bank_account_id;
  std::optional<std::int64_t> deposit_id;
  std::optional<std::int64_t> journal_entry_id;
  std::optional<std::string> voided_at;
  std::vector<SalesReceiptLine> lines;
  double tax_amount = 0;
  std::optional<std::string> created_at;
  std::optional<std::string> customer_name;
  std::optional<std::string> income_account_name;
  std::optional<std::string> class_name;
  std::optional<std::string> bank_account_name;
  std::optional<std::string> deposit_number;
};

struct ReceivedPaymentLine {
  std::int64_t payment_id = 0;
  std::int64_t invoice_id = 0;
  std::string invoice_number;
  double amount = 0;
};

// How a customer's payment came in: when, how much, by what means, and the bank account it went
// to (none: Undeposited Funds), as the page sends a new one and as a stored one is read.
struct PaymentReceived {
  Date payment_date;
  double amount = 0;
  std::optional<std::string> payment_method;
  std::optional<std::string> reference_number;
  std::optional<std::int64_t> bank_account_id;
};
VQ_FIELDS(PaymentReceived,
          VQ_REQ(payment_date), VQ_REQ(amount), VQ_OPT(payment_method), VQ_OPT(reference_number),
          VQ_OPT(bank_account_id));

struct ReceivedPayment : PaymentReceived {
  std::int64_t id = 0;
  std::string receipt_number;  // "PMT-" numbers
  std::int64_t customer_id = 0;
  std::string customer_name;  // "" when the customer has no name
  bool to_undeposited_funds = false;
  std::optional<std::int64_t> deposit_id;
  std::optional<std::string> deposit_number;
  std::optional<std::int64_t> credit_id;
  double unapplied_amount = 0;  // the amount of the credit an overpayment created
  double credit_remaining = 0;  // that credit less applied and refunded, to cents
  std::optional<std::int64_t> journal_entry_id;
  std::optional<std::string> notes;
  std::optional<std::string> created_at;
  std::optional<std::string> bounced_at;
  std::vector<ReceivedPaymentLine> lines;
};

struct VendorPaymentLine {
  std::int64_t bill_payment_id = 0;
  std::int64_t bill_id = 0;
  std::string bill_number;
  Date bill_date;
  std::optional<std::string> vendor_reference;
  double amount = 0;
  double discount = 0;
};

struct VendorPayment {
  std::int64_t id = 0;
  std::string payment_number;  // "BP-" numbers
  std::int64_t vendor_id = 0;
  std::string vendor_name;  // "" when the vendor has no company name
  Date payment_date;
  double amount = 0;
  double discount_total = 0;
  std::optional<std::string> payment_method;
  std::optional<std::string> check_number;
  std::optional<std::int64_t> bank_account_id;
  std::optional<std::string> bank_account_name;
  std::optional<std::int64_t> journal_entry_id;
  std::optional<std::string> memo;
  std::optional<std::string> printed_at;
  std::optional<std::string> created_at;
  std::optional<std::string> voided_at;
  std::vector<VendorPaymentLine> lines;
};

// The columns in the order SalesReceipt declares them (read by position). Inner joins: a receipt
// whose customer or income account is gone is not returned at all.
#define VQ_SALES_RECEIPT_QUERY                                                                  \
  "SELECT r.id, r.receipt_number, r.customer_id, r.receipt_date, r.amount, "                    \
  "r.income_account_id, r.class_id, r.location_id, r.payment_method, r.reference_number, "      \
  "r.memo, r.bank_account_id, r.deposit_id, r.journal_entry_id, r.voided_at, "                  \
  "COALESCE(r.tax_amount, 0), r.created_at, "                                                   \
  VQ_CUSTOMER_DISPLAY_NAME("c") ", a.name, cl.name, b.name, d.deposit_number "                  \
  "FROM sales_receipts r JOIN customers c ON c.id = r.customer_id "                             \
  "JOIN accounts a ON a.id = r.income_account_id "                                              \
  "LEFT JOIN classes cl ON cl.id = r.class_id "                                                 \
  "LEFT JOIN bank_accounts b ON b.id = r.bank_account_id "                                      \
  "LEFT JOIN deposits d ON d.id = r.deposit_id"
inline constexpr std::string_view kSalesReceiptSelect = VQ_SALES_RECEIPT_QUERY;
inline constexpr std::string_view kSalesReceiptById = VQ_SALES_RECEIPT_QUERY " WHERE r.id = ?1";

#define VQ_RECEIVED_PAYMENT_QUERY                                                               \
  "SELECT rp.id, rp.receipt_number, rp.customer_id, "                                           \
  "COALESCE(NULLIF(TRIM(c.company_name), ''), "                                                 \
  "NULLIF(TRIM(COALESCE(c.first_name, '') || ' ' || COALESCE(c.last_name, '')), ''), ''), "     \
  "rp.payment_date, rp.amount, rp.payment_method, rp.reference_number, rp.bank_account_id, "    \
  "rp.to_undeposited_funds, rp.deposit_id, d.deposit_number, rp.credit_id, "                    \
  "COALESCE(cc.amount, 0), "                                                                    \
  "COALESCE(cc.amount - cc.applied_amount - COALESCE(cc.refunded_amount, 0), 0), "              \
  "rp.journal_entry_id, rp.notes, rp.created_at, rp.bounced_at "                                \
  "FROM received_payments rp JOIN customers c ON c.id = rp.customer_id "                        \
  "LEFT JOIN deposits d ON d.id = rp.deposit_id "                                               \
  "LEFT JOIN customer_credits cc ON cc.id = rp.credit_id"
inline constexpr std::string_view kReceivedPaymentSelect = VQ_RECEIVED_PAYMENT_QUERY;
inline constexpr std::string_view kReceivedPaymentById = VQ_RECEIVED_PAYMENT_QUERY
    " WHERE rp.id = ?1";
// ?1 a customer id or NULL for all, ?2 the most to return.
inline constexpr std::string_view kReceivedPaymentList = VQ_RECEIVED_PAYMENT_QUERY
    " WHERE (?1 IS NULL OR rp.customer_id = ?1) ORDER BY rp.payment_date DESC, rp.id DESC "
    "LIMIT ?2";

#define VQ_VENDOR_PAYMENT_QUERY                                                                 \
  "SELECT vp.id, vp.payment_number, vp.vendor_id, COALESCE(v.company_name, ''), "               \
  "vp.payment_date, vp.amount, vp.discount_total, vp.payment_method, vp.check_number, "         \
  "vp.bank_account_id, b.name, vp.journal_entry_id, vp.memo, vp.printed_at, vp.created_at, "    \
  "vp.voided_at "                                                                               \
  "FROM vendor_payments vp JOIN vendors v ON v.id = vp.vendor_id "                              \
  "LEFT JOIN bank_accounts b ON b.id = vp.bank_account_id"
inline constexpr std::string_view kVendorPaymentSelect = VQ_VENDOR_PAYMENT_QUERY;
inline constexpr std::string_view kVendorPaymentById = VQ_VENDOR_PAYMENT_QUERY
    " WHERE vp.id = ?1";

// One row of the receipt query (map_row<SalesReceipt>); `lines` is left empty.
Result<SalesReceipt> map_sales_receipt_row(const db::Statement& st);
// One row of the payment query; credit_remaining is rounded to cents. `lines` is left empty.
Result<ReceivedPayment> map_received_payment_row(const db::Statement& st);

VQ_RECORD(SalesReceiptLine, no_rows,
          VQ_OPT(id), VQ_GROUP(IncomeLine), VQ_DEF(amount, 0.0), VQ_DEF(tax_amount, 0.0));
// Its row is VQ_SALES_RECEIPT_QUERY's, by position; a NULL tax amount reads as 0.
VQ_RECORD(SalesReceipt, by_position,
          VQ_OPT(id), VQ_DEF(receipt_number, ""), VQ_REQ(customer_id), VQ_REQ(receipt_date),
          VQ_REQ(amount), VQ_REQ(income_account_id), VQ_OPT(class_id), VQ_OPT(location_id),
          VQ_OPT(payment_method), VQ_OPT(reference_number), VQ_OPT(memo), VQ_OPT(bank_account_id),
          VQ_OPT(deposit_id), VQ_OPT(journal_entry_id), VQ_OPT(voided_at), VQ_DEF(lines, empty),
          VQ_DEF(tax_amount, 0.0).row_or(0.0), VQ_OPT(created_at), VQ_OPT(customer_name),
          VQ_OPT(income_account_name), VQ_OPT(class_name), VQ_OPT(bank_account_name),
          VQ_OPT(deposit_number));
VQ_RECORD(ReceivedPaymentLine, no_rows,
          VQ_REQ(payment_id), VQ_REQ(invoice_id), VQ_REQ(invoice_number), VQ_REQ(amount));
// Its row is VQ_RECEIVED_PAYMENT_QUERY's, by position: to_undeposited_funds is true only for the
// value 1, a NULL unapplied amount or remainder reads as 0.
VQ_RECORD(ReceivedPayment, by_position,
          VQ_REQ(id), VQ_REQ(receipt_number), VQ_REQ(customer_id), VQ_REQ(customer_name),
          VQ_GROUP(PaymentReceived), VQ_REQ(to_undeposited_funds).flag64(), VQ_OPT(deposit_id),
          VQ_OPT(deposit_number), VQ_OPT(credit_id), VQ_DEF(unapplied_amount, 0.0).row_or(0.0),
          VQ_DEF(credit_remaining, 0.0).row_or(0.0), VQ_OPT(journal_entry_id), VQ_OPT(notes),
          VQ_OPT(created_at), VQ_OPT(bounced_at), VQ_DEF(lines, empty));
VQ_RECORD(VendorPaymentLine, no_rows,
          VQ_REQ(bill_payment_id), VQ_REQ(bill_id), VQ_REQ(bill_number), VQ_REQ(bill_date),
          VQ_OPT(vendor_reference), VQ_REQ(amount), VQ_REQ(discount));
VQ_RECORD(VendorPayment, by_position,
          VQ_REQ(id), VQ_REQ(payment_number), VQ_REQ(vendor_id), VQ_REQ(vendor_name),
          VQ_REQ(payment_date), VQ_REQ(amount), VQ_REQ(discount_total), VQ_OPT(payment_method),
          VQ_OPT(check_number), VQ_OPT(bank_account_id), VQ_OPT(bank_account_name),
          VQ_OPT(journal_entry_id), VQ_OPT(memo), VQ_OPT(printed_at), VQ_OPT(created_at),
          VQ_OPT(voided_at), VQ_DEF(lines, empty).no_row());

}  // namespace velquorn::models
