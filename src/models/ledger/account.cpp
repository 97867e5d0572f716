/*
 * Reads a row of accounts or account types into its record through the field list declared in the
 * header.
 */
#include "models/ledger/account.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(Account)
VQ_REPLY_DEFINE(AccountType);

Result<Account> map_account_row(const db::Statement& st) { return map_row<Account>(st); }

Result<AccountType> map_account_type_row(const db::Statement& st) {
  return map_row<AccountType>(st);
}

}  // namespace velquorn::models
