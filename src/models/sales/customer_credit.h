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

namespace velquorn::models {

struct CustomerCreditLine {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> product_id;
  std::optional<std::int64_t> service_id;
  std::string description;
  double quantity = 0;
  double unit_price = 0;
  std::optional<std::int64_t> income_account_id;
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
  std::optional<std::int64_t> tax_rate_id;
  bool restock = false;
  double amount = 0;
  double tax_amount = 0;
};

struct CustomerCredit {
  std::optional<std::int64_t> id;
  std::string credit_number;
  std::int64_t customer_id = 0;
  std::optional<std::string> customer_name;
  std::string credit_date;
  double amount = 0;
  double applied_amount = 0;
  std::optional<std::int64_t> income_account_id;
  std::optional<std::int64_t> location_id;
  std::string status;
  std::optional<std::string> notes;
  double refunded_amount = 0;
  std::optional<std::int64_t> refund_account_id;
  std::optional<std::string> refund_date;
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

// The credit query; the readers take its columns by position. Callers add WHERE and ORDER BY.
#define VQ_CUSTOMER_CREDIT_SELECT                                                              \
  "SELECT cc.id, cc.credit_number, cc.customer_id, " VQ_CUSTOMER_CREDIT_NAME(                  \
      "c") ", cc.credit_date, cc.amount, cc.applied_amount, cc.income_account_id, cc.status, "  \
      "cc.notes, cc.journal_entry_id, cc.created_at, cc.updated_at, "                          \
      "COALESCE(cc.refunded_amount, 0), cc.refund_account_id, cc.refund_date, "                \
      "cc.refund_method, cc.refund_reference, COALESCE(cc.is_write_off, 0), "                  \
      "COALESCE(cc.tax_amount, 0), cc.voided_at, cc.location_id, cc.row_version "               \
      "FROM customer_credits cc JOIN customers c ON c.id = cc.customer_id"
// The company name when not empty, else first and last name joined and trimmed.
#define VQ_CUSTOMER_CREDIT_NAME(c)                                                             \
  "CASE WHEN COALESCE(" c ".company_name, '') <> '' THEN " c ".company_name ELSE TRIM("        \
  "COALESCE(" c ".first_name, '') || ' ' || COALESCE(" c ".last_name, '')) END"

inline constexpr std::string_view kCustomerCreditLineColumns =
    "id, product_id, service_id, description, quantity, unit_price, income_account_id, class_id, "
    "tax_rate_id, restock, amount, tax_amount, location_id";

// One row of the credit query, by position; `lines` is left empty.
Result<CustomerCredit> map_customer_credit_row(const db::Statement& st);
// One row of kCustomerCreditLineColumns, by position.
Result<CustomerCreditLine> map_customer_credit_line_row(const db::Statement& st);

void to_json(json& j, const CustomerCreditLine& l);
void to_json(json& j, const CustomerCredit& c);

// Paying a credit back to the customer.
struct CustomerCreditRefund {
  std::int64_t credit_id = 0;
  double amount = 0;
  std::string refund_date;
  std::optional<std::int64_t> bank_account_id;
  std::optional<std::string> method;
  std::optional<std::string> reference;
};

// Writing off what is owed on an invoice; no amount means the whole balance due.
struct WriteOff {
  std::int64_t invoice_id = 0;
  std::string write_off_date;
  std::optional<double> amount;
  std::optional<std::string> memo;
};

// One use of a credit (or write-off) on an invoice, as the invoice's credits list shows it.
struct InvoiceCreditApplication {
  std::int64_t credit_id = 0;
  std::string credit_number;
  double amount = 0;
  std::string applied_date;
  bool is_write_off = false;
  std::optional<std::string> notes;
};

void to_json(json& j, const CustomerCreditRefund& r);
void to_json(json& j, const WriteOff& w);
void to_json(json& j, const InvoiceCreditApplication& a);

// A credit read as an argument: credit_number may be left out or blank (the books number it),
// customer_id, credit_date and amount are required; of a line quantity and unit_price.
Status read_input(const json& j, CustomerCreditLine& out);
Status read_input(const json& j, CustomerCredit& out);
Status read_input(const json& j, CustomerCreditRefund& out);
Status read_input(const json& j, WriteOff& out);
void from_json(const json& j, CustomerCreditLine& out);
void from_json(const json& j, CustomerCredit& out);
void from_json(const json& j, CustomerCreditRefund& out);
void from_json(const json& j, WriteOff& out);

}  // namespace velquorn::models
