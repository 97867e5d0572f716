#pragma once
// Entries written in a bank account's register (checks, withdrawals, deposits, transfers), as the
// page sends them and as they read back; one line of the register listing; and the requests of
// check voids and check printing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/banking/bank_categorize.h"

namespace velquorn::models {

struct BankRegisterEntry {
  std::int64_t bank_account_id = 0;
  std::string entry_type;  // "check", "withdrawal", "deposit", "transfer", "transfer_in"
  std::string date;        // "YYYY-MM-DD"
  double amount = 0;       // positive
  std::optional<std::int64_t> category_account_id;
  std::optional<std::int64_t> transfer_to_bank_account_id;
  std::optional<std::string> payee;
  std::optional<std::int64_t> vendor_id;
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> memo;
  std::optional<std::string> reference;  // the check number
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
  std::vector<CategorySplit> splits;
  std::optional<std::string> payee_address;
  bool to_print = false;
};
void to_json(json& j, const BankRegisterEntry& e);
// bank_account_id, entry_type, date and amount are required; splits default to none and
// to_print to false.
Status read_input(const json& j, BankRegisterEntry& out);
void from_json(const json& j, BankRegisterEntry& out);

struct RegisterEntryDetail {
  std::int64_t journal_entry_id = 0;
  BankRegisterEntry entry;
  std::optional<std::string> category_account_name;
  std::vector<std::optional<std::string>> split_account_names;
  std::optional<std::string> transfer_account_name;
  bool voided = false;
  bool reconciled = false;  // a line is cleared in a finalized reconciliation
  std::optional<std::string> printed_at;
};
void to_json(json& j, const RegisterEntryDetail& d);

struct RegisterLine {
  std::int64_t journal_entry_id = 0;
  std::string entry_number;
  std::string date;
  std::string description;
  std::optional<std::string> reference;
  double payment = 0;
  double deposit = 0;
  double balance = 0;
  std::string category;
  std::optional<std::string> source_type;
  std::optional<std::int64_t> vendor_id;
  std::optional<std::string> vendor_name;
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> customer_name;
  std::optional<std::int64_t> source_id;
  bool voided = false;
  std::optional<std::string> payee;
  std::optional<std::string> memo;
  std::optional<std::string> entry_type;
  bool to_print = false;
  bool cleared = false;
  std::string document_kind;
  std::int64_t document_id = 0;
};
void to_json(json& j, const RegisterLine& l);

// What a register screen asks for: which lines (filters and search), in which order, and the
// stretch of that order it shows. Sort words: "date", "num", "payee", "memo", "category",
// "payment", "deposit"; directions "asc" and "desc"; show words "all", "payments", "deposits",
// "checks", "uncleared", "to_print".
struct RegisterWindowRequest {
  std::int64_t offset = 0;
  std::int64_t limit = 100;
  std::string sort = "date";
  std::string direction = "desc";
  std::optional<std::string> search;
  std::optional<std::string> from;  // "YYYY-MM-DD", inclusive
  std::optional<std::string> to;
  std::string show = "all";
};
void to_json(json& j, const RegisterWindowRequest& r);
// Every key optional, defaults as above.
Status read_input(const json& j, RegisterWindowRequest& out);
void from_json(const json& j, RegisterWindowRequest& out);

// One stretch of a register in the asked order. Each line keeps the running balance it has in
// the whole register (oldest first, every line), whatever the order and filters.
struct RegisterWindow {
  std::int64_t total = 0;    // lines on the account
  std::int64_t matched = 0;  // lines that pass the filters and the search
  std::int64_t offset = 0;
  double payments = 0;  // sums over the matched lines that are not voided
  double deposits = 0;
  // The running balance just before the earliest (by date) line of the window; none when empty.
  std::optional<double> opening_balance;
  std::vector<RegisterLine> lines;
  // Register checks waiting to be printed, not voided, oldest first (filters do not apply).
  std::vector<RegisterLine> checks_to_print;
};
void to_json(json& j, const RegisterWindow& w);

struct VoidCheck {
  std::string kind;  // "register", "bill_payment", "vendor_payment"
  std::int64_t id = 0;
  std::string void_date;
  std::optional<std::string> memo;
};
void to_json(json& j, const VoidCheck& v);
Status read_input(const json& j, VoidCheck& out);
void from_json(const json& j, VoidCheck& out);

struct PrintRegisterChecks {
  std::int64_t bank_account_id = 0;
  std::vector<std::int64_t> journal_entry_ids;
  std::optional<std::string> first_number;
};
void to_json(json& j, const PrintRegisterChecks& r);
Status read_input(const json& j, PrintRegisterChecks& out);
void from_json(const json& j, PrintRegisterChecks& out);

struct PrintedCheck {
  std::int64_t journal_entry_id = 0;
  std::string check_number;
};
void to_json(json& j, const PrintedCheck& p);

}  // namespace velquorn::models
