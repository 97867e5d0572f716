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
#include "models/record_fields.h"
#include "models/sales/payments.h"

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

struct NewReceivedPayment : PaymentReceived {
  std::int64_t customer_id = 0;
  bool to_undeposited_funds = false;
  std::optional<std::string> notes;
  std::vector<PaymentApplication> applications;
  std::vector<CreditUse> credit_uses;
};

// An invoice that can take a share of a received payment.
struct PayableInvoice {
  std::int64_t id = 0;
  std::string invoice_number;
  Date invoice_date;
  Date due_date;
  double total = 0;
  double balance_due = 0;
  std::optional<std::string> foreign_currency;  // its code when not the home currency
};

struct SalesReceiptFilter {
  std::optional<std::int64_t> customer_id;
  std::optional<Date> start_date;
  std::optional<Date> end_date;
  bool include_void = false;
  // A page of the list; every receipt when neither is given.
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};

// One receipt waiting in Undeposited Funds.
struct UndepositedItem {
  std::string source_type;  // "sales_receipt", "payment" or "received_payment"
  std::int64_t source_id = 0;
  Date date;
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
  Date deposit_date;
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
  Date deposit_date;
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
  Date return_date;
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

VQ_RECORD(PaymentApplication, no_rows, VQ_REQ(invoice_id), VQ_REQ(amount));
VQ_RECORD(CreditUse, no_rows,
          VQ_REQ(credit_id), VQ_REQ(invoice_id), VQ_REQ(amount));
VQ_RECORD(NewReceivedPayment, no_rows,
          VQ_REQ(customer_id), VQ_GROUP(PaymentReceived), VQ_DEF(to_undeposited_funds, false),
          VQ_OPT(notes), VQ_DEF(applications, empty), VQ_DEF(credit_uses, empty));
// Read by position, the last column the invoice's currency code (the service keeps it only when
// it is not the home currency's).
VQ_REPLY(PayableInvoice, by_position,
         VQ_OUT(id), VQ_OUT(invoice_number), VQ_OUT(invoice_date), VQ_OUT(due_date), VQ_OUT(total),
         VQ_OUT(balance_due), VQ_OUT(foreign_currency));
VQ_RECORD(SalesReceiptFilter, no_rows,
          VQ_OPT(customer_id), VQ_OPT(start_date), VQ_OPT(end_date), VQ_DEF(include_void, false),
          VQ_OPT(page), VQ_OPT(per_page));
VQ_REPLY(UndepositedItem, no_rows,
         VQ_OUT(source_type), VQ_OUT(source_id), VQ_OUT(date), VQ_OUT(amount), VQ_OUT(payer),
         VQ_OUT(customer_id), VQ_OUT(reference), VQ_OUT(payment_method), VQ_OUT(document_number),
         VQ_OUT(notes));
VQ_RECORD(DepositItemRef, no_rows,
          VQ_REQ(source_type), VQ_REQ(source_id));
VQ_RECORD(DepositFee, no_rows,
          VQ_REQ(account_id), VQ_REQ(amount), VQ_OPT(memo), VQ_OPT(account_name));
VQ_RECORD(NewDeposit, no_rows,
          VQ_REQ(bank_account_id), VQ_REQ(deposit_date), VQ_OPT(memo), VQ_REQ(items),
          VQ_DEF(fees, empty));
VQ_REPLY(DepositItem, no_rows,
         VQ_OUT(id), VQ_OUT(source_type), VQ_OUT(source_id), VQ_OUT(amount), VQ_OUT(payer),
         VQ_OUT(reference));
VQ_REPLY(Deposit, no_rows,
         VQ_OUT(id), VQ_OUT(deposit_number), VQ_OUT(bank_account_id), VQ_OUT(bank_account_name),
         VQ_OUT(deposit_date), VQ_OUT(memo), VQ_OUT(total), VQ_OUT(item_count),
         VQ_OUT(journal_entry_id), VQ_OUT(created_at), VQ_OUT(items), VQ_OUT(fee_total),
         VQ_OUT(fees));
// Also read as an array of the six values in declaration order.
VQ_RECORD(ReturnCheck, no_rows,
          VQ_REQ(source_type), VQ_REQ(source_id), VQ_REQ(return_date), VQ_DEF(bank_fee, 0.0),
          VQ_OPT(bank_fee_account_id), VQ_DEF(customer_fee, 0.0));
VQ_REPLY(ReturnCheckResult, no_rows,
         VQ_OUT(journal_entry_id), VQ_OUT(reopened_invoice_ids), VQ_OUT(fee_invoice_id),
         VQ_OUT(fee_invoice_number));

}  // namespace velquorn::models
