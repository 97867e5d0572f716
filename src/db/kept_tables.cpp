/*
 * Keeps tables in registration order, unique by name, and searches them linearly.
 */
#include "db/kept_tables.h"

#include <cassert>
#include <utility>

namespace velquorn::db {

void KeptTables::add(KeptTable table) {
  const bool fresh = find(table.name) == nullptr;
  assert(fresh && "a kept table registered twice");
  // With NDEBUG set, a duplicate is dropped and the first stays.
  if (fresh) tables_.push_back(std::move(table));
}

// A later add may reallocate the vector and invalidate the returned pointer.
const KeptTable* KeptTables::find(std::string_view name) const {
  for (const auto& t : tables_)
    if (t.name == name) return &t;
  return nullptr;
}

}  // namespace velquorn::db
