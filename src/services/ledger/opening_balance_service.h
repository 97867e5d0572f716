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
#include "models/ledger/opening_balances.h"

namespace velquorn::opening_balance_service {

using models::OpeningAccountBalance;
using models::OpeningDocument;
using models::OpeningBalances;
using models::OpeningInvoice;
using models::OpeningBill;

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
