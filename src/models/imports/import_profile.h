#pragma once
// A saved import profile: how a file's columns feed the grouped document import, kept under a
// name so the next file of the same shape needs no work. The grouping is also the argument of the
// grouped import's commands.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

// One field of a document filled from one or more of the file's columns, joined by `separator`
// (or kept apart as the line's attributes).
struct FieldMapping {
  std::string field;
  std::vector<std::string> columns;
  std::string separator = " ";
  bool as_attributes = false;
};
VQ_RECORD(FieldMapping, no_rows,
          VQ_REQ(field), VQ_REQ(columns), VQ_DEF(separator, " "), VQ_DEF(as_attributes, false));

enum class GroupedKind { Invoice, SalesOrder, PurchaseOrder };
inline constexpr std::array<std::string_view, 3> kGroupedKindWords{"invoice", "sales_order",
                                                                   "purchase_order"};
VQ_ENUM(GroupedKind, kGroupedKindWords, GroupedKind::SalesOrder);

// The file's rows grouped into documents by one column; `kind_column` and `kind_values` pick the
// rows of the kind. A null `kind` is refused as missing, like an absent one.
struct GroupedImportMapping {
  std::string group_by;
  GroupedKind kind = GroupedKind::SalesOrder;
  std::optional<std::string> kind_column;
  std::vector<std::string> kind_values;
  std::vector<FieldMapping> header_fields;
  std::vector<FieldMapping> line_fields;
  bool create_missing_customers = false;
  bool create_missing_products = false;
};
VQ_RECORD(GroupedImportMapping, no_rows,
          VQ_REQ(group_by), VQ_REQ(kind), VQ_OPT(kind_column), VQ_DEF(kind_values, empty),
          VQ_DEF(header_fields, empty), VQ_DEF(line_fields, empty),
          VQ_DEF(create_missing_customers, false), VQ_DEF(create_missing_products, false));

// The id and the time stamps are the table's: read when sent, never trusted. The row keeps the
// grouping as its JSON text (`stored_mapping`), read into `mapping` by the profile's reader.
struct ImportProfile {
  std::optional<std::int64_t> id;
  std::string name;
  GroupedImportMapping mapping;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::optional<std::string> last_used_at;
  std::string stored_mapping;
};
VQ_RECORD(ImportProfile, table("import_profiles"),
          VQ_OPT(id), VQ_REQ(name), VQ_REQ(mapping).no_row(), VQ_OPT(created_at),
          VQ_OPT(updated_at), VQ_OPT(last_used_at), VQ_OUT(stored_mapping).col("mapping").row_only());

}  // namespace velquorn::models
