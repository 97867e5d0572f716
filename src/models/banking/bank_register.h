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
#include "models/record_fields.h"

namespace velquorn::models {

struct BankRegisterEntry {
  std::int64_t bank_account_id = 0;
  std::string entry_type;  // "check", "withdrawal", "deposit", "transfer", "transfer_in"
  Date date;        // "YYYY-MM-DD"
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
// bank_account_id, entry_type, date and amount are required; splits default to none and
// to_print to false.
VQ_RECORD(BankRegisterEntry, no_rows,
          VQ_REQ(bank_account_id), VQ_REQ(entry_type), VQ_REQ(date), VQ_REQ(amount),
          VQ_OPT(category_account_id), VQ_OPT(transfer_to_bank_account_id), VQ_OPT(payee),
          VQ_OPT(vendor_id), VQ_OPT(customer_id), VQ_OPT(memo), VQ_OPT(reference), VQ_OPT(class_id),
          VQ_OPT(location_id), VQ_DEF(splits, empty), VQ_OPT(payee_address),
          VQ_DEF(to_print, false));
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
VQ_REPLY(RegisterEntryDetail, no_rows,
         VQ_OUT(journal_entry_id), VQ_OUT(entry), VQ_OUT(category_account_name),
         VQ_OUT(split_account_names), VQ_OUT(transfer_account_name), VQ_OUT(voided),
         VQ_OUT(reconciled), VQ_OUT(printed_at));
struct RegisterLine {
  std::int64_t journal_entry_id = 0;
  std::string entry_number;
  Date date;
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
VQ_REPLY(RegisterLine, no_rows,
         VQ_OUT(journal_entry_id), VQ_OUT(entry_number), VQ_OUT(date), VQ_OUT(description),
         VQ_OUT(reference), VQ_OUT(payment), VQ_OUT(deposit), VQ_OUT(balance), VQ_OUT(category),
         VQ_OUT(source_type), VQ_OUT(vendor_id), VQ_OUT(vendor_name), VQ_OUT(customer_id),
         VQ_OUT(customer_name), VQ_OUT(source_id), VQ_OUT(voided), VQ_OUT(payee), VQ_OUT(memo),
         VQ_OUT(entry_type), VQ_OUT(to_print), VQ_OUT(cleared), VQ_OUT(document_kind),
         VQ_OUT(document_id));
// What a register screen asks for: which lines (filters and search), in which order, and the
// stretch of that order it shows. Sort words: "date", "num", "payee", "memo", "category",
// "payment", "deposit"; directions "asc" and "desc"; show words "all", "payments", "deposits",
// "checks", "uncleared", "to_print", "written" (the checks and withdrawals written in the register).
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
// Every key optional, defaults as above.
VQ_RECORD(RegisterWindowRequest, no_rows,
          VQ_DEF(offset, std::int64_t{0}), VQ_DEF(limit, std::int64_t{100}), VQ_DEF(sort, "date"),
          VQ_DEF(direction, "desc"), VQ_OPT(search), VQ_OPT(from), VQ_OPT(to),
          VQ_DEF(show, "all"));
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
VQ_REPLY(RegisterWindow, no_rows,
         VQ_OUT(total), VQ_OUT(matched), VQ_OUT(offset), VQ_OUT(payments), VQ_OUT(deposits),
         VQ_OUT(opening_balance), VQ_OUT(lines), VQ_OUT(checks_to_print));
struct VoidCheck {
  std::string kind;  // "register", "bill_payment", "vendor_payment"
  std::int64_t id = 0;
  Date void_date;
  std::optional<std::string> memo;
};
VQ_RECORD(VoidCheck, no_rows, VQ_REQ(kind), VQ_REQ(id), VQ_REQ(void_date), VQ_OPT(memo));
struct PrintRegisterChecks {
  std::int64_t bank_account_id = 0;
  std::vector<std::int64_t> journal_entry_ids;
  std::optional<std::string> first_number;
};
VQ_RECORD(PrintRegisterChecks, no_rows,
          VQ_REQ(bank_account_id), VQ_REQ(journal_entry_ids), VQ_OPT(first_number));
struct PrintedCheck {
  std::int64_t journal_entry_id = 0;
  std::string check_number;
};
VQ_REPLY(PrintedCheck, no_rows, VQ_OUT(journal_entry_id), VQ_OUT(check_number));
}  // namespace velquorn::models
