#include "services/company/company_service.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <system_error>

#include "common/clock.h"
#include "common/file_io.h"
#include "common/text.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/outside_statement.h"
#include "services/payroll/state_tax_defaults.h"

namespace velquorn::company_service {

namespace fs = std::filesystem;
namespace reg = company_registry_service;

namespace {

AppError plain(std::string_view text) { return AppError::other(std::string(text)); }

// The database failure's sentence without the kind's prefix: the company commands answer plain
// sentences.
AppError plain(AppError e) {
  e.kind = ErrorKind::Other;
  return e;
}

// The connection's last failure, as every database failure is shown.
AppError connection_failure(sqlite3* db, int rc) {
  if (!db) return from_db_error(DbError{rc, sqlite3_errstr(rc)});
  return from_db_error(DbError{sqlite3_extended_errcode(db), sqlite3_errmsg(db)});
}

const reg::CompanyEntry* find_entry(const reg::CompanyRegistry& registry, std::string_view id) {
  auto it = std::find_if(registry.companies.begin(), registry.companies.end(),
                         [&](const reg::CompanyEntry& e) { return e.id == id; });
  return it == registry.companies.end() ? nullptr : &*it;
}

constexpr std::string_view kSetName = "UPDATE company_settings SET company_name = ?1 WHERE id = 1";

// Writes the name into a company database that is not open in this process: an ordinary
// read-write connection of its own, without migrations and without creating a missing file.
Status write_name_to_file(const fs::path& db_file, const std::string& name) {
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(db_file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  std::unique_ptr<sqlite3, Closer> db(raw);
  if (opened != SQLITE_OK)
    return fail(plain(connection_failure(raw, opened)));
  sqlite3_busy_timeout(db.get(), db::kBusyTimeoutMs);
  const db::OutsideValue value[] = {std::string_view(name)};
  if (auto failed = db::run_outside(db.get(), kSetName, value))
    return fail(plain(from_db_error(*failed)));
  return {};
}

Status write_name_to_open_db(db::Database& db, const std::string& name) {
  auto c = db.lock();
  if (auto r = db::execute(c, kSetName, name); !r) return fail(plain(r.error()));
  return {};
}

}  // namespace

Result<std::vector<CompanySummary>> list_companies(const fs::path& data_root) {
  auto registry = reg::require_company_registry(data_root);
  if (!registry) return fail(registry.error());
  std::vector<CompanySummary> out;
  out.reserve(registry->companies.size());
  for (const auto& entry : registry->companies) {
    CompanySummary s{entry.id, entry.name, entry.created_at, entry.id == registry->active_id,
                     false};
    // Both looks open the company's file read-only; an id that cannot be a folder name is never
    // turned into a path at all.
    if (auto file = reg::company_database_path(data_root, entry.id)) {
      if (auto own_name = reg::read_company_name_from_file(*file)) s.name = std::move(*own_name);
      s.is_accountant_copy = reg::is_accountant_copy_file(*file);
    }
    out.push_back(std::move(s));
  }
  return out;
}

Result<CompanySummary> create_company(const fs::path& data_root, std::string_view name,
                                      const SeedFn& seed) {
  const std::string trimmed(unicode::trim_white_space(name));
  if (trimmed.empty()) return fail(plain(kNameRequired));
  auto registry = reg::require_company_registry(data_root);
  if (!registry) return fail(registry.error());

  auto id = reg::new_uuid_v4();
  if (!id) return fail(id.error());
  const fs::path folder = reg::company_dir_path(data_root, *id);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(plain(file_io::os_error_text(ec.value())));

  // From here a failure leaves the folder (and the database) behind, unlisted: the entry is only
  // added once the company is complete.
  {
    auto opened = db::Database::open(folder / reg::kDatabaseFileName);
    if (!opened) return fail(plain(from_db_error(opened.error())));
    std::unique_ptr<db::Database> db = std::move(*opened);
    if (seed) {
      if (auto seeded = seed(*db); !seeded) return fail(plain(seeded.error().to_string()));
    }
    if (auto named = write_name_to_open_db(*db, trimmed); !named) return fail(named.error());
  }

  const std::string created_at = clock::local_timestamp_text(clock::now());
  registry->companies.push_back(reg::CompanyEntry{*id, trimmed, created_at});
  if (auto saved = reg::save_company_registry(*registry, data_root); !saved)
    return fail(saved.error());
  return CompanySummary{*id, trimmed, created_at, false, false};
}

Status rename_company(const fs::path& data_root, db::Database& open_db, std::string_view id,
                      std::string_view name) {
  const std::string trimmed(unicode::trim_white_space(name));
  if (trimmed.empty()) return fail(plain(kNameRequired));
  auto registry = reg::require_company_registry(data_root);
  if (!registry) return fail(registry.error());
  auto it = std::find_if(registry->companies.begin(), registry->companies.end(),
                         [&](const reg::CompanyEntry& e) { return e.id == id; });
  if (it == registry->companies.end()) return fail(plain(kUnknownCompany));

  it->name = trimmed;
  if (auto saved = reg::save_company_registry(*registry, data_root); !saved)
    return fail(saved.error());

  // The registry keeps the new name whatever happens below.
  if (id == registry->active_id) return write_name_to_open_db(open_db, trimmed);
  auto file = reg::company_database_path(data_root, id);
  if (!file) return fail(plain(kBadCompanyId));
  return write_name_to_file(*file, trimmed);
}

Result<bool> switch_company(const fs::path& data_root, std::string_view id) {
  auto registry = reg::require_company_registry(data_root);
  if (!registry) return fail(registry.error());
  if (!find_entry(*registry, id)) return fail(plain(kUnknownCompany));
  if (id == registry->active_id) return false;
  // The next start opens (and if need be creates) the folder named after the active id.
  if (!reg::is_canonical_uuid(id)) return fail(plain(kBadCompanyId));
  registry->active_id = std::string(id);
  if (auto saved = reg::save_company_registry(*registry, data_root); !saved)
    return fail(saved.error());
  return true;
}

Status delete_company(const fs::path& data_root, std::string_view id) {
  auto registry = reg::require_company_registry(data_root);
  if (!registry) return fail(registry.error());
  if (id == registry->active_id) return fail(plain(kDeleteActive));
  if (registry->companies.size() < 2) return fail(plain(kDeleteOnly));
  if (!find_entry(*registry, id)) return fail(plain(kUnknownCompany));

  std::erase_if(registry->companies, [&](const reg::CompanyEntry& e) { return e.id == id; });
  if (auto saved = reg::save_company_registry(*registry, data_root); !saved)
    return fail(saved.error());

  // Only a folder named by a canonical id, directly inside "companies", is ever removed: an id
  // such as "", "." or "../.." from a hand-edited registry leaves the disk alone. remove_all does
  // not follow a link, so a company folder that is a link loses only the link.
  if (reg::is_canonical_uuid(id)) {
    std::error_code ec;
    fs::remove_all(reg::company_dir_path(data_root, id), ec);  // a failure here is ignored
  }
  return {};
}

Status seed_default_data(db::Database& db) {
  return state_tax_defaults::seed_default_state_tax_tables(db);
}

}  // namespace velquorn::company_service
