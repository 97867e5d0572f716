/*
 * Lists classes as a tree flattened into paths, lists locations as a plain table, and adds new
 * classes. The JSON converters at the top carry records and filters in and out. A class listing
 * reads the whole table under the lock, indexes the rows by id, then walks from each listed class
 * up through its parents to work out depth and path, and finally sorts by path. Locations have no
 * parents, so their filter and order are left to SQL.
 */
#include "services/company/tracking_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "db/all_rows.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::tracking_service {

void to_json(json& nlohmann_json_j, const Class& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, description, parent_id, is_active, created_at, updated_at)
}

// Only the name and the active flag must be present, so a class that isn't stored yet can be sent
// without an id or timestamps.
Status read_input(const json& j, Class& c) {
  return models::FieldReader(j)
      .optional("id", c.id)
      .required("name", c.name)
      .optional("description", c.description)
      .optional("parent_id", c.parent_id)
      .required("is_active", c.is_active)
      .optional("created_at", c.created_at)
      .optional("updated_at", c.updated_at)
      .status();
}

VQ_JSON_FROM_INPUT(Class)

Status read_input(const json& j, ClassFilter& f) {
  return models::FieldReader(j)
      .optional("search", f.search)
      .optional("is_active", f.is_active)
      .optional("parent_id", f.parent_id)
      .status();
}

VQ_JSON_FROM_INPUT(ClassFilter)

void to_json(json& nlohmann_json_j, const ClassListRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, description, parent_id, parent_name, is_active, depth, full_name)
}

Status read_input(const json& j, LocationFilter& f) {
  return models::FieldReader(j).optional("search", f.search).optional("is_active", f.is_active).status();
}

VQ_JSON_FROM_INPUT(LocationFilter)

void to_json(json& nlohmann_json_j, const LocationListRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, description, address, is_active)
}

