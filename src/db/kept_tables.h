#pragma once
// The tables kept beside the books, each registered by its module as command modules register:
// a module under src/db/kept/ exposes `void register_<family>_kept_tables(KeptTables&)` and adds
// its descriptors (db/kept_table.h); the build lists the modules from the files present, so a
// new one is picked up without editing a list. Whatever opens, checks or repairs the kept
// tables asks this registry, never a table by name.
#include <span>
#include <string_view>
#include <vector>

#include "db/kept_table.h"

namespace velquorn::db {

class KeptTables {
 public:
  // A second table of the same name is a mistake of the program: it is refused (and asserted).
  void add(KeptTable table);
  const KeptTable* find(std::string_view name) const;
  std::span<const KeptTable> all() const { return tables_; }

 private:
  std::vector<KeptTable> tables_;
};

// Every module's, registered once, in the order of the modules' names.
const KeptTables& program_kept_tables();

}  // namespace velquorn::db
