#include "services/accountant_copy/accountant_copy_service.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "common/clock.h"
#include "common/file_io.h"
#include "common/product.h"
#include "db/database.h"
#include "db/migrator.h"
#include "services/backup/backup_files.h"
#include "services/backup/books_file_check.h"
#include "services/backup/sqlite_steps.h"
#include "services/accountant_copy/accountant_changes_service.h"
#include "services/accountant_copy/accountant_seal.h"
#include "services/company/company_registry_service.h"

namespace velquorn::accountant_copy_service {

namespace fs = std::filesystem;
namespace af = accountant_file;
namespace reg = company_registry_service;

namespace {

// A copy file, like the database it carries, can be as large as the books.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 36;

// How much of the copy the export holds at a time while sealing it.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// What the accountant must never receive: the business's users and their machines, the app
// password, every stored secret and outside connection, and the employees' bank details. The
// rows stay (so the books read as they are); their secrets are cleared.
constexpr std::string_view kStripCopy =
    "DELETE FROM user_grants;"
    "DELETE FROM users;"
    "DELETE FROM paired_devices;"
    "DELETE FROM access_log;"
    "UPDATE auth_settings SET password_hash = NULL, is_enabled = 0, hint = NULL;"
    "UPDATE email_settings SET smtp_password = NULL;"
    "UPDATE payment_settings SET stripe_secret_key = NULL, stripe_webhook_secret = NULL;"
    "UPDATE simplefin_connection SET access_url = '', is_active = 0;"
    "UPDATE qbwc_connections SET password = NULL, is_active = 0;"
    "UPDATE encryption_settings SET encryption_enabled = 0, key_salt = NULL, key_hash = NULL;"
    "UPDATE employees SET ssn_encrypted = NULL, bank_routing_number = NULL, "
    "bank_account_number = NULL;"
    "UPDATE direct_deposit_settings SET offset_account = NULL;";

AppError db_error(const backup::SqliteFailure& f) {
  return from_db_error(DbError{f.code, f.message});
}

std::unexpected<AppError> io_error(int error_number) {
  return fail(AppError::io(file_io::os_error_text(error_number)));
}

std::unexpected<AppError> unreadable(const file_io::ReadFailure& failure) {
  return fail(AppError::io(file_io::read_failure_text(failure)));
}

// Runs a batch of statements on a connection of its own.
std::optional<backup::SqliteFailure> exec_batch(sqlite3* conn, std::string_view sql) {
  char* message = nullptr;
  const std::string text(sql);
  const int rc = sqlite3_exec(conn, text.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return std::nullopt;
  backup::SqliteFailure f{sqlite3_extended_errcode(conn), message ? message : sqlite3_errmsg(conn)};
  sqlite3_free(message);
  return f;
}

// The staging file and the companions SQLite may have left beside it.
void remove_staging(const fs::path& staging) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    fs::remove(fs::path(staging.native() + suffix), ec);
}

// Steps 5 to 12 on the staging copy: strip, mark, empty the exchange records, compact.
Result<std::int64_t> prepare_copy(const fs::path& staging, const std::string& name,
                                  const std::string& exported_at, const std::string& copy_id) {
  backup::OwnConnection conn;
  if (auto f = backup::open_own(staging, /*create=*/true, conn)) return fail(db_error(*f));
  if (auto f = exec_batch(conn.handle, kStripCopy)) return fail(db_error(*f));
  if (auto f = backup::run(conn.handle,
                           "INSERT OR REPLACE INTO accountant_copy (id, company_name, exported_at, "
                           "app_version, copy_id) VALUES (1, ?1, ?2, ?3, ?4)",
                           nullptr,
                           {name, exported_at, std::string(kVersion), copy_id}))
    return fail(db_error(*f));
  if (auto f = exec_batch(conn.handle,
                          "DELETE FROM accountant_copies_sent;"
                          "DELETE FROM accountant_entries_imported;"
                          "PRAGMA journal_mode = DELETE;"
                          "VACUUM;"))
    return fail(db_error(*f));
  backup::Rows rows;
  if (auto f = backup::run(conn.handle, "PRAGMA user_version", &rows)) return fail(db_error(*f));
  std::int64_t version = 0;
  if (!rows.first_column.empty() && rows.first_column.front())
    version = std::stoll(*rows.first_column.front());
  return version;
}

// The business's name as the copy carries it; "this company" when there is none to show.
std::string copy_company_name(const fs::path& staging) {
  auto stored = reg::read_company_name_from_file(staging);
  return stored ? *stored : std::string("this company");
}

// Where an opening makes its company before the company list names it: a dot keeps it out of
// every listing, and the id says which company it becomes.
constexpr std::string_view kOpeningStart = ".opening-";

fs::path opening_folder(const fs::path& data_root, const std::string& id) {
  return data_root / reg::kCompaniesFolderName / (std::string(kOpeningStart) + id);
}

// Removes the new company's folder unless the open went through.
class FolderGuard {
 public:
  explicit FolderGuard(fs::path folder) : folder_(std::move(folder)) {}
  ~FolderGuard() {
    if (folder_.empty()) return;
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  void keep() { folder_.clear(); }
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;

 private:
  fs::path folder_;
};

// A decrypted copy is a file from outside: before the program opens it as a company it must hold
// what the program's schema makes and nothing else (services/backup/books_file_check.h).
Status check_copy_schema(const fs::path& file) {
  const auto refusal = backup::check_books_file(file);
  if (!refusal) return {};
  using backup::BooksFileFault;
  switch (refusal->fault) {
    case BooksFileFault::newer_version:
    case BooksFileFault::invalid_version:
      return fail(AppError::business_rule(fmt::format(
          "This copy was made by a newer Velquorn than this one (it is at version {} of the "
          "company file format; this app reads up to {}). Update Velquorn, then open it again.",
          refusal->version, db::schema_version())));
    case BooksFileFault::damaged:
      return fail(AppError::other(
          "The copy opened but failed SQLite's integrity check. Ask for it to be exported again."));
    case BooksFileFault::unreadable:
      return fail(AppError::other("The copy could not be checked: " + refusal->detail));
    case BooksFileFault::unsound_books:
      return fail(AppError::other(fmt::format(
          "The copy's figures do not hold together, so it will not be opened. {} Ask for it to be "
          "exported again.",
          refusal->detail)));
    default:
      return fail(AppError::other(
          "The file opened but is not marked as an accountant's copy, so it will not be opened as "
          "one."));
  }
}

}  // namespace

std::string local_minute_now() {
  const auto t = clock::local_time(clock::now());
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute);
}

Result<af::Manifest> export_accountant_copy(db::Database& db, const fs::path& company_dir,
                                            std::string_view path, std::string_view passphrase) {
  if (auto ok = af::ensure_passphrase_length(passphrase); !ok) return fail(std::move(ok.error()));
  // Refuse a target the page may not write before the slow work, as the final write would.
  if (auto ok = file_io::check_write_target(path, {.failure_prefix = "", .kind = ErrorKind::Io});
      !ok)
    return fail(std::move(ok.error()));
  auto staging_id = reg::new_uuid_v4();
  if (!staging_id) return fail(std::move(staging_id.error()));
  const fs::path staging = company_dir / fmt::format("accountant-copy-{}.staging", *staging_id);
  remove_staging(staging);
  {
    auto conn = db.lock();
    if (auto f = backup::run(conn.raw(), "VACUUM INTO ?1", nullptr, {staging.string()})) {
      remove_staging(staging);
      return fail(db_error(*f));
    }
  }
  auto copy_id = reg::new_uuid_v4();
  if (!copy_id) {
    remove_staging(staging);
    return fail(std::move(copy_id.error()));
  }
  const std::string name = copy_company_name(staging);
  const std::string exported_at = local_minute_now();

  // The copy is sealed as it is read and written as it is sealed, a piece at a time: the
  // command holds one piece of the database, never the whole of it (nor its sealed bytes).
  auto written = [&]() -> Result<std::pair<af::Manifest, file_io::StagedFile>> {
    auto version = prepare_copy(staging, name, exported_at, *copy_id);
    if (!version) return fail(std::move(version.error()));
    af::Manifest manifest{af::kCopyFormatVersion, name, exported_at, *version,
                          std::string(kVersion)};
    auto sealer = accountant_seal::Sealer::begin(af::kCopyMagic, af::manifest_text(manifest),
                                                 passphrase);
    if (!sealer) return fail(std::move(sealer.error()));
    auto staged = file_io::StagedFile::write_pieces(
        path,
        [&](const file_io::StagedFile::PutPiece& put) -> Status {
          if (auto ok = put(sealer->head()); !ok) return ok;
          std::string sealed;
          Status step;
          const int read_error =
              file_io::read_in_pieces(staging, kPieceBytes, [&](std::string_view piece) {
                step = sealer->seal(piece, sealed);
                if (step) step = put(sealed);
                return step.has_value();
              });
          if (!step) return step;
          if (read_error != 0) return io_error(read_error);
          auto tag = sealer->finish();
          if (!tag) return fail(std::move(tag.error()));
          return put(*tag);
        },
        {.failure_prefix = "", .kind = ErrorKind::Io, .mode = 0600});
    if (!staged) return fail(std::move(staged.error()));
    return std::pair{std::move(manifest), std::move(*staged)};
  }();
  remove_staging(staging);
  if (!written) return fail(std::move(written.error()));
  if (auto placed = written->second.place(); !placed) return fail(std::move(placed.error()));
  {
    auto conn = db.lock();
    if (auto f = backup::run(conn.raw(),
                             "INSERT INTO accountant_copies_sent (copy_id, exported_at) "
                             "VALUES (?1, ?2)",
                             nullptr, {*copy_id, exported_at}))
      return fail(db_error(*f));
  }
  return std::move(written->first);
}

Result<af::Manifest> peek_accountant_copy(std::string_view path) {
  auto bytes = file_io::read_whole_file(fs::path(path), file_io::given_path(kMaxFileBytes));
  if (!bytes) return unreadable(bytes.error());
  auto copy = af::read_copy_container(*bytes);
  if (!copy) return fail(std::move(copy.error()));
  return std::move(copy->manifest);
}

Result<std::string> open_accountant_copy(const fs::path& data_root, std::string_view path,
                                         std::string_view passphrase, const CopyStageEnded& stage_ended_or_none) {
  const auto stage_ended = [&](std::string_view stage) {
    if (stage_ended_or_none) stage_ended_or_none(stage);
  };
  auto registry = reg::require_company_registry(data_root);
  if (!registry) return fail(std::move(registry.error()));
  auto id = reg::new_uuid_v4();
  if (!id) return fail(std::move(id.error()));
  const fs::path company_folder = reg::company_dir_path(data_root, *id);
  const fs::path folder = opening_folder(data_root, *id);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(AppError::other(file_io::os_error_text(ec.value())));
  FolderGuard guard(folder);

  auto bytes = file_io::read_whole_file(fs::path(path), file_io::given_path(kMaxFileBytes));
  if (!bytes) return unreadable(bytes.error());
  auto copy = af::read_copy_container(*bytes);
  if (!copy) return fail(std::move(copy.error()));
  const int latest = db::schema_version();
  if (copy->manifest.schema_version > latest)
    return fail(AppError::business_rule(fmt::format(
        "This copy was made by a newer Velquorn than this one (it is at version {} of the company "
        "file format; this app reads up to {}). Update Velquorn, then open it again.",
        copy->manifest.schema_version, latest)));
  auto opened = accountant_seal::open_container(copy->parts, passphrase);
  if (!opened) return fail(std::move(opened.error()));
  if (!*opened)
    return fail(AppError::business_rule(
        "That passphrase doesn't open this copy. Check it with the person who sent the file "
        "\u2014 and that the file arrived whole."));
  const std::string& plain = **opened;
  static constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};
  if (plain.size() < kSqliteMagic.size() || std::string_view(plain).substr(0, 16) != kSqliteMagic)
    return fail(AppError::other("The copy opened, but what is inside is not a company file."));

