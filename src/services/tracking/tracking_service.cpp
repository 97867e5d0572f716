#include "services/tracking/tracking_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "db/all_rows.h"
#include "db/list_search.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "db/execute.h"
#include "models/record_io.h"
#include "models/row_read.h"
#include "services/security/audit_service.h"

namespace velquorn::tracking_service {

namespace {

constexpr std::int64_t flag(bool b) { return b ? 1 : 0; }

// One class as the walks need it, and whether the filter lists it.
struct ClassNode {
  ClassListRow row;
  bool listed = false;
};

Result<ClassNode> map_class_node(const db::Statement& st) {
  ClassNode n;
  VQ_READ(n.row, models::map_row<ClassListRow>(st));
  VQ_READ(n.listed, models::rows::flag_nonzero(st, 5));
  return n;
}

// Depth, path and parent name of one class, from the nodes by id. Each step up counts, a parent
// that is gone included (it ends the walk with nothing to name); a class already passed ends it
// too, so a stored cycle cannot make the walk go round.
void walk_up(ClassListRow& row, const std::vector<ClassNode>& nodes,
             const std::unordered_map<std::int64_t, std::size_t>& by_id) {
  std::vector<const std::string*> names{&row.name};
  std::unordered_set<std::int64_t> seen{row.id};
  std::optional<std::int64_t> up = row.parent_id;
  while (up && seen.insert(*up).second) {
    ++row.depth;
    auto it = by_id.find(*up);
    if (it == by_id.end()) break;
    const ClassListRow& parent = nodes[it->second].row;
    if (names.size() == 1) row.parent_name = parent.name;
    names.push_back(&parent.name);
    up = parent.parent_id;
  }
  std::size_t length = (names.size() - 1) * 3;
  for (const auto* n : names) length += n->size();
  row.full_name.reserve(length);
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it != names.rbegin()) row.full_name += " > ";
    row.full_name += **it;
  }
}

}  // namespace

Result<std::vector<ClassListRow>> query_classes(db::Database& db, const ClassFilter& f) {
  // Every class is read, since the walks name and count ancestors whatever the filter; the
  // filter becomes a column saying whether the row is listed.
  db::ParamQuery listed{"1", {}};
  if (f.search) {
    if (auto added = db::add_search(listed, " AND (c.name LIKE ? OR c.description LIKE ?)", *f.search); !added)
      return fail(std::move(added.error()));
  }
  if (f.is_active) listed.add(" AND c.is_active = ?", std::int64_t{*f.is_active ? 1 : 0});
  if (f.parent_id) listed.add(" AND c.parent_id = ?", *f.parent_id);
  db::ParamQuery q{"SELECT c.id, c.name, c.description, c.parent_id, c.is_active, COALESCE(" +
                       listed.sql + ", 0) FROM classes c ORDER BY c.name",
                   std::move(listed.params)};

  std::vector<ClassNode> nodes;
  {
    auto c = db.lock();
    auto read = db::query_all(c, q, map_class_node);
    if (!read) return fail(std::move(read.error()));
    nodes = std::move(*read);
  }
  std::unordered_map<std::int64_t, std::size_t> by_id;
  by_id.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) by_id.emplace(nodes[i].row.id, i);

  std::vector<ClassListRow> out;
  for (const auto& n : nodes) {
    if (!n.listed) continue;
    ClassListRow row = n.row;
    walk_up(row, nodes, by_id);
    out.push_back(std::move(row));
  }
  // Byte order (char_traits<char> compares as unsigned char); stable keeps name order for ties.
  std::stable_sort(out.begin(), out.end(),
                   [](const ClassListRow& a, const ClassListRow& b) { return a.full_name < b.full_name; });
  return out;
}

Result<std::int64_t> insert_class(db::Database& db, const Class& cl) {
  // One hold of the lock from the parent's check to the insert.
  auto c = db.lock();
  if (cl.parent_id) {
    auto found = db::query_int64(c, "SELECT 1 FROM classes WHERE id = ?1", *cl.parent_id);
    if (!found || !*found)
      return fail(AppError::validation(fmt::format("Parent class {} does not exist", *cl.parent_id)));
  }
  return db::insert(
      c, "INSERT INTO classes (name, description, parent_id, is_active) VALUES (?1, ?2, ?3, ?4)",
      cl.name, cl.description, cl.parent_id, flag(cl.is_active));
}

