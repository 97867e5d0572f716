#include "services/company/company_registry_service.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/text.h"
#include "db/outside_statement.h"

namespace velquorn::company_registry_service {

namespace fs = std::filesystem;

namespace {

const std::string* string_member(const json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

std::optional<CompanyRegistry> parse_registry(std::string_view text) {
  // The parser would skip a byte-order mark silently; the document format does not allow one.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;

  // A repeated member makes the document ambiguous, so it counts as unreadable.
  StrictJson parsed = parse_json_without_repeated_keys(text);
  if (!parsed.value || !parsed.value->is_object()) return std::nullopt;
  const json& doc = *parsed.value;

  CompanyRegistry registry;
  const std::string* active = string_member(doc, "active_id");
  if (!active) return std::nullopt;
  registry.active_id = *active;
  auto list = doc.find("companies");
  if (list == doc.end() || !list->is_array()) return std::nullopt;
  registry.companies.reserve(list->size());
  for (const json& item : *list) {
    if (!item.is_object()) return std::nullopt;
    const std::string* id = string_member(item, "id");
    const std::string* name = string_member(item, "name");
    const std::string* created_at = string_member(item, "created_at");
    if (!id || !name || !created_at) return std::nullopt;
    registry.companies.push_back(CompanyEntry{*id, *name, *created_at});
  }
  return registry;
}

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

SqliteHandle open_sqlite(const std::string& name, int flags) {
  if (name.find('\0') != std::string::npos) return nullptr;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  SqliteHandle handle(raw);
  if (rc != SQLITE_OK) return nullptr;
  return handle;
}

// "file:" and the path with the characters a URI gives meaning to escaped.
std::string file_uri(const fs::path& file) {
  std::string uri = "file:";
  for (unsigned char c : file.string()) {
    if (c == '%' || c == '?' || c == '#' || c <= 0x20 || c >= 0x7F) uri += fmt::format("%{:02X}", c);
    else uri += static_cast<char>(c);
  }
  return uri;
}

// A short look into another company's database that leaves its folder exactly as it was. A
// read-only connection on a file in write-ahead-log mode would create the "-wal" and "-shm" files
// and, being read-only, could not remove them again. When there is no log beside the file, every
// change is in the file itself, so it is read as immutable, which needs neither. When there is a
// log, somebody has the company open (this process, for the active company): the connection then
// shares the existing log and sees the latest committed state.
SqliteHandle open_for_look(const fs::path& file) {
  auto beside = [&](std::string_view suffix) {
    std::error_code ec;
    return fs::symlink_status(fs::path(file.string() + std::string(suffix)), ec).type() !=
           fs::file_type::not_found;
  };
  // A rollback journal left by an interrupted write is not ignored either: the ordinary
  // read-only open then refuses the file rather than show half a transaction.
  if (beside("-wal") || beside("-journal")) return open_sqlite(file.string(), SQLITE_OPEN_READONLY);
  std::error_code exists_ec;
  if (!fs::is_regular_file(file, exists_ec)) return nullptr;
  return open_sqlite(file_uri(file) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

}  // namespace

bool is_blank(std::string_view text) { return unicode::trim_white_space(text).empty(); }

std::optional<CompanyRegistry> load_company_registry(const fs::path& data_root) {
  // Nothing when the file cannot be opened or read (a folder of that name included).
  auto text = file_io::read_whole_file(data_root / kRegistryFileName);
  if (!text) return std::nullopt;
  return parse_registry(*text);
}

Result<CompanyRegistry> require_company_registry(const fs::path& data_root) {
  auto registry = load_company_registry(data_root);
  if (!registry) return fail(AppError::other("Company registry not found."));
  return std::move(*registry);
}

std::string registry_text(const CompanyRegistry& registry) {
  // Text read back from an older database may hold stray bytes; they are written as U+FFFD
  // rather than making the registry unwritable.
  return json(registry).dump(2, ' ', false, json::error_handler_t::replace);
}

Status save_company_registry(const CompanyRegistry& registry, const fs::path& data_root) {
  if (const int err = file_io::replace_private_file(data_root / kRegistryFileName,
                                                    registry_text(registry));
      err != 0)
    return fail(AppError::other(file_io::os_error_text(err)));
  return {};
}

fs::path company_dir_path(const fs::path& data_root, std::string_view company_id) {
  return data_root / kCompaniesFolderName / fs::path(std::string(company_id));
}

std::optional<std::string> read_company_name_from_file(const fs::path& db_file) {
  // Read-only and without SQLITE_OPEN_CREATE: a missing database must not reappear as an empty
  // file just because its name was asked for, and a look must never write to another company.
  SqliteHandle db = open_for_look(db_file);
  if (!db) return std::nullopt;
  std::optional<std::string> name;
  // A failure reads as no name of its own: the registry's stays.
  (void)db::run_outside(db.get(), "SELECT company_name FROM company_settings WHERE id = 1", {},
                        [&](const db::OutsideRow& row) {
                          const auto text = row.text_only(0);
                          if (text && !is_blank(*text)) name = std::string(*text);
                        });
  return name;
}

bool is_accountant_copy_file(const fs::path& db_file) {
  SqliteHandle db = open_for_look(db_file);
  if (!db) return false;
  bool found = false;
  (void)db::run_outside(db.get(), "SELECT 1 FROM accountant_copy WHERE id = 1", {},
                        [&](const db::OutsideRow&) { found = true; });
  return found;
}

Result<std::string> new_uuid_v4() {
  std::array<unsigned char, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1)
    return fail(AppError::other("the system's secure random source is not available"));
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return fmt::format("{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-"
                     "{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
                     b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11],
                     b[12], b[13], b[14], b[15]);
}

bool is_canonical_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

std::optional<fs::path> company_database_path(const fs::path& data_root,
                                              std::string_view company_id) {
  if (!is_canonical_uuid(company_id)) return std::nullopt;
  return company_dir_path(data_root, company_id) / kDatabaseFileName;
}

}  // namespace velquorn::company_registry_service
