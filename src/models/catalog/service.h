#pragma once
// A service item: one row of `services`, the named, priced piece of work that sales document
// lines can carry.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"

namespace velquorn::models {

struct Service {
  std::optional<std::int64_t> id;
  std::optional<std::string> code;  // short code for quick entry; unique when present
  std::string name;
  std::optional<std::string> description;
  double default_price = 0;
  std::optional<std::int64_t> income_account_id;
  std::optional<std::int64_t> tax_rate_id;
  bool is_taxable = true;
  bool is_active = true;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
};

// Reads the columns by name (from "SELECT * FROM services ..."); a stored flag is true when it is
// not 0. A NULL in a required column, a missing column or a mistyped value fails the row.
Result<Service> map_service_row(const db::Statement& st);

void to_json(json& j, const Service& s);
// name is required; default_price defaults to 0 and both flags to true; the rest may be left out.
// Unknown keys are ignored.
Status read_input(const json& j, Service& out);
void from_json(const json& j, Service& out);

}  // namespace velquorn::models