Result<std::vector<LocationListRow>> list_locations(db::Database& db, const LocationFilter& f) {
  db::ParamQuery q{"SELECT id, name, description, address, is_active FROM locations WHERE 1=1", {}};
  if (f.search) {
    if (auto added = db::add_search(q, " AND (name LIKE ? OR description LIKE ? OR address LIKE ?)", *f.search); !added)
      return fail(std::move(added.error()));
  }
  if (f.is_active) q.add(" AND is_active = ?", std::int64_t{*f.is_active ? 1 : 0});
  q.sql += " ORDER BY name";
  auto c = db.lock();
  return db::query_all(c, q, models::map_row<LocationListRow>);
}

// --- one class or location ------------------------------------------------------------------

namespace {

// Rows of the four kinds of transaction line that may name the tag; `column` is one of two
// fixed names, never an outside value.
Result<std::int64_t> uses_in_transactions(db::Connection& c, std::string_view column, std::int64_t id) {
  const auto sql = fmt::format(
      "SELECT (SELECT COUNT(*) FROM invoice_line_items WHERE {0} = ?1) "
      "+ (SELECT COUNT(*) FROM bill_line_items WHERE {0} = ?1) "
      "+ (SELECT COUNT(*) FROM journal_entry_lines WHERE {0} = ?1) "
      "+ (SELECT COUNT(*) FROM time_entries WHERE {0} = ?1)",
      column);
  return db::one_row(db::query_int64(c, sql, id));
}

// Walks up from `parent`, the parent a save gives class `self`: refused when the chain comes back
// to the class, or goes round a loop that does not pass it (only a file written past these checks
// holds one). A parent that is gone, or a failed read, ends the walk as the top would.
Status check_no_cycle(db::Connection& c, std::int64_t self, std::int64_t parent) {
  std::unordered_set<std::int64_t> seen{parent};
  for (std::int64_t current = parent;;) {
    auto up = db::query_one(c, "SELECT parent_id FROM classes WHERE id = ?1",
                            [](const db::Statement& st) { return models::rows::opt_int64(st, 0); }, current);
    if (!up || !*up || !**up) return {};
    const std::int64_t next = ***up;
    if (next == self || !seen.insert(next).second)
      return fail(AppError::validation("Circular reference detected: cannot set parent to a descendant"));
    current = next;
  }
}

std::string name_audit_text(std::string_view name) {
  json j = json::object();
  j["name"] = name;
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The audited create, save and delete of one class or location. The name before a change comes
// from `load(db, id)`; a row that cannot be read (none has the id) is logged as NULL.
template <class Record, class Insert>
Result<std::int64_t> create_tag(db::Database& db, std::string_view table, const Record& r, Insert insert) {
  return audit_service::create_audited(
      db, table, [&] { return insert(db, r); }, [](std::int64_t id) -> Result<std::int64_t> { return id; },
      name_audit_text(r.name));
}

template <class Load>
std::optional<std::string> stored_name(db::Database& db, Load load, std::int64_t id) {
  auto stored = load(db, id);
  if (!stored) return std::nullopt;
  return name_audit_text(stored->name);
}

template <class Record, class Load, class Save>
Status update_tag(db::Database& db, std::string_view table, const Record& r, Load load, Save save) {
  // A record without id is refused by `save` before anything is logged.
  return audit_service::update_audited(
      db, table, r.id.value_or(0),
      [&]() -> std::optional<std::string> {
        if (!r.id) return std::nullopt;
        return stored_name(db, load, *r.id);
      },
      [&] { return save(db, r); }, [](std::int64_t) -> Status { return {}; }, name_audit_text(r.name));
}

template <class Load, class Remove>
Status delete_tag(db::Database& db, std::string_view table, std::int64_t id, Load load, Remove remove) {
  return audit_service::delete_audited(
      db, table, id, [&] { return stored_name(db, load, id); }, [&] { return remove(db, id); });
}

}  // namespace

Result<Class> load_class(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto row = db::query_one(c,
                           "SELECT id, name, description, parent_id, is_active, created_at, updated_at "
                           "FROM classes WHERE id = ?1",
                           models::map_row<Class>, id);
  if (!row || !*row) return fail(AppError::not_found(fmt::format("Class {} not found", id)));
  return std::move(**row);
}

Result<Location> load_location(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto row = db::query_one(c,
                           "SELECT id, name, description, address, is_active, created_at, updated_at "
                           "FROM locations WHERE id = ?1",
                           models::map_row<Location>, id);
  if (!row || !*row) return fail(AppError::not_found(fmt::format("Location {} not found", id)));
  return std::move(**row);
}

Status update_class_row(db::Database& db, const Class& cl) {
  if (!cl.id) return fail(AppError::validation("Class ID required"));
  const std::int64_t id = *cl.id;
  auto c = db.lock();
  if (cl.parent_id) {
    const std::int64_t parent = *cl.parent_id;
    if (parent == id) return fail(AppError::validation("Class cannot be its own parent"));
    auto found = db::query_int64(c, "SELECT 1 FROM classes WHERE id = ?1", parent);
    if (!found || !*found)
      return fail(AppError::validation(fmt::format("Parent class {} does not exist", parent)));
    if (auto r = check_no_cycle(c, id, parent); !r) return r;
  }
  return db::execute(c,
                     "UPDATE classes SET name = ?1, description = ?2, parent_id = ?3, "
                     "is_active = ?4, updated_at = datetime('now') WHERE id = ?5",
                     cl.name, cl.description, cl.parent_id, flag(cl.is_active), id);
}

Status delete_class_row(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto children = db::one_row(db::query_int64(c, "SELECT COUNT(*) FROM classes WHERE parent_id = ?1", id));
  if (!children) return fail(std::move(children.error()));
  if (*children > 0)
    return fail(AppError::validation("Cannot delete class with child classes. Delete or reassign children first."));
  auto uses = uses_in_transactions(c, "class_id", id);
  if (!uses) return fail(std::move(uses.error()));
  if (*uses > 0)
    return fail(AppError::validation("Cannot delete class that is used in transactions. Deactivate instead."));
  return db::execute(c, "DELETE FROM classes WHERE id = ?1", id);
}

Result<std::int64_t> insert_location(db::Database& db, const Location& l) {
  auto c = db.lock();
  return db::insert(
      c, "INSERT INTO locations (name, description, address, is_active) VALUES (?1, ?2, ?3, ?4)",
      l.name, l.description, l.address, flag(l.is_active));
}

Status update_location_row(db::Database& db, const Location& l) {
  if (!l.id) return fail(AppError::validation("Location ID required"));
  auto c = db.lock();
  return db::execute(c,
                     "UPDATE locations SET name = ?1, description = ?2, address = ?3, "
                     "is_active = ?4, updated_at = datetime('now') WHERE id = ?5",
                     l.name, l.description, l.address, flag(l.is_active), *l.id);
}

Status delete_location_row(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto uses = uses_in_transactions(c, "location_id", id);
  if (!uses) return fail(std::move(uses.error()));
  if (*uses > 0)
    return fail(AppError::validation("Cannot delete location that is used in transactions. Deactivate instead."));
  return db::execute(c, "DELETE FROM locations WHERE id = ?1", id);
}

// --- the audited changes ----------------------------------------------------------------------

Result<std::int64_t> create_class(db::Database& db, const Class& c) {
  return create_tag(db, "classes", c, insert_class);
}

Status update_class(db::Database& db, const Class& c) {
  return update_tag(db, "classes", c, load_class, update_class_row);
}

Status delete_class(db::Database& db, std::int64_t id) {
  return delete_tag(db, "classes", id, load_class, delete_class_row);
}

Result<std::int64_t> create_location(db::Database& db, const Location& l) {
  return create_tag(db, "locations", l, insert_location);
}

Status update_location(db::Database& db, const Location& l) {
  return update_tag(db, "locations", l, load_location, update_location_row);
}

Status delete_location(db::Database& db, std::int64_t id) {
  return delete_tag(db, "locations", id, load_location, delete_location_row);
}

}  // namespace velquorn::tracking_service
