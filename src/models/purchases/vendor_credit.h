#pragma once
// What a vendor owes the business back: a vendor credit (plain, or itemised with the goods sent
// back) or a prepayment, both rows of vendor_credits; and the prepayment as the page sends it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"

namespace velquorn::models {

struct VendorCreditLine {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> product_id;
  std::string description;
  double quantity = 0;
  double unit_cost = 0;
  std::optional<std::int64_t> account_id;
  double amount = 0;
};

struct VendorCredit {
  std::optional<std::int64_t> id;
  std::string credit_number;
  std::int64_t vendor_id = 0;
  std::optional<std::string> vendor_name;
  std::string credit_date;
  double amount = 0;
  double applied_amount = 0;
  std::optional<std::int64_t> expense_account_id;
  std::string status;
  std::optional<std::string> notes;
  double refunded_amount = 0;
  std::optional<std::int64_t> refund_account_id;
  std::optional<std::string> refund_date;
  std::optional<std::int64_t> journal_entry_id;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
  std::vector<VendorCreditLine> lines;
  bool is_prepayment = false;
  std::optional<std::int64_t> paid_from_bank_account_id;
  std::optional<std::string> payment_method;
  std::optional<std::string> reference_number;
  std::optional<std::string> voided_at;
};

struct VendorPrepayment {
  std::int64_t vendor_id = 0;
  std::string date;
  double amount = 0;
  std::int64_t bank_account_id = 0;
  std::optional<std::string> payment_method;
  std::optional<std::string> reference_number;
  std::optional<std::string> memo;
};

// The listing's columns, by position; callers add WHERE and ORDER BY.
inline constexpr const char* kVendorCreditSelect =
    "SELECT vc.id, vc.credit_number, vc.vendor_id, v.company_name, vc.credit_date, vc.amount, "
    "vc.applied_amount, vc.expense_account_id, vc.status, vc.notes, vc.journal_entry_id, "
    "vc.created_at, vc.updated_at, COALESCE(vc.refunded_amount, 0), vc.refund_account_id, "
    "vc.refund_date, COALESCE(vc.is_prepayment, 0), vc.paid_from_bank_account_id, "
    "vc.payment_method, vc.reference_number, vc.voided_at, vc.row_version "
    "FROM vendor_credits vc JOIN vendors v ON v.id = vc.vendor_id";
inline constexpr const char* kVendorCreditLineColumns =
    "id, product_id, description, quantity, unit_cost, account_id, amount";

Result<VendorCredit> map_vendor_credit_row(const db::Statement& st);
Result<VendorCreditLine> map_vendor_credit_line_row(const db::Statement& st);

void to_json(json& j, const VendorCreditLine& l);
void to_json(json& j, const VendorCredit& c);
void to_json(json& j, const VendorPrepayment& p);

// As an argument: vendor_id, credit_date and amount are required; credit_number may be left out
// or blank (the books number it); of a line description, quantity and unit_cost. The stored
// fields (status, applied and refunded amounts, prepayment columns) are ignored.
Status read_input(const json& j, VendorCreditLine& out);
Status read_input(const json& j, VendorCredit& out);
Status read_input(const json& j, VendorPrepayment& out);
void from_json(const json& j, VendorCreditLine& out);
void from_json(const json& j, VendorCredit& out);
void from_json(const json& j, VendorPrepayment& out);

}  // namespace velquorn::models
