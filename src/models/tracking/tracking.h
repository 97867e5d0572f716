#pragma once
// Classes and locations, the two tags with which a company sorts its amounts: one class or
// location as stored, the lists' rows and their filters. Classes form a tree through
// `parent_id`; locations are flat.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

// One class as stored.
struct Class {
  std::optional<std::int64_t> id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::int64_t> parent_id;  // none: a top-level class
  bool is_active = true;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};
// name and is_active required; every other field may be absent or null; other keys ignored.
// Rows by position, in declaration order; is_active is true only for the stored 1.
VQ_RECORD(Class, by_position,
          VQ_OPT(id), VQ_REQ(name), VQ_OPT(description), VQ_OPT(parent_id),
          VQ_REQ(is_active).flag64().row_or(false), VQ_OPT(created_at), VQ_OPT(updated_at));

// Every field optional; `search` is matched against name and description (LIKE: ASCII case
// ignored, its own % and _ act as wildcards); `parent_id` keeps that class's direct children.
struct ClassFilter {
  std::optional<std::string> search;
  std::optional<bool> is_active;
  std::optional<std::int64_t> parent_id;
};
VQ_RECORD(ClassFilter, no_rows, VQ_OPT(search), VQ_OPT(is_active), VQ_OPT(parent_id));

struct ClassListRow {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::int64_t> parent_id;
  std::optional<std::string> parent_name;  // none at the top, or for a parent that is gone
  bool is_active = true;
  std::int32_t depth = 0;  // the number of ancestors; a missing parent counts as one
  std::string full_name;   // the names from the top down, joined by " > "
};
// Rows by position: id, name, description, parent_id, is_active; the walk up the tree fills the
// parent's name, the depth and the full name.
VQ_REPLY(ClassListRow, by_position,
         VQ_OUT(id), VQ_OUT(name), VQ_OUT(description), VQ_OUT(parent_id),
         VQ_OUT(parent_name).no_row(), VQ_OUT(is_active).flag64().row_or(false),
         VQ_OUT(depth).no_row(), VQ_OUT(full_name).no_row());

// `search` is matched against name, description and address, as for classes.
struct LocationFilter {
  std::optional<std::string> search;
  std::optional<bool> is_active;
};
VQ_RECORD(LocationFilter, no_rows, VQ_OPT(search), VQ_OPT(is_active));

struct LocationListRow {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> address;
  bool is_active = true;
};
// Rows by position, in declaration order.
VQ_REPLY(LocationListRow, by_position,
         VQ_OUT(id), VQ_OUT(name), VQ_OUT(description), VQ_OUT(address),
         VQ_OUT(is_active).flag64().row_or(false));

// One location as stored.
struct Location {
  std::optional<std::int64_t> id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> address;
  bool is_active = true;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};
// name and is_active required; every other field may be absent or null; other keys ignored.
// Rows by position, in declaration order.
VQ_RECORD(Location, by_position,
          VQ_OPT(id), VQ_REQ(name), VQ_OPT(description), VQ_OPT(address),
          VQ_REQ(is_active).flag64().row_or(false), VQ_OPT(created_at), VQ_OPT(updated_at));

}  // namespace velquorn::models
