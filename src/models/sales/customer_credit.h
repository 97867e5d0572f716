#pragma once
// A customer credit (credit memo) with its lines, as the credit lists, the credit memo and its
// e-mail read them.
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

namespace velquorn::models {

struct CustomerCreditLine : IncomeLine {
  std::optional<std::int64_t> id;
  // What is sold: IncomeLine.
  bool restock = false;
  double amount = 0;
  double tax_amount = 0;
};

struct CustomerCredit {
  std::optional<std::int64_t> id;
  std::string credit_number;
  std::int64_t customer_id = 0;
  std::optional<std::string> customer_name;
  Date credit_date;
  double amount = 0;
  double applied_amount = 0;
  std::optional<std::int64_t> income_account_id;
  std::optional<std::int64_t> location_id;
  std::string status;
  std::optional<std::string> notes;
  double refunded_amount = 0;
  std::optional<std::int64_t> refund_account_id;
  std::optional<Date> refund_date;
  std::optional<std::string> refund_method;
  std::optional<std::string> refund_reference;
  std::optional<std::int64_t> journal_entry_id;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
  bool is_write_off = false;
  std::vector<CustomerCreditLine> lines;
  double tax_amount = 0;
  std::optional<std::string> voided_at;
};

// What is left to use: never below 0.
double remaining_credit(const CustomerCredit& credit);

// The credit query, its columns in the order CustomerCredit declares them (read by position).
// Callers add WHERE and ORDER BY.
#define VQ_CUSTOMER_CREDIT_SELECT                                                              \
  "SELECT cc.id, cc.credit_number, cc.customer_id, " VQ_CUSTOMER_CREDIT_NAME(                  \
      "c") ", cc.credit_date, cc.amount, cc.applied_amount, cc.income_account_id, "             \
      "cc.location_id, cc.status, cc.notes, COALESCE(cc.refunded_amount, 0), "                  \
      "cc.refund_account_id, cc.refund_date, cc.refund_method, cc.refund_reference, "          \
      "cc.journal_entry_id, cc.created_at, cc.updated_at, cc.row_version, "                    \
      "COALESCE(cc.is_write_off, 0), COALESCE(cc.tax_amount, 0), cc.voided_at "                \
      "FROM customer_credits cc JOIN customers c ON c.id = cc.customer_id"
// The company name when not empty, else first and last name joined and trimmed.
#define VQ_CUSTOMER_CREDIT_NAME(c)                                                             \
  "CASE WHEN COALESCE(" c ".company_name, '') <> '' THEN " c ".company_name ELSE TRIM("        \
  "COALESCE(" c ".first_name, '') || ' ' || COALESCE(" c ".last_name, '')) END"

// In the order CustomerCreditLine declares them (read by position).
inline constexpr std::string_view kCustomerCreditLineColumns =
    "id, product_id, service_id, description, quantity, unit_price, income_account_id, class_id, "
    "location_id, tax_rate_id, restock, amount, tax_amount";

// One row of the credit query (map_row<CustomerCredit>); `lines` is left empty.
Result<CustomerCredit> map_customer_credit_row(const db::Statement& st);
// One row of kCustomerCreditLineColumns (map_row<CustomerCreditLine>).
Result<CustomerCreditLine> map_customer_credit_line_row(const db::Statement& st);

// A line's row: kCustomerCreditLineColumns, by position; restock is true for anything but 0.
VQ_RECORD(CustomerCreditLine, by_position,
          VQ_OUT(id), VQ_GROUP(IncomeLine), VQ_DEF(restock, false).nonzero(),
          VQ_OUT(amount), VQ_OUT(tax_amount));
// A credit's row: VQ_CUSTOMER_CREDIT_SELECT, by position; is_write_off is true only for 1.
VQ_RECORD(CustomerCredit, by_position,
          VQ_OUT(id), VQ_DEF(credit_number, empty), VQ_REQ(customer_id),
          VQ_OUT(customer_name), VQ_REQ(credit_date), VQ_REQ(amount), VQ_OUT(applied_amount),
          VQ_OPT(income_account_id), VQ_OPT(location_id), VQ_OUT(status), VQ_OPT(notes),
          VQ_OUT(refunded_amount), VQ_OUT(refund_account_id), VQ_OUT(refund_date),
          VQ_OUT(refund_method), VQ_OUT(refund_reference), VQ_OUT(journal_entry_id),
          VQ_OUT(created_at), VQ_OUT(updated_at), VQ_OUT(row_version),
          VQ_OUT(is_write_off).flag64(), VQ_DEF(lines, empty), VQ_OUT(tax_amount),
          VQ_OUT(voided_at));

// Paying a credit back to the customer.
struct CustomerCreditRefund {
  std::int64_t credit_id = 0;
  double amount = 0;
  Date refund_date;
  std::optional<std::int64_t> bank_account_id;
  std::optional<std::string> method;
  std::optional<std::string> reference;
};

// Writing off what is owed on an invoice; no amount means the whole balance due.
struct WriteOff {
  std::int64_t invoice_id = 0;
  Date write_off_date;
  std::optional<double> amount;
  std::optional<std::string> memo;
};

// One use of a credit (or write-off) on an invoice, as the invoice's credits list shows it.
struct InvoiceCreditApplication {
  std::int64_t credit_id = 0;
  std::string credit_number;
  double amount = 0;
  Date applied_date;
  bool is_write_off = false;
  std::optional<std::string> notes;
};

VQ_RECORD(CustomerCreditRefund, no_rows,
          VQ_REQ(credit_id), VQ_REQ(amount), VQ_REQ(refund_date), VQ_OPT(bank_account_id),
          VQ_OPT(method), VQ_OPT(reference));
VQ_RECORD(WriteOff, no_rows,
          VQ_REQ(invoice_id), VQ_REQ(write_off_date), VQ_OPT(amount), VQ_OPT(memo));
VQ_REPLY(InvoiceCreditApplication, no_rows,
         VQ_OUT(credit_id), VQ_OUT(credit_number), VQ_OUT(amount), VQ_OUT(applied_date),
         VQ_OUT(is_write_off), VQ_OUT(notes));

// A credit read as an argument: credit_number may be left out or blank (the books number it),
// customer_id, credit_date and amount are required; of a line quantity and unit_price.

}  // namespace velquorn::models
