/*
 * Defines the bank account record and reads its rows, with separate column readers for the type
 * and the balance.
 */
#include "models/banking/bank_account.h"

#include <fmt/format.h>

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(BankAccount)

Result<BankAccountType> read_bank_account_type_column(const db::Statement& st, const rows::Col& c) {
  auto stored = rows::text(st, c);
  if (!stored) return fail(std::move(stored.error()));
  return parse_bank_account_type(*stored);
}

Result<double> read_bank_account_balance_column(const db::Statement& st, const rows::Col& c) {
  // Any failed read of `c` falls through to the stored column, so the error returned is that of
  // `current_balance`.
  if (auto live = rows::amount(st, c)) return *live;
  return rows::amount(st, "current_balance");
}

Result<BankAccount> map_bank_account_row(const db::Statement& st) { return map_row<BankAccount>(st); }

}  // namespace velquorn::models