namespace {

// One class as the walks need it, and whether the filter lists it.
struct ClassNode {
  // Depth, parent name and full name are not read from the table; walk_up fills them on a copy of
  // this row.
  ClassListRow row;
  bool listed = false;
};

// The column numbers follow the SELECT in query_classes; column 5 is the computed filter result,
// not a table column.
Result<ClassNode> map_class_node(const db::Statement& st) {
  using namespace models::rows;
  ClassNode n;
  VQ_READ(n.row.id, int64(st, 0));
  VQ_READ(n.row.name, text(st, 1));
  VQ_READ(n.row.description, opt_text(st, 2));
  VQ_READ(n.row.parent_id, opt_int64(st, 3));
  VQ_READ(n.row.is_active, flag64_exact_or(st, 4, false));
  VQ_READ(n.listed, flag_nonzero(st, 5));
  return n;
}

// Depth, path and parent name of one class, from the nodes by id. Each step up counts, a parent
// that is gone included (it ends the walk with nothing to name); a class already passed ends it
// too, so a stored cycle cannot make the walk go round.
void walk_up(ClassListRow& row, const std::vector<ClassNode>& nodes,
             const std::unordered_map<std::int64_t, std::size_t>& by_id) {
  // Collects the names from the class up to its root as pointers, so `nodes` must not change
  // during the walk.
  std::vector<const std::string*> names{&row.name};
  // Starting with the class's own id means a class that is its own parent stops at once, with its
  // depth unchanged.
  std::unordered_set<std::int64_t> seen{row.id};
  std::optional<std::int64_t> up = row.parent_id;
  // The insert is both the test and the record of a visit. If A has parent B and B has parent A,
  // the walk for A counts one step to B, then meets A again and stops, giving "B > A".
  while (up && seen.insert(*up).second) {
    ++row.depth;
    auto it = by_id.find(*up);
    if (it == by_id.end()) break;
    const ClassListRow& parent = nodes[it->second].row;
    // Only the class's own name is in the list at the first step, so this takes the direct parent
    // and no higher ancestor.
    if (names.size() == 1) row.parent_name = parent.name;
    names.push_back(&parent.name);
    up = parent.parent_id;
  }
  // Each separator " > " is 3 bytes. For "Retail", "East" and "Shop" this gives 2 * 3 + 14 = 20,
  // the exact length of the path.
  std::size_t length = (names.size() - 1) * 3;
  for (const auto* n : names) length += n->size();
  row.full_name.reserve(length);
  // Reading the list backwards puts the root first: "Retail > East > Shop".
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
  // The expression starts as "1", so each condition can be added with AND and no filter at all
  // lists every class.
  if (f.search)
    listed.add(" AND (c.name LIKE ? OR c.description LIKE ?)", fmt::format("%{}%", *f.search));
  if (f.is_active) listed.add(" AND c.is_active = ?", std::int64_t{*f.is_active ? 1 : 0});
  // Matches direct children only; deeper descendants are not listed.
  if (f.parent_id) listed.add(" AND c.parent_id = ?", *f.parent_id);
  // COALESCE settles the NULL case: with no description and a name that doesn't match, the search
  // gives 0 OR NULL, which is NULL, and the row counts as not listed.
  db::ParamQuery q{"SELECT c.id, c.name, c.description, c.parent_id, c.is_active, COALESCE(" +
                       listed.sql + ", 0) FROM classes c ORDER BY c.name",
                   std::move(listed.params)};

  std::vector<ClassNode> nodes;
  {
    // The lock lasts only for this block; the walks and the sort afterwards work on rows already
    // in memory.
    auto c = db.lock();
    auto st = c.prepare(q.sql);
    if (!st) return fail(st.error());
    q.bind(*st);
    auto read = db::read_all(*st, map_class_node);
    if (!read) return fail(std::move(read.error()));
    nodes = std::move(*read);
  }
  std::unordered_map<std::int64_t, std::size_t> by_id;
  by_id.reserve(nodes.size());
  // Stores positions in `nodes`, which stay valid because the vector isn't changed from here on.
  for (std::size_t i = 0; i < nodes.size(); ++i) by_id.emplace(nodes[i].row.id, i);

  std::vector<ClassListRow> out;
  for (const auto& n : nodes) {
    // A class left out here still serves as an ancestor: a search that finds only "Shop" shows it
    // with its full path.
    if (!n.listed) continue;
    // A copy is changed, so the nodes keep their original values for the other walks.
    ClassListRow row = n.row;
    walk_up(row, nodes, by_id);
    out.push_back(std::move(row));
  }
  // Byte order (char_traits<char> compares as unsigned char); stable keeps name order for ties.
  std::stable_sort(out.begin(), out.end(),
                   [](const ClassListRow& a, const ClassListRow& b) { return a.full_name < b.full_name; });
  return out;
}

// Uses only the name, description, parent and active flag; an id or timestamps in `cl` are
// ignored.
Result<std::int64_t> insert_class(db::Database& db, const Class& cl) {
  // One hold of the lock from the parent's check to the insert.
  auto c = db.lock();
  // A class without a parent is a top-level one and needs no lookup.
  if (cl.parent_id) {
    auto found = db::query_int64(c, "SELECT 1 FROM classes WHERE id = ?1", *cl.parent_id);
    if (!found || !*found)
      return fail(AppError::validation(fmt::format("Parent class {} does not exist", *cl.parent_id)));
  }
  auto st = c.prepare(
      "INSERT INTO classes (name, description, parent_id, is_active) VALUES (?1, ?2, ?3, ?4)");
  if (!st) return fail(st.error());
  st->bind_all(cl.name, cl.description, cl.parent_id, std::int64_t{cl.is_active ? 1 : 0});
  if (auto r = st->run(); !r) return fail(r.error());
  // SQLite keeps this value per connection, so it is read while the lock is still held; a later
  // insert on the connection would replace it.
  return c.last_insert_rowid();
}

namespace {

// The column numbers follow the SELECT in list_locations, so the two must change together.
Result<LocationListRow> map_location_row(const db::Statement& st) {
  using namespace models::rows;
  LocationListRow r;
  VQ_READ(r.id, int64(st, 0));
  VQ_READ(r.name, text(st, 1));
  VQ_READ(r.description, opt_text(st, 2));
  VQ_READ(r.address, opt_text(st, 3));
  VQ_READ(r.is_active, flag64_exact_or(st, 4, false));
  return r;
}

}  // namespace

Result<std::vector<LocationListRow>> list_locations(db::Database& db, const LocationFilter& f) {
  // The always-true 1=1 lets each filter below be added with a leading AND, whichever of them are
  // set.
  db::ParamQuery q{"SELECT id, name, description, address, is_active FROM locations WHERE 1=1", {}};
  if (f.search)
    q.add(" AND (name LIKE ? OR description LIKE ? OR address LIKE ?)", fmt::format("%{}%", *f.search));
  // Without this filter both active and inactive locations are listed.
  if (f.is_active) q.add(" AND is_active = ?", std::int64_t{*f.is_active ? 1 : 0});
  // Has to come after the last condition, since SQL expects ORDER BY behind the whole WHERE
  // clause.
  q.sql += " ORDER BY name";
  auto c = db.lock();
  auto st = c.prepare(q.sql);
  if (!st) return fail(st.error());
  q.bind(*st);
  return db::read_all(*st, map_location_row);
}

}  // namespace velquorn::tracking_service
