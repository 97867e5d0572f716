#pragma once
// Opening balances: what the business had and owed at the end of the day before it started
// keeping its books here, entered account by account against Opening Balance Equity (3900), and
// the move that empties 3900 into an equity account.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"

namespace velquorn::opening_balance_service {

struct OpeningAccountBalance {
  std::int64_t account_id = 0;
  std::string account_number;
  std::string name;
  std::string category;
  double amount = 0;  // signed from the account's own side: positive increases it
  std::string date;
  std::int64_t journal_entry_id = 0;
};

struct OpeningDocument {
  std::int64_t id = 0;
  std::string number;
  std::string party;
  std::string date;
  std::string due_date;
  double amount = 0;
  double balance_due = 0;
};

struct OpeningBalances {
  std::optional<std::string> as_of;
  std::vector<OpeningAccountBalance> accounts;
  std::vector<OpeningDocument> invoices;
  std::vector<OpeningDocument> bills;
  double equity_balance = 0;  // positive while 3900 holds a credit balance
  std::int64_t equity_account_id = 0;
};

// What a customer still owed on one invoice, or the company on one bill, at the start date: the
// requests of sales' opening_invoice_service and purchases' opening_bill_service.
struct OpeningInvoice {
  std::int64_t customer_id = 0;
  std::optional<std::string> number;
  std::string date;
  std::optional<std::string> due_date;
  double amount = 0;
  std::optional<std::string> memo;
};
struct OpeningBill {
  std::int64_t vendor_id = 0;
  std::optional<std::string> number;
  std::string date;
  std::optional<std::string> due_date;
  double amount = 0;
  std::optional<std::string> memo;
};

void to_json(json& j, const OpeningInvoice& r);
void to_json(json& j, const OpeningBill& r);
Status read_input(const json& j, OpeningInvoice& out);
Status read_input(const json& j, OpeningBill& out);
void from_json(const json& j, OpeningInvoice& out);
void from_json(const json& j, OpeningBill& out);

void to_json(json& j, const OpeningAccountBalance& b);
void to_json(json& j, const OpeningDocument& d);
void to_json(json& j, const OpeningBalances& b);

// Sets (replaces) or, with an amount under half a cent, clears the account's opening balance.
Status post_opening_balance(db::Database& db, std::int64_t account_id, std::string_view date,
                            double amount);
// Everything entered so far, read under one hold of the lock.
Result<OpeningBalances> list_opening_balances(db::Database& db);
// Empties 3900 into the receiving equity account with one entry dated `date`.
Status move_opening_balance_equity(db::Database& db, std::int64_t to_account_id, std::string_view date);

// The pieces opening invoices (sales) and opening bills (purchases) share: the note they carry,
// a text given only when not blank, and what was still owed, to the cent and more than nothing
// ("Enter what was still owed on the {what}").
inline constexpr std::string_view kOwedNote = "Owed when the books started here";
inline constexpr std::string_view kEquityNumber = "3900";  // Opening Balance Equity
std::optional<std::string> non_blank(const std::optional<std::string>& v);
Result<double> owed_amount(double amount, std::string_view what);

}  // namespace velquorn::opening_balance_service
