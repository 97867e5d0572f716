// The preview of an IIF import on a migrated company held in memory: whatever the file and
// whichever create options it is previewed with, the preview writes nothing, so the company
// comes out of every input with no row changed.
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "db/database.h"
#include "fuzz/fuzz_target.h"
#include "services/imports/iif_import_service.h"

namespace {

velquorn::db::Database& iif_company() {
  static std::unique_ptr<velquorn::db::Database> db = [] {
    auto opened = velquorn::db::Database::open(":memory:");
    if (!opened) std::abort();
    return std::move(*opened);
  }();
  return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velquorn::iif_import_service;
  auto& db = iif_company();
  // The first byte chooses the create options, so both sides of every resolver are reached.
  IifImportOptions options;
  if (size > 0) {
    options.create_missing_accounts = data[0] & 1;
    options.create_missing_customers = data[0] & 2;
    options.create_missing_vendors = data[0] & 4;
    options.create_missing_items = data[0] & 8;
    ++data;
    --size;
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int before = 0;
  {
    auto c = db.lock();
    before = sqlite3_total_changes(c.raw());
  }
  auto preview = build_iif_preview(db, text, options);
  auto c = db.lock();
  if (sqlite3_total_changes(c.raw()) != before || c.in_transaction()) std::abort();
  if (preview)
    for (const auto& row : preview->transactions)
      if (row.status != "ready" && row.status != "problem" && row.status != "already_imported" &&
          row.status != "skipped")
        std::abort();
  return 0;
}
