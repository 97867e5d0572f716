#pragma once
// A service item: one row of `services`, the named, priced piece of work that sales document
// lines can carry.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"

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

// name is required; default_price defaults to 0 and both flags to true; the rest may be left out.
// Unknown keys are ignored.
VQ_RECORD(Service, table("services"),
          VQ_OPT(id), VQ_OPT(code), VQ_REQ(name), VQ_OPT(description), VQ_DEF(default_price, 0.0),
          VQ_OPT(income_account_id), VQ_OPT(tax_rate_id), VQ_DEF(is_taxable, true).nonzero(),
          VQ_DEF(is_active, true).nonzero(), VQ_OPT(created_at), VQ_OPT(updated_at),
          VQ_OUT(row_version), skip_column("created_by"), skip_column("updated_by"));

// The service list's filter; every field may be left out. Its keys are all written: a filter is
// a record, and null in its place is refused.
struct ServiceFilter {
  std::optional<std::string> search{};  // matched against name, code and description
  std::optional<bool> is_active{};
  std::optional<std::int32_t> page{};
  std::optional<std::int32_t> per_page{};
};
VQ_RECORD(ServiceFilter, no_rows, VQ_OPT(search), VQ_OPT(is_active), VQ_OPT(page), VQ_OPT(per_page));

// One row of the service list, its columns read by position.
struct ServiceListRow {
  std::int64_t id = 0;
  std::optional<std::string> code;
  std::string name;
  std::optional<std::string> description;
  double default_price = 0;
  bool is_active = true;
  bool is_taxable = true;  // a document line picking the service starts on "No tax" when false
};
VQ_REPLY(ServiceListRow, by_position,
         VQ_OUT(id), VQ_OUT(code), VQ_OUT(name), VQ_OUT(description), VQ_OUT(default_price),
         VQ_OUT(is_active).nonzero(), VQ_OUT(is_taxable).nonzero());

}  // namespace velquorn::models