  const fs::path file = folder / reg::kDatabaseFileName;
  if (int e = file_io::replace_private_file(file, plain); e != 0) return io_error(e);
  stage_ended("written");
  auto verified = backup::verify_database_file(file);
  if (!verified)
    return fail(AppError::other("The copy could not be checked: " + verified.error().message));
  if (!*verified)
    return fail(AppError::other(
        "The copy opened but failed SQLite's integrity check. Ask for it to be exported again."));
  // Made by the accountant's build, whose derived objects this one's opening makes again.
  backup::forget_older_derived_objects(file);
  if (auto checked = check_copy_schema(file); !checked) return fail(std::move(checked.error()));
  {
    // Opened as the next start will open it, so a copy that start could not open is refused now.
    auto company = db::Database::open(file);
    if (!company) return fail(from_db_error(company.error()));
    if (!accountant_changes_service::detect_accountant_copy(**company))
      return fail(AppError::other(
          "The file opened but is not marked as an accountant's copy, so it will not be opened as "
          "one."));
  }

  stage_ended("checked");

  auto listed = *registry;
  listed.companies.push_back(
      {*id, copy->manifest.company_name + " (accountant's copy)",
       clock::local_timestamp_text(clock::now())});
  listed.active_id = *id;
  if (auto saved = reg::save_company_registry(listed, data_root); !saved)
    return fail(std::move(saved.error()));
  stage_ended("listed");
  fs::rename(folder, company_folder, ec);
  if (ec) {
    // The list goes back to what it was, so it never names a company without its folder.
    const std::string why = file_io::os_error_text(ec.value());
    (void)reg::save_company_registry(*registry, data_root);
    return fail(AppError::other(fmt::format("The copy could not be put in place: {}", why)));
  }
  guard.keep();
  return *id;
}

void settle_unfinished_copies(const fs::path& data_root) {
  const fs::path companies = data_root / reg::kCompaniesFolderName;
  std::error_code ec;
  fs::directory_iterator it(companies, ec);
  if (ec) return;
  std::vector<std::pair<fs::path, std::string>> found;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kOpeningStart)) continue;
    const std::string id = name.substr(kOpeningStart.size());
    // Only a name this program made: the mark and an id in the form it writes.
    if (!reg::is_canonical_uuid(id) || it->symlink_status(ec).type() != fs::file_type::directory) continue;
    found.emplace_back(it->path(), id);
  }
  if (found.empty()) return;
  const auto registry = reg::load_company_registry(data_root);
  for (const auto& [opening, id] : found) {
    const bool named = registry && std::ranges::any_of(registry->companies, [&](const auto& c) { return c.id == id; });
    const fs::path place = reg::company_dir_path(data_root, id);
    if (named && fs::symlink_status(place, ec).type() == fs::file_type::not_found) {
      fs::rename(opening, place, ec);
      if (!ec) continue;
    }
    fs::remove_all(opening, ec);
  }
}

}  // namespace velquorn::accountant_copy_service
