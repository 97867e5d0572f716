/*
 * Keeps each receipt as a file in the company's receipts folder paired with a row in the receipts
 * table. An upload checks the content, writes the file and then inserts the row, taking the file
 * away again if that fails. A deletion goes the other way, row first and file second, so a failure
 * in between leaves a stray file and not a row pointing at nothing. Reads find the file through
 * the row's stored name, joined to the folder derived from the database's path.
 */
#include "services/purchases/receipt_service.h"

#include <cstdio>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/execute.h"
#include "db/list_search.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "services/storage/stored_files.h"
#include "services/security/audit_service.h"

namespace velquorn::receipt_service {

namespace {

// Used both when files are written and when they are looked up; changing it would make receipts
// already stored impossible to find.
constexpr std::string_view kFolder = "receipts";

// Without the replace handler, dump throws on text that is not valid UTF-8, and original names
// come from outside.
std::string compact(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// The last component of a path the page names, split on both separators, as a name to show.
std::string original_name_of(std::string_view file_path) {
  // "C:\scans\june.pdf" becomes "june.pdf" on any platform, and a path ending in a separator
  // becomes "receipt". The result is only a label; the file is opened by the full path.
  const auto cut = file_path.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? file_path : file_path.substr(cut + 1);
  if (last.empty() || last == "." || last == "..") return "receipt";
  return unicode::repair_utf8(last);
}

// A receipt is a photograph or a PDF by its content, whatever its name or the sender says: the
// OCR program reads anything else as a list of other files to read.
Result<std::optional<std::string>> receipt_media_type(std::string_view bytes) {
  return stored_files::checked_media_type(bytes, std::nullopt, stored_files::MediaTable::images_and_pdf);
}

// The stored file and its row, or neither: a row that cannot be inserted takes its file with it.
template <class Insert>
Result<std::int64_t> keep_with_row(const stored_files::Written& file, Insert&& insert) {
  // The result of the removal is ignored because the insert's error is the one the caller needs to
  // see.
  auto id = insert();
  if (!id) (void)stored_files::remove_file(file.path);
  return id;
}

}  // namespace

Result<std::filesystem::path> ensure_receipts_dir(const std::filesystem::path& company_dir) {
  return stored_files::ensure_folder(company_dir, kFolder, "Failed to create receipts directory: ");
}

// Only computes the path and creates nothing. Uploads receive their company folder as an argument,
// so it must be the one that holds this database, or the stored file will not be found here.
std::filesystem::path receipts_folder(const db::Database& db) {
  return stored_files::company_folder_of(db.path()) / std::string(kFolder);
}

// Every receipt starts as 'pending', which count_pending_receipts counts. The vendor, amount and
// date are not set here; update_receipt_row writes them.
Result<std::int64_t> insert_receipt(db::Database& db, std::string_view file_name,
                                    std::string_view original_name, std::string_view file_path,
                                    std::int64_t file_size, const std::optional<std::string>& mime_type) {
  auto conn = db.lock();
  return db::insert(conn,
                    "INSERT INTO receipts (file_name, original_name, file_path, file_size, "
                    "mime_type, status) VALUES (?1, ?2, ?3, ?4, ?5, 'pending')",
                    std::string(file_name), std::string(original_name), std::string(file_path),
                    file_size, mime_type);
}

Result<std::int64_t> upload_receipt_from_path(db::Database& db, const std::filesystem::path& company_dir,
                                              std::string_view file_path) {
  auto folder = ensure_receipts_dir(company_dir);
  if (!folder) return fail(std::move(folder.error()));
  const std::string original_name = original_name_of(file_path);
  // The size limit is given to the reader, so an oversized file comes back as an error and not as
  // bytes to check afterwards.
  auto bytes = file_io::read_whole_file(std::filesystem::path(std::string(file_path)),
                                        file_io::given_path(stored_files::kMaxFileBytes));
  if (!bytes) {
    const auto& e = bytes.error();
    // A device, a pipe or a folder: none of them is a file to copy.
    if (e.not_regular) return fail(AppError::other("Failed to read file: The path is not a regular file"));
    if (e.nul_in_path) return fail(AppError::other("Failed to read file: " + std::string(file_io::kNulInPathText)));
    // Going over the limit is worded as EFBIG, the same text that store_receipt_bytes gives for
    // too many bytes.
    return fail(AppError::other("Failed to read file: " +
                                stored_files::failure_text(e.over_limit ? EFBIG : e.error_number)));
  }
  auto mime = receipt_media_type(*bytes);
  if (!mime) return fail(std::move(mime.error()));
  const auto extension =
      stored_files::stored_extension(file_path, stored_files::ExtensionRule::after_last_dot);
  auto file = stored_files::write_new(*folder, extension, *bytes, "Failed to save receipt: ");
  if (!file) return fail(std::move(file.error()));
  // The lambda holds references to the locals above, which is sound because keep_with_row calls it
  // before returning.
  return keep_with_row(*file, [&] {
    return insert_receipt(db, file->file_name, original_name, stored_files::path_text(file->path),
                          static_cast<std::int64_t>(bytes->size()), *mime);
  });
}

Result<std::int64_t> store_receipt_bytes(db::Database& db, const std::filesystem::path& company_dir,
                                         std::string_view original_name, std::string_view bytes,
                                         const std::optional<std::string>& /*sender's type*/) {
  // The size and the content are checked before the folder is made, so a refused upload leaves
  // nothing on disk.
  if (bytes.size() > stored_files::kMaxFileBytes)
    return fail(AppError::other("Failed to save receipt: " + stored_files::failure_text(EFBIG)));
  auto mime = receipt_media_type(bytes);
  if (!mime) return fail(std::move(mime.error()));
  auto folder = ensure_receipts_dir(company_dir);
  if (!folder) return fail(std::move(folder.error()));
  const auto extension =
      stored_files::stored_extension(original_name, stored_files::ExtensionRule::last_dot_piece);
  auto file = stored_files::write_new(*folder, extension, bytes, "Failed to save receipt: ");
  if (!file) return fail(std::move(file.error()));
  return keep_with_row(*file, [&] {
    // The audited write sits inside keep_with_row, so any error it returns, not just one from the
    // insert, takes the file away again.
    return audit_service::write_audited(
        db,
        [&] {
          return insert_receipt(db, file->file_name, original_name,
                                stored_files::path_text(file->path),
                                static_cast<std::int64_t>(bytes.size()), *mime);
        },
        [&](std::int64_t id) {
          // Built after the insert, since the audit row needs the new id.
          return audit_service::AuditRow{"receipts", id, "INSERT", std::nullopt,
                                         compact(json{{"original_name", original_name}})};
        });
  });
}

Result<models::Receipt> load_receipt(db::Database& db, std::int64_t id) {
  auto conn = db.lock();
  auto row = db::query_one(conn, "SELECT * FROM receipts WHERE id = ?1",
                           models::map_row<models::Receipt>, id);
  if (!row || !*row) return fail(AppError::not_found(fmt::format("Receipt {} not found", id)));
  // The first star opens the Result and the second the optional row; both were checked above.
  return std::move(**row);
}

Result<std::vector<models::ReceiptListRow>> query_receipts(db::Database& db,
                                                           const models::ReceiptFilter& f) {
  // The constant condition lets each filter below append its own " AND", whichever of them are
  // set.
  db::ParamQuery q{
      "SELECT id, original_name, file_size, mime_type, status, vendor_name, amount, receipt_date, "
      "bill_id, created_at FROM receipts WHERE 1=1",
      {}};
  if (f.status) q.add(" AND status = ?", *f.status);
  // add_search can refuse the search text, and that error goes to the caller before any query
  // runs.
  if (f.vendor_name) {
    if (auto added = db::add_search(q, " AND vendor_name LIKE ?", *f.vendor_name); !added)
      return fail(std::move(added.error()));
  }
  // Both bounds are inclusive and compare as text, which follows the calendar for "YYYY-MM-DD". A
  // receipt without a date drops out as soon as either bound is set, because a comparison with
  // NULL is not true in SQL.
  if (f.date_from) q.add(" AND receipt_date >= ?", *f.date_from);
  if (f.date_to) q.add(" AND receipt_date <= ?", *f.date_to);
  // The id settles ties, so receipts created at the same moment keep a stable order.
  q.sql += " ORDER BY created_at DESC, id DESC";
  auto conn = db.lock();
  return db::query_all(conn, q, models::map_row<models::ReceiptListRow>);
}

Result<std::int64_t> count_pending_receipts(db::Database& db) {
  auto conn = db.lock();
  return db::one_row(db::query_int64(conn, "SELECT COUNT(*) FROM receipts WHERE status = 'pending'"));
}

// The bill link is written together with the status, so a call without a bill_id clears an earlier
// link.
Status set_receipt_status(db::Database& db, std::int64_t id, models::ReceiptStatus status,
                          std::optional<std::int64_t> bill_id) {
  // Marking a receipt with the status it already has is no change to its history.
  return audit_service::write_keeping_history_of_changes(db, "receipts", id, {}, [&] {
    auto conn = db.lock();
    return db::execute(conn,
                       "UPDATE receipts SET status = ?1, bill_id = ?2, updated_at = datetime('now') "
                       "WHERE id = ?3",
                       std::string(models::as_str(status)), bill_id, id);
  });
}

Status update_receipt_row(db::Database& db, const models::Receipt& r) {
  if (!r.id) return fail(AppError::validation("Receipt ID required"));
  return audit_service::write_keeping_history_of_changes(db, "receipts", *r.id, {}, [&] {
    auto conn = db.lock();
    // Writes all of these columns at once, so pass the complete record: an optional left empty
    // overwrites what was stored. The columns describing the file are left alone.
    return db::execute(conn,
                       "UPDATE receipts SET vendor_name = ?1, amount = ?2, receipt_date = ?3, "
                       "category = ?4, notes = ?5, status = ?6, bill_id = ?7, "
                       "updated_at = datetime('now') WHERE id = ?8",
                       r.vendor_name, r.amount, r.receipt_date, r.category, r.notes,
                       std::string(models::as_str(r.status)), r.bill_id, *r.id);
  });
}

// The file's name and path are read before the row goes, since nothing else tells the caller which
// file to remove. One lock covers both statements.
Result<DeletedFile> delete_receipt_row(db::Database& db, std::int64_t id) {
  auto conn = db.lock();
  auto row = db::found_or(db::query_one(
      conn, "SELECT file_name, file_path FROM receipts WHERE id = ?1",
      [](const db::Statement& st) -> Result<DeletedFile> {
        auto name = st.get_text(0);
        if (!name) return fail(std::move(name.error()));
        auto path = st.get_text(1);
        if (!path) return fail(std::move(path.error()));
        return DeletedFile{std::move(*name), std::move(*path)};
      },
      id),
      AppError::not_found(fmt::format("Receipt {} not found", id)));
  if (!row) return fail(std::move(row.error()));
  if (auto r = db::execute(conn, "DELETE FROM receipts WHERE id = ?1", id); !r)
    return fail(std::move(r.error()));
  return row;
}

Status delete_receipt(db::Database& db, std::int64_t id) {
  // Read before the deletion, because the history entry needs the name the row had. A missing
  // receipt is reported by delete_receipt_row further down.
  std::optional<std::string> old_values;
  if (auto before = load_receipt(db, id))
    old_values = compact(json{{"original_name", before->original_name}});
  else
    old_values = std::string();
  auto gone = audit_service::write_audited(
      db, [&] { return delete_receipt_row(db, id); },
      [&](const DeletedFile&) {
        return audit_service::AuditRow{"receipts", id, "DELETE", old_values, std::nullopt};
      });
  if (!gone) return fail(std::move(gone.error()));
  // A row naming a file outside the folder (a copy's foreign path) removes nothing.
  const auto path = stored_files::file_in(receipts_folder(db), gone->file_name);
  const int err = path ? stored_files::remove_file(*path) : ENOENT;
  // Only a warning: the row is already gone, so failing here would report a deletion that did
  // happen as one that did not. A file already missing ends up here too.
  if (err != 0)
    fmt::print(stderr, "Warning: Failed to delete receipt file: {}\n", file_io::os_error_text(err));
  return {};
}

// Answers the raw bytes of whatever was stored, a PDF as well as an image; the whole file is held
// in memory.
Result<std::string> receipt_image(db::Database& db, std::int64_t id) {
  auto receipt = load_receipt(db, id);
  if (!receipt) return fail(std::move(receipt.error()));
  auto bytes = stored_files::read_stored(receipts_folder(db), receipt->file_name);
  if (!bytes)
    return fail(AppError::other("Failed to read receipt file: " + stored_files::failure_text(bytes.error())));
  return std::move(*bytes);
}

}  // namespace velquorn::receipt_service
