#pragma once
// The records of money coming in besides the stored payments themselves: what the page sends to
// receive a payment, use credits, make a deposit or return a check, and the rows it gets back
// for the undeposited list, a deposit and a returned check.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"

namespace velquorn::models {

// The share of a received payment that one invoice takes.
struct PaymentApplication {
  std::int64_t invoice_id = 0;
  double amount = 0;
};

// An amount of an existing customer credit used against one invoice.
struct CreditUse {
  std::int64_t credit_id = 0;
  std::int64_t invoice_id = 0;
  double amount = 0;
};

struct NewReceivedPayment {
  std::int64_t customer_id = 0;
  std::string payment_date;
  double amount = 0;
  std::optional<std::string> payment_method;
  std::optional<std::string> reference_number;
  std::optional<std::int64_t> bank_account_id;
  bool to_undeposited_funds = false;
  std::optional<std::string> notes;
  std::vector<PaymentApplication> applications;
  std::vector<CreditUse> credit_uses;
};

// An invoice that can take a share of a received payment.
struct PayableInvoice {
  std::int64_t id = 0;
  std::string invoice_number;
  std::string invoice_date;
  std::string due_date;
  double total = 0;
  double balance_due = 0;
  std::optional<std::string> foreign_currency;  // its code when not the home currency
};

struct SalesReceiptFilter {
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
  bool include_void = false;
  // A page of the list; every receipt when neither is given.
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};

// One receipt waiting in Undeposited Funds.
struct UndepositedItem {
  std::string source_type;  // "sales_receipt", "payment" or "received_payment"
  std::int64_t source_id = 0;
  std::string date;
  double amount = 0;
  std::string payer;
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> reference;
  std::optional<std::string> payment_method;
  std::string document_number;
  std::optional<std::string> notes;
};

struct DepositItemRef {
  std::string source_type;
  std::int64_t source_id = 0;
};

struct DepositFee {
  std::int64_t account_id = 0;
  double amount = 0;
  std::optional<std::string> memo;
  std::optional<std::string> account_name;  // read back only: number " - " name
};

struct NewDeposit {
  std::int64_t bank_account_id = 0;
  std::string deposit_date;
  std::optional<std::string> memo;
  std::vector<DepositItemRef> items;
  std::vector<DepositFee> fees;
};

struct DepositItem {
  std::int64_t id = 0;
  std::string source_type;
  std::int64_t source_id = 0;
  double amount = 0;
  std::optional<std::string> payer;
  std::optional<std::string> reference;
};

struct Deposit {
  std::int64_t id = 0;
  std::string deposit_number;
  std::int64_t bank_account_id = 0;
  std::optional<std::string> bank_account_name;
  std::string deposit_date;
  std::optional<std::string> memo;
  double total = 0;  // what reached the bank: the items less the fees
  std::int64_t item_count = 0;
  std::optional<std::int64_t> journal_entry_id;
  std::optional<std::string> created_at;
  std::vector<DepositItem> items;
  double fee_total = 0;
  std::vector<DepositFee> fees;
};

struct ReturnCheck {
  std::string source_type;  // "received_payment" or "payment"
  std::int64_t source_id = 0;
  std::string return_date;
  double bank_fee = 0;
  std::optional<std::int64_t> bank_fee_account_id;
  double customer_fee = 0;
};

struct ReturnCheckResult {
  std::int64_t journal_entry_id = 0;
  std::vector<std::int64_t> reopened_invoice_ids;
  std::optional<std::int64_t> fee_invoice_id;
  std::optional<std::string> fee_invoice_number;
};

void to_json(json& j, const PaymentApplication& v);
void to_json(json& j, const CreditUse& v);
void to_json(json& j, const NewReceivedPayment& v);
void to_json(json& j, const PayableInvoice& v);
void to_json(json& j, const SalesReceiptFilter& v);
void to_json(json& j, const UndepositedItem& v);
void to_json(json& j, const DepositItemRef& v);
void to_json(json& j, const DepositFee& v);
void to_json(json& j, const NewDeposit& v);
void to_json(json& j, const DepositItem& v);
void to_json(json& j, const Deposit& v);
void to_json(json& j, const ReturnCheck& v);
void to_json(json& j, const ReturnCheckResult& v);

Status read_input(const json& j, PaymentApplication& out);
Status read_input(const json& j, CreditUse& out);
Status read_input(const json& j, NewReceivedPayment& out);
Status read_input(const json& j, SalesReceiptFilter& out);
Status read_input(const json& j, DepositItemRef& out);
Status read_input(const json& j, DepositFee& out);
Status read_input(const json& j, NewDeposit& out);
// Also read as an array of the six values in declaration order.
Status read_input(const json& j, ReturnCheck& out);

void from_json(const json& j, PaymentApplication& out);
void from_json(const json& j, CreditUse& out);
void from_json(const json& j, NewReceivedPayment& out);
void from_json(const json& j, SalesReceiptFilter& out);
void from_json(const json& j, DepositItemRef& out);
void from_json(const json& j, DepositFee& out);
void from_json(const json& j, NewDeposit& out);
void from_json(const json& j, ReturnCheck& out);

}  // namespace velquorn::models
