#include "models/banking/bank_account.h"

#include <fmt/format.h>

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<BankAccount> map_bank_account_row(const db::Statement& st) {
  using namespace rows;
  BankAccount a;
  VQ_READ(a.id, int64(st, "id"));
  VQ_READ(a.name, text(st, "name"));
  VQ_READ(a.institution_name, opt_text(st, "institution_name"));
  std::string type;
  VQ_READ(type, text(st, "account_type"));
  a.account_type = parse_bank_account_type(type);
  VQ_READ(a.account_number_last4, opt_text(st, "account_number_last4"));
  VQ_READ(a.ledger_account_id, int64(st, "ledger_account_id"));
  VQ_READ(a.current_balance, read_bank_account_balance(st));
  VQ_READ(a.last_synced_at, opt_text(st, "last_synced_at"));
  VQ_READ(a.is_active, flag64_exact(st, "is_active"));
  VQ_READ(a.created_at, opt_text(st, "created_at"));
  VQ_READ(a.updated_at, opt_text(st, "updated_at"));
  VQ_READ(a.row_version, int64(st, "row_version"));
  VQ_READ(a.ledger_account_name, opt_text(st, "ledger_name"));
  VQ_READ(a.ledger_account_number, opt_text(st, "ledger_number"));
  return a;
}

void to_json(json& nlohmann_json_j, const BankAccount& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, institution_name, account_type, account_number_last4, ledger_account_id,
              current_balance, last_synced_at, is_active, created_at, updated_at, row_version,
              ledger_account_name, ledger_account_number)
}

Status read_input(const json& j, BankAccount& a) {
  auto read = FieldReader(j)
                  .optional("id", a.id)
                  .required("name", a.name)
                  .optional("institution_name", a.institution_name)
                  .optional("account_number_last4", a.account_number_last4)
                  .required("ledger_account_id", a.ledger_account_id)
                  .required("current_balance", a.current_balance)
                  .defaulted("is_active", a.is_active, true)
                  .status();
  if (!read) return read;
  // The stored column is read leniently, but the page must send one of the six words.
  const auto type = j.find("account_type");
  if (type == j.end() || type->is_null()) return input_error("missing field `account_type`");
  if (auto r = read_word_strict(*type, kBankAccountTypeWords, a.account_type); !r)
    return input_error(
        fmt::format("invalid value for field `account_type`: {}", r.error().message));
  return {};
}

VQ_JSON_FROM_INPUT(BankAccount)

}  // namespace velquorn::models
