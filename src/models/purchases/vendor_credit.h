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
#include "models/record_fields.h"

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
  Date credit_date;
  double amount = 0;
  double applied_amount = 0;
  std::optional<std::int64_t> expense_account_id;
  std::string status;
  std::optional<std::string> notes;
  double refunded_amount = 0;
  std::optional<std::int64_t> refund_account_id;
  std::optional<Date> refund_date;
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
  Date date;
  double amount = 0;
  std::int64_t bank_account_id = 0;
  std::optional<std::string> payment_method;
  std::optional<std::string> reference_number;
  std::optional<std::string> memo;
};

// As an argument: vendor_id, credit_date and amount are required; credit_number may be left out
// or blank (the books number it); of a line description, quantity and unit_cost. The stored
// fields (status, applied and refunded amounts, prepayment columns) are ignored.
// A line's row: kVendorCreditLineColumns in the order of the record.
VQ_RECORD(VendorCreditLine, by_position,
          VQ_OUT(id), VQ_OPT(product_id), VQ_REQ(description), VQ_REQ(quantity),
          VQ_REQ(unit_cost), VQ_OPT(account_id), VQ_OUT(amount));

// The listing's columns, by name; callers add WHERE and ORDER BY.
inline constexpr const char* kVendorCreditSelect =
    "SELECT vc.id, vc.credit_number, vc.vendor_id, v.company_name AS vendor_name, vc.credit_date, "
    "vc.amount, vc.applied_amount, vc.expense_account_id, vc.status, vc.notes, "
    "vc.journal_entry_id, vc.created_at, vc.updated_at, "
    "COALESCE(vc.refunded_amount, 0) AS refunded_amount, vc.refund_account_id, vc.refund_date, "
    "COALESCE(vc.is_prepayment, 0) AS is_prepayment, vc.paid_from_bank_account_id, "
    "vc.payment_method, vc.reference_number, vc.voided_at, vc.row_version "
    "FROM vendor_credits vc JOIN vendors v ON v.id = vc.vendor_id";
inline constexpr const char* kVendorCreditLineColumns =
    "id, product_id, description, quantity, unit_cost, account_id, amount";

VQ_RECORD(VendorCredit, query_rows,
          VQ_OUT(id), VQ_DEF(credit_number, empty), VQ_REQ(vendor_id), VQ_OUT(vendor_name),
          VQ_REQ(credit_date), VQ_REQ(amount), VQ_OUT(applied_amount), VQ_OPT(expense_account_id),
          VQ_OUT(status), VQ_OPT(notes), VQ_OUT(refunded_amount), VQ_OUT(refund_account_id),
          VQ_OUT(refund_date), VQ_OUT(journal_entry_id), VQ_OUT(created_at), VQ_OUT(updated_at),
          VQ_OUT(row_version), VQ_DEF(lines, empty).no_row(), VQ_OUT(is_prepayment).nonzero(),
          VQ_OUT(paid_from_bank_account_id), VQ_OUT(payment_method), VQ_OUT(reference_number),
          VQ_OUT(voided_at));

VQ_RECORD(VendorPrepayment, no_rows,
          VQ_REQ(vendor_id), VQ_REQ(date), VQ_REQ(amount), VQ_REQ(bank_account_id),
          VQ_OPT(payment_method), VQ_OPT(reference_number), VQ_OPT(memo));

}  // namespace velquorn::models
