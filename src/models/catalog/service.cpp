#include "models/catalog/service.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<Service> map_service_row(const db::Statement& st) {
  using namespace rows;
  Service s;
  VQ_READ(s.id, int64(st, "id"));
  VQ_READ(s.code, opt_text(st, "code"));
  VQ_READ(s.name, text(st, "name"));
  VQ_READ(s.description, opt_text(st, "description"));
  VQ_READ(s.default_price, amount(st, "default_price"));
  VQ_READ(s.income_account_id, opt_int64(st, "income_account_id"));
  VQ_READ(s.tax_rate_id, opt_int64(st, "tax_rate_id"));
  VQ_READ(s.is_taxable, flag_nonzero(st, "is_taxable"));
  VQ_READ(s.is_active, flag_nonzero(st, "is_active"));
  VQ_READ(s.created_at, opt_text(st, "created_at"));
  VQ_READ(s.updated_at, opt_text(st, "updated_at"));
  VQ_READ(s.row_version, int64(st, "row_version"));
  return s;
}

void to_json(json& nlohmann_json_j, const Service& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, code, name, description, default_price, income_account_id, tax_rate_id,
              is_taxable, is_active, created_at, updated_at, row_version)
}

Status read_input(const json& j, Service& s) {
  return FieldReader(j)
      .optional("id", s.id)
      .optional("code", s.code)
      .required("name", s.name)
      .optional("description", s.description)
      .defaulted("default_price", s.default_price, 0.0)
      .optional("income_account_id", s.income_account_id)
      .optional("tax_rate_id", s.tax_rate_id)
      .defaulted("is_taxable", s.is_taxable, true)
      .defaulted("is_active", s.is_active, true)
      .optional("created_at", s.created_at)
      .optional("updated_at", s.updated_at)
      .status();
}

VQ_JSON_FROM_INPUT(Service)

}  // namespace velquorn::models
