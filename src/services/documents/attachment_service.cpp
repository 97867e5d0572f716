/*
 * Keeps attached files in a company folder and their descriptions in the attachments table.
 * Storing checks the content, writes the file and then inserts the row that names it; deleting
 * goes the other way, row first and file second. Both wrap their row change in
 * audit_service::write_audited, so the change and its audit entry belong together. Reading the
 * content starts from the row as well, because the stored file name is known only there. The
 * database lock is taken for the row work in each function and is not held while a file is read or
 * removed.
 */
#include "services/documents/attachment_service.h"

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "common/file_io.h"
#include "db/all_rows.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "services/storage/stored_files.h"
#include "services/security/audit_service.h"

namespace velquorn::attachment_service {

namespace {

constexpr std::string_view kFolder = "attachments";

// Derived from the database's own path, so reading and deleting look beside the open company file.
// store_attachment is handed its company folder by the caller instead, and the two must agree for
// a stored file to be found again.
std::filesystem::path attachments_folder(const db::Database& db) {
  return stored_files::company_folder_of(db.path()) / std::string(kFolder);
}

}  // namespace

std::optional<std::string> mime_type_for_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  // A name without a dot is looked up whole, so "pdf" is treated like "report.PDF";
  // "archive.tar.gz" is looked up as "gz".
  std::string piece(dot == std::string_view::npos ? name : name.substr(dot + 1));
  for (char& c : piece)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return stored_files::media_type(piece, stored_files::MediaTable::documents);
}

Result<std::int64_t> store_attachment(db::Database& db, const std::filesystem::path& company_dir,
                                      std::string_view entity_type, std::int64_t entity_id,
                                      std::string_view original_name, std::string_view bytes,
                                      const std::optional<std::string>& mime_type,
                                      const std::optional<std::string>& description) {
  // Size and media type are checked before the folder is made, so a refused file leaves nothing on
  // disk.
  if (bytes.size() > stored_files::kMaxFileBytes)
    return fail(AppError::other("Failed to save attachment: " + stored_files::failure_text(EFBIG)));
  // A file is kept only as the kind its name says it is (an executable named .png is refused).
  auto kept_type = stored_files::checked_media_type(bytes, mime_type, stored_files::MediaTable::documents);
  if (!kept_type) return fail(std::move(kept_type.error()));
  auto folder =
      stored_files::ensure_folder(company_dir, kFolder, "Failed to create attachments directory: ");
  if (!folder) return fail(std::move(folder.error()));
  const auto extension =
      stored_files::stored_extension(original_name, stored_files::ExtensionRule::after_last_dot);
  // The file has to exist before the insert, because the row records the name and path chosen
  // here.
  auto file = stored_files::write_new(*folder, extension, bytes, "Failed to save attachment: ");
  if (!file) return fail(std::move(file.error()));
  // The first function inserts the row and returns its id; the second receives that id to build
  // the audit entry, which cannot be written earlier because the id does not exist yet.
  auto id = audit_service::write_audited(
      db,
      [&]() -> Result<std::int64_t> {
        auto conn = db.lock();
        if (auto r = db::execute(
                conn,
                "INSERT INTO attachments (entity_type, entity_id, file_name, original_name, "
                "file_path, file_size, mime_type, description, is_encrypted) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0)",
                std::string(entity_type), entity_id, file->file_name, std::string(original_name),
                stored_files::path_text(file->path), static_cast<std::int64_t>(bytes.size()),
                *kept_type, description);
            !r)
          return fail(std::move(r.error()));
        // Read under the same lock as the insert, so that another insert through this database
        // cannot come between and change the answer.
        return conn.last_insert_rowid();
      },
      [&](std::int64_t made) {
        json values = json::object();
        values["entity_type"] = entity_type;
        values["original_name"] = original_name;
        // With the replace handler a byte in the name that is not UTF-8 becomes a replacement
        // character; the default handler would throw here.
        return audit_service::AuditRow{"attachments", made, "INSERT", std::nullopt,
                                       values.dump(-1, ' ', false, json::error_handler_t::replace)};
      });
  // Without its row the file could not be reached again. The result of the removal is dropped so
  // that the caller gets the error that stopped the insert.
  if (!id) (void)stored_files::remove_file(file->path);
  return id;
}

Result<std::optional<models::Attachment>> load_attachment(db::Database& db, std::int64_t id) {
  auto conn = db.lock();
  return db::query_one(conn,
                       "SELECT id, entity_type, entity_id, file_name, original_name, file_path, "
                       "file_size, mime_type, description, is_encrypted, uploaded_by, created_at "
                       "FROM attachments WHERE id = ?1",
                       models::map_attachment_row, id);
}

Result<Content> load_attachment_content(db::Database& db, std::int64_t id) {
  auto row = load_attachment(db, id);
  if (!row) return fail(std::move(row.error()));
  // There are two levels: the outer result tells whether the query worked, the inner optional
  // whether a row has this id.
  if (!*row) return fail(AppError::other("Attachment not found"));
  auto bytes = stored_files::read_stored(attachments_folder(db), (*row)->file_name);
  if (!bytes)
    return fail(AppError::other("Failed to read attachment file: " +
                                stored_files::failure_text(bytes.error())));
  return Content{std::move(**row), std::move(*bytes)};
}

Status delete_attachment_and_file(db::Database& db, std::int64_t id) {
  // The file name is read before the row is deleted, as it is needed afterwards and stands nowhere
  // else. An unknown id fails here, before anything is deleted or a file is touched.
  auto gone = audit_service::write_audited(
      db,
      [&]() -> Result<std::string> {
        auto conn = db.lock();
        auto name = db::found_or(
            db::query_one(conn, "SELECT file_name FROM attachments WHERE id = ?1",
                          [](const db::Statement& st) { return st.get_text(0); }, id),
            AppError::not_found(fmt::format("Attachment {} not found", id)));
        if (!name) return fail(std::move(name.error()));
        if (auto r = db::execute(conn, "DELETE FROM attachments WHERE id = ?1", id); !r)
          return fail(std::move(r.error()));
        return name;
      },
      [&](const std::string&) {
        return audit_service::AuditRow{"attachments", id, "DELETE", std::string(), std::nullopt};
      });
  if (!gone) return fail(std::move(gone.error()));
  // A row naming a file outside the folder (a copy's foreign path) removes nothing.
  const auto path = stored_files::file_in(attachments_folder(db), *gone);
  // A name that gives no path inside the folder is treated as a file that does not exist. Either
  // way the row is already gone, so a failure here is only printed and the call still succeeds.
  const int err = path ? stored_files::remove_file(*path) : ENOENT;
  if (err != 0)
    fmt::print(stderr, "Warning: Failed to delete attachment file: {}\n", file_io::os_error_text(err));
  return {};
}

Result<std::vector<models::AttachmentInfo>> query_attachments(db::Database& db,
                                                              std::string_view entity_type,
                                                              std::int64_t entity_id) {
  auto conn = db.lock();
  // The id settles the order of attachments made at the same recorded time, with the later one
  // first.
  return db::query_all(conn,
                       "SELECT id, original_name, file_size, mime_type, description, created_at "
                       "FROM attachments WHERE entity_type = ?1 AND entity_id = ?2 "
                       "ORDER BY created_at DESC, id DESC",
                       models::map_attachment_info_row, std::string(entity_type), entity_id);
}

Status update_attachment_description(db::Database& db, std::int64_t id, std::string_view description) {
  auto conn = db.lock();
  return db::execute(conn, "UPDATE attachments SET description = ?1 WHERE id = ?2",
                     std::string(description), id);
}

}  // namespace velquorn::attachment_service
