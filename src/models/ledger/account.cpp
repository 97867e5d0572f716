#include "models/ledger/account.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<Account> map_account_row(const db::Statement& st) {
  using namespace rows;
  Account a;
  VQ_READ(a.id, int64(st, "id"));
  VQ_READ(a.account_number, text(st, "account_number"));
  VQ_READ(a.name, text(st, "name"));
  VQ_READ(a.account_type_id, int64(st, "account_type_id"));
  VQ_READ(a.parent_account_id, opt_int64(st, "parent_account_id"));
  VQ_READ(a.description, opt_text(st, "description"));
  VQ_READ(a.is_system_account, flag_nonzero(st, "is_system_account"));
  a.system_role = lenient(opt_text(st, "system_role"), std::nullopt);
  VQ_READ(a.is_active, flag_nonzero(st, "is_active"));
  VQ_READ(a.current_balance, amount(st, "current_balance"));
  VQ_READ(a.created_at, opt_text(st, "created_at"));
  VQ_READ(a.updated_at, opt_text(st, "updated_at"));
  VQ_READ(a.row_version, int64(st, "row_version"));
  VQ_READ(a.account_type_name, opt_text(st, "type_name"));
  VQ_READ(a.category, opt_text(st, "category"));
  VQ_READ(a.normal_balance, opt_text(st, "normal_balance"));
  return a;
}

void to_json(json& nlohmann_json_j, const Account& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, account_number, name, account_type_id, parent_account_id, description,
              is_system_account, system_role, is_active, current_balance, account_type_name,
              category, normal_balance, created_at, updated_at, row_version)
}

Status read_input(const json& j, Account& a) {
  return FieldReader(j)
      .optional("id", a.id)
      .required("account_number", a.account_number)
      .required("name", a.name)
      .required("account_type_id", a.account_type_id)
      .optional("parent_account_id", a.parent_account_id)
      .optional("description", a.description)
      .defaulted("is_system_account", a.is_system_account, false)
      .optional("system_role", a.system_role)
      .defaulted("is_active", a.is_active, true)
      .defaulted("current_balance", a.current_balance, 0.0)
      .optional("account_type_name", a.account_type_name)
      .optional("category", a.category)
      .optional("normal_balance", a.normal_balance)
      .optional("created_at", a.created_at)
      .optional("updated_at", a.updated_at)
      .status();
}

VQ_JSON_FROM_INPUT(Account)

Result<AccountType> map_account_type_row(const db::Statement& st) {
  using namespace rows;
  AccountType t;
  VQ_READ(t.id, int64(st, "id"));
  VQ_READ(t.name, text(st, "name"));
  VQ_READ(t.category, text(st, "category"));
  VQ_READ(t.normal_balance, text(st, "normal_balance"));
  return t;
}

void to_json(json& nlohmann_json_j, const AccountType& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, category, normal_balance)
}

}  // namespace velquorn::models
