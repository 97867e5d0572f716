#pragma once
// The receipt inbox: receipt files kept in the company's `receipts` folder, one row of `receipts`
// each, from upload through review to a bill (processed) or the bin (discarded).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "db/database.h"
#include "models/purchases/receipt.h"

namespace velquorn::receipt_service {

// `receipts` inside the company folder, made when missing.
// Failure: "Failed to create receipts directory: {reason}".
Result<std::filesystem::path> ensure_receipts_dir(const std::filesystem::path& company_dir);
// The receipts folder of the company whose database this is (it lies beside the file).
std::filesystem::path receipts_folder(const db::Database& db);

Result<std::int64_t> insert_receipt(db::Database& db, std::string_view file_name,
                                    std::string_view original_name, std::string_view file_path,
                                    std::int64_t file_size, const std::optional<std::string>& mime_type);

// Both uploads keep a file only when it is an image or a PDF by its content, and keep the media
// type of that content: neither the name nor what a sender says of the file counts.
//
// A regular file that lies on this machine, copied into the inbox as a pending receipt (no audit
// entry).
Result<std::int64_t> upload_receipt_from_path(db::Database& db, const std::filesystem::path& company_dir,
                                              std::string_view file_path);
// Bytes sent with the name the file had, stored as a pending receipt with its audit entry in the
// insert's transaction. The sender's media type is not kept.
Result<std::int64_t> store_receipt_bytes(db::Database& db, const std::filesystem::path& company_dir,
                                         std::string_view original_name, std::string_view bytes,
                                         const std::optional<std::string>& mime_type);

// NotFound "Receipt {id} not found" for any failure.
Result<models::Receipt> load_receipt(db::Database& db, std::int64_t id);
Result<std::vector<models::ReceiptListRow>> query_receipts(db::Database& db,
                                                           const models::ReceiptFilter& filter);

Result<std::int64_t> count_pending_receipts(db::Database& db);
Status set_receipt_status(db::Database& db, std::int64_t id, models::ReceiptStatus status,
                          std::optional<std::int64_t> bill_id);

// Saves the reviewed fields, the status and the bill link; nothing about the file changes.
Status update_receipt_row(db::Database& db, const models::Receipt& receipt);

// The stored name and path of a deleted row.
struct DeletedFile {
  std::string file_name;
  std::string file_path;
};
// Reads the row's file and deletes the row under one hold of the lock.
Result<DeletedFile> delete_receipt_row(db::Database& db, std::int64_t id);
// The row (with its audit entry), then its file; a file that cannot be removed is a warning on
// the standard error stream.
Status delete_receipt(db::Database& db, std::int64_t id);

// The stored file's bytes. Failure: "Failed to read receipt file: {reason}".
Result<std::string> receipt_image(db::Database& db, std::int64_t id);

}  // namespace velquorn::receipt_service
