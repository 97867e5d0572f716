#pragma once
// Kinds that other records keep as a lower-case word, and the fixed defaults of a few fields.
// Every reader accepts any text and falls back to a fixed kind; some lower-case the text first.
#include <array>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"

namespace velquorn::models {

enum class SalesOrderStatus { Open, PartiallyInvoiced, Closed, Cancelled };
inline constexpr std::array<std::string_view, 4> kSalesOrderStatusWords = {
    "open", "partially_invoiced", "closed", "cancelled"};

enum class PurchaseOrderStatus { Draft, Sent, Partial, Received, Cancelled };
inline constexpr std::array<std::string_view, 5> kPurchaseOrderStatusWords = {
    "draft", "sent", "partial", "received", "cancelled"};

enum class BillStatus { Unpaid, Partial, Paid, Void };
inline constexpr std::array<std::string_view, 4> kBillStatusWords = {"unpaid", "partial", "paid",
                                                                     "void"};

enum class BankAccountType { Checking, Savings, CreditCard, Loan, Investment, Other };
inline constexpr std::array<std::string_view, 6> kBankAccountTypeWords = {
    "checking", "savings", "credit_card", "loan", "investment", "other"};

enum class ReconciliationStatus { Unreconciled, Matched, Reconciled, Excluded };
inline constexpr std::array<std::string_view, 4> kReconciliationStatusWords = {
    "unreconciled", "matched", "reconciled", "excluded"};

enum class MileageStatus { Pending, Approved, Reimbursed };
inline constexpr std::array<std::string_view, 3> kMileageStatusWords = {"pending", "approved",
                                                                        "reimbursed"};

enum class ReceiptStatus { Pending, Reviewed, Processed, Discarded };
inline constexpr std::array<std::string_view, 4> kReceiptStatusWords = {"pending", "reviewed",
                                                                        "processed", "discarded"};

enum class StateTaxType { NoTax, FlatRate, Bracketed, FederalPercentage };
inline constexpr std::array<std::string_view, 4> kStateTaxTypeWords = {
    "no_tax", "flat_rate", "bracketed", "federal_percentage"};

// Exact comparison: sales order and mileage statuses. All others are lower-cased first, by
// Unicode's simple lower-case mapping of each character (so "PA\u0130D" reads as "paid").
SalesOrderStatus parse_sales_order_status(std::string_view text);         // else "open"
PurchaseOrderStatus parse_purchase_order_status(std::string_view text);   // else "draft"
BillStatus parse_bill_status(std::string_view text);                      // else "unpaid"
// "credit" and "creditcard" also read as "credit_card".
BankAccountType parse_bank_account_type(std::string_view text);           // else "other"
ReconciliationStatus parse_reconciliation_status(std::string_view text);  // else "unreconciled"
MileageStatus parse_mileage_status(std::string_view text);                // else "pending"
ReceiptStatus parse_receipt_status(std::string_view text);                // else "pending"
StateTaxType parse_state_tax_type(std::string_view text);                 // else "flat_rate"

#define VQ_DECLARE_KIND_WORD(Kind)                     \
  std::string_view as_str(Kind k);                     \
  void to_json(json& j, Kind k);                       \
  Status read_input(const json& j, Kind& out);         \
  void from_json(const json& j, Kind& out);
// Written as the word; read from the page through the kind's reader (any text, never refused;
// a value that is not a string is).
VQ_DECLARE_KIND_WORD(BankAccountType)
VQ_DECLARE_KIND_WORD(MileageStatus)
VQ_DECLARE_KIND_WORD(StateTaxType)
#undef VQ_DECLARE_KIND_WORD
// The sales order, purchasing and banking kinds are declared with their records (models/sales/,
// models/purchases/, models/banking/: read strictly from the page); here only their words.
std::string_view as_str(SalesOrderStatus k);
std::string_view as_str(PurchaseOrderStatus k);
std::string_view as_str(BillStatus k);
std::string_view as_str(ReconciliationStatus k);
std::string_view as_str(ReceiptStatus k);

// What the mappings of these records put in place of a NULL column (the columns' defaults).
inline constexpr std::string_view kDefaultSmtpEncryption = "tls";      // e-mail settings
inline constexpr std::string_view kDefaultVendorTaxIdType = "ein";     // vendor
inline constexpr std::string_view kDefaultPayRunType = "regular";      // pay run
inline constexpr std::string_view kDefaultPaymentLinkCurrency = "usd"; // invoice payment link
inline constexpr std::string_view kDefaultPaymentLinkStatus = "active";

// A bank account's balance: the column `live_balance` when the row has it and it reads as an
// amount, else `current_balance` (which must then read).
Result<double> read_bank_account_balance(const db::Statement& st);

}  // namespace velquorn::models
