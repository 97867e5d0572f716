#pragma once
// A sales tax rate: one row of `tax_rates`, a named percentage, optionally a default, optionally
// reported for a tax jurisdiction.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct TaxRate {
  std::optional<std::int64_t> id;
  std::string name;
  double rate = 0;  // a percentage: 7.25 is 7.25 per cent
  std::optional<std::string> description;
  bool is_default = false;  // any number of rates may be defaults
  bool is_active = true;
  std::optional<std::int64_t> jurisdiction_id;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};
// `name` and `rate` are required; the flags default to not-default and active; the rest to null.
// Rows by column name; the flags are true only for the stored value 1 (NULL is false).
VQ_RECORD(TaxRate, table("tax_rates"),
          VQ_OPT(id), VQ_REQ(name), VQ_REQ(rate), VQ_OPT(description),
          VQ_DEF(is_default, false).flag64().row_or(false),
          VQ_DEF(is_active, true).flag64().row_or(false), VQ_OPT(jurisdiction_id),
          VQ_OPT(created_at), VQ_OPT(updated_at),
          skip_column("row_version"), skip_column("created_by"), skip_column("updated_by"));

}  // namespace velquorn::models
