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

Result<BankAccount> map_bank_account_row(const db::Statement& st) {
  auto a = map_row<BankAccount>(st);
  if (!a) return a;
  std::string type;
  VQ_READ(type, rows::text(st, "account_type"));
  a->account_type = parse_bank_account_type(type);
  VQ_READ(a->current_balance, read_bank_account_balance(st));
  return a;
}

}  // namespace velquorn::models
