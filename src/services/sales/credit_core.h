#pragma once
// What customer credit memos and vendor credits do alike: the figures a credit keeps (amount,
// applied, refunded) and the rules on them, its number, its entry's lines, paying part of it back,
// voiding one that nothing has used, and the goods it moves. Each book keeps its own wording and
// the side of the books it stands on; those differences are the options below.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/ledger/journal_entry.h"
#include "services/sales/credit_service.h"

namespace velquorn::db {
class Connection;
class Database;
}

namespace velquorn::credit_service::core {

// A figure for a message: to the cent, and never "-0.00" for what rounds to nothing.
double shown(double amount);

// An amount the books take, rounded once to cents, and above zero: "Credit amount must be
// positive" otherwise.
Result<double> positive_credit_amount(double amount);
// The total of an itemised credit from its lines' cents, held to the same rules.
Result<double> credit_total(std::int64_t cents);

// A credit left without a number takes the next of `prefix` (inside the writing transaction).
Status number_if_blank(db::Connection& c, CreditBook book, std::string_view prefix, std::string& number);

// The account the credit names, else the built-in account that holds `default_role`.
Result<std::int64_t> named_or_system_account(db::Database& db, std::optional<std::int64_t> named,
                                             std::string_view default_role);

// A credit as stored, read inside the caller's transaction.
struct StoredCredit {
  double amount = 0, applied = 0, refunded = 0;
  std::string number, status;
  std::int64_t party_id = 0;  // the customer's or the vendor's
  bool prepayment = false, voided = false;
  std::optional<std::int64_t> entry_id;
  double remaining() const { return amount - applied - refunded; }
};
// NotFound `missing` when there is no such credit in the book.
Result<StoredCredit> read_credit(db::Connection& c, CreditBook book, std::int64_t id, AppError missing);

// One account's share of an itemised credit, in cents, with the line's class and location.
struct EntryShare {
  std::int64_t account_id = 0;
  std::optional<std::int64_t> class_id, location_id;
  std::int64_t cents = 0;
};
// In which order the summed shares come out.
enum class ShareOrder { FirstMet, ByAccount };
// The shares summed per account, class and location, as entry lines on one side (debits when
// `debit`), numbered from `first_order`.
std::vector<models::JournalEntryLine> summed_lines(const std::vector<EntryShare>& shares, ShareOrder order,
                                                   bool debit, std::int32_t first_order,
                                                   const std::string& description);

// Goods a credit moves in or out of stock: a product and its signed quantity.
struct StockMove {
  std::int64_t product_id = 0;
  double quantity = 0;
};
Status move_stock(db::Database& db, const std::vector<StockMove>& moves, std::string_view kind,
                  std::string_view source, std::int64_t credit_id, std::optional<std::string> notes);

// How each book pays back what is left on a credit: money back to a customer, or a vendor's money
// coming in.
struct RefundRules {
  CreditBook book;
  // The account the credit stands in, by its system role: receivable or payable.
  std::string_view counter_account;
  // The customer's money goes out of the bank; a vendor's comes in.
  bool money_out;
  std::string_view missing_noun;
  std::string_view left_word;
  std::string_view applied_to;
  std::string_view source_type;
  // The customer's entry names the customer; its credit keeps how the refund was paid.
  bool customer_kept;
};
inline constexpr RefundRules kCustomerRefund{CreditBook::Customer, "accounts_receivable", true, "Customer credit", "available",
                                             "invoices", "customer_credit_refund", true};
inline constexpr RefundRules kVendorRefund{CreditBook::Vendor, "accounts_payable", false, "Vendor credit", "outstanding",
                                           "bills", "vendor_credit_refund", false};

struct Refund {
  const RefundRules& rules;
  std::int64_t credit_id = 0;
  double amount = 0;
  std::string date;
  std::optional<std::int64_t> bank_account_id;  // the checking account without one
  // The entry's description, from the credit's number.
  std::function<std::string(const std::string& number)> describe;
  std::optional<std::string> method, reference;
};
Status refund_credit(db::Database& db, const Refund& refund);

// The first step of voiding a credit: refused once any of it is applied or refunded (`used_text`
// with its number, applied and refunded figures), else its entry reversed as `reversal`.
Status reverse_unused(db::Database& db, const StoredCredit& credit, std::string_view used_text,
                      const std::string& reversal);
// The last step: the credit marked void now.
Status mark_void(db::Connection& c, CreditBook book, std::int64_t credit_id);

}  // namespace velquorn::credit_service::core
