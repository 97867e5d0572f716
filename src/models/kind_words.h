#pragma once
// Kinds that other records keep as a lower-case word, and the fixed defaults of a few fields.
#include <array>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"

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

// Each kind is written as its word. From the page it is one of its words exactly, anything else
// refused, except where said; a stored word other than its words reads as the fall-back named.
// The stored words of all but the sales order and mileage statuses are compared in any case of
// letters (so "PA\u0130D" reads as "paid").
VQ_ENUM(SalesOrderStatus, kSalesOrderStatusWords, SalesOrderStatus::Open);
VQ_ENUM_ANY_CASE(PurchaseOrderStatus, kPurchaseOrderStatusWords, PurchaseOrderStatus::Draft);
VQ_ENUM_ANY_CASE(BillStatus, kBillStatusWords, BillStatus::Unpaid);
// "credit" and "creditcard" also read as "credit_card"; the page may send any text, read as a
// stored word is.
VQ_ENUM_ANY_CASE(BankAccountType, kBankAccountTypeWords, BankAccountType::Other);
VQ_ENUM_ANY_CASE(ReconciliationStatus, kReconciliationStatusWords,
                 ReconciliationStatus::Unreconciled);
VQ_ENUM(MileageStatus, kMileageStatusWords, MileageStatus::Pending);
VQ_ENUM_ANY_CASE(ReceiptStatus, kReceiptStatusWords, ReceiptStatus::Pending);
// The page may send any text, read as a stored word is.
VQ_ENUM_ANY_CASE(StateTaxType, kStateTaxTypeWords, StateTaxType::FlatRate);

// A stored word as its kind.
inline constexpr auto parse_sales_order_status = record::stored_kind<SalesOrderStatus>;
inline constexpr auto parse_purchase_order_status = record::stored_kind<PurchaseOrderStatus>;
inline constexpr auto parse_bill_status = record::stored_kind<BillStatus>;
inline constexpr auto parse_reconciliation_status = record::stored_kind<ReconciliationStatus>;
inline constexpr auto parse_mileage_status = record::stored_kind<MileageStatus>;
inline constexpr auto parse_receipt_status = record::stored_kind<ReceiptStatus>;
inline constexpr auto parse_state_tax_type = record::stored_kind<StateTaxType>;
BankAccountType parse_bank_account_type(std::string_view text);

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
