#include "models/banking/bank_account.h"

#include <fmt/format.h>

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE_OWN_READER(BankAccount);

Status read_input(const json& j, BankAccount& a) {
  if (auto read = record::read(j, a); !read) return read;
  // The stored column is read leniently, but the page must send one of the six words.
  if (auto r = read_word_strict(j.at("account_type"), kBankAccountTypeWords, a.account_type); !r)
    return input_error(
        fmt::format("invalid value for field `account_type`: {}", r.error().message));
  return {};
}

Result<BankAccountType> read_bank_account_type_column(const db::Statement& st, const rows::Col& c) {
  auto stored = rows::text(st, c);
  if (!stored) return fail(std::move(stored.error()));
  return parse_bank_account_type(*stored);
}

Result<double> read_bank_account_balance_column(const db::Statement& st, const rows::Col& c) {
  if (auto live = rows::amount(st, c)) return *live;
  return rows::amount(st, "current_balance");
}

Result<BankAccount> map_bank_account_row(const db::Statement& st) { return map_row<BankAccount>(st); }

}  // namespace velquorn::models
