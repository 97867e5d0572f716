/*
 * Takes in receipts as uploaded bytes or from a path, lists and scans them, and moves them to
 * processed or discarded. The handlers translate arguments and errors, while the receipt service
 * does the storing and the status changes and the OCR service reads the image. Uploads are given
 * the company folder from shared state; scanning and sizing instead ask the service for the
 * receipts folder by way of the database. Serving an image has a companion function that finds its
 * size without loading the bytes.
 */
#include "commands/purchases/receipt_commands.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "app/command_table.h"
#include "app/shared_state.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/purchases/receipt_ocr_service.h"
#include "services/purchases/receipt_service.h"
#include "services/storage/stored_files.h"

namespace velquorn {

namespace receipt_commands {

Result<std::int64_t> upload_receipt_from_path(app::CompanyDir& dir, db::Database& db,
                                              std::string file_path) {
  return receipt_service::upload_receipt_from_path(db, dir.path, file_path);
}

Result<std::int64_t> upload_receipt(app::CompanyDir& dir, db::Database& db,
                                    std::string original_name, file_bytes::FileBytes file,
                                    std::optional<std::string> mime_type) {
  // The argument carries a result, not plain bytes, so a failure to read it arrives here as an
  // error. It must be tested before the dereference in the next call.
  if (!file.bytes) return fail(std::move(file.bytes.error()));
  return receipt_service::store_receipt_bytes(db, dir.path, original_name, *file.bytes, mime_type);
}

Result<std::vector<models::ReceiptListRow>> get_receipts(db::Database& db,
                                                         std::optional<models::ReceiptFilter> filter) {
  // No filter at all is treated as a default-built one, so the service doesn't have to handle the
  // missing case.
  return receipt_service::query_receipts(db, filter.value_or(models::ReceiptFilter{}));
}

// The row comes first because the scanner needs the receipt as well as the folder. The scan is
// only returned; this function stores nothing from it.
Result<models::ReceiptScan> scan_receipt(db::Database& db, std::int64_t id) {
  auto receipt = receipt_service::load_receipt(db, id);
  if (!receipt) return fail(std::move(receipt.error()));
  return receipt_ocr_service::scan_receipt_file(receipt_service::receipts_folder(db), *receipt);
}

Status discard_receipt(db::Database& db, std::int64_t id) {
  // No bill goes with a discarded receipt, hence the empty last argument; processing passes the
  // bill's id in the same place.
  return receipt_service::set_receipt_status(db, id, models::ReceiptStatus::Discarded, std::nullopt);
}

Status mark_receipt_processed(db::Database& db, std::int64_t receipt_id, std::int64_t bill_id) {
  return receipt_service::set_receipt_status(db, receipt_id, models::ReceiptStatus::Processed, bill_id);
}

Result<file_bytes::Download> get_receipt_image(db::Database& db, std::int64_t id) {
  auto bytes = receipt_service::receipt_image(db, id);
  if (!bytes) return fail(std::move(bytes.error()));
  return file_bytes::Download{std::move(*bytes)};
}

// Every failure gives an empty answer, never an error: an id that is missing or not a whole
// number, no such row, no file, or a size that can't be read. So `{"id": 7}` is looked up, while
// `{"id": "7"}` stops at the first check.
std::optional<std::uint64_t> stored_image_size(db::Database& db, const json& args) {
  const auto id = args.find("id");
  if (id == args.end() || !id->is_number_integer()) return std::nullopt;
  auto receipt = receipt_service::load_receipt(db, id->get<std::int64_t>());
  if (!receipt) return std::nullopt;
  // The row names the file; its name is the host's own, looked up inside the receipts folder only.
  const auto path = stored_files::file_in(receipt_service::receipts_folder(db), receipt->file_name);
  if (!path) return std::nullopt;
  std::error_code ec;
  // The overload with an error code doesn't throw. The file may vanish between the lookup and this
  // call, and that must end as an empty answer too.
  const auto size = std::filesystem::file_size(*path, ec);
  if (ec) return std::nullopt;
  return size;
}

}  // namespace receipt_commands

void register_receipt_commands(app::CommandTable& table) {
  using namespace registering;
  namespace rc = receipt_commands;
  const auto db = state<db::Database>("db");
  // Only the two upload commands use the company folder.
  const auto dir = state<app::CompanyDir>("appDataDir");
  constexpr auto Async = CommandKind::Async;

  table.add("get_receipts", app::Contract{Area::purchasing, Effect::read}.record("ReceiptListArgs"), Async, &rc::get_receipts, db,
            opt<models::ReceiptFilter>("filter"));
  table.add("get_receipt", app::Contract{Area::purchasing, Effect::read}.record("IdArgs"), Async, &receipt_service::load_receipt, db,
            arg<std::int64_t>("id"));
  // Through a host, the bytes come first (base64, or a list of byte values), and the new row is
  // finished by its id.
  table.add("upload_receipt",
            app::Contract{Area::purchasing, Effect::write}
                .file("upload_receipt")
                .record("UploadReceiptArgs")
                .takes_upload("fileDataBase64")
                .writes({.table = "receipts", .finish = Finish::write}),
            Async, &rc::upload_receipt, dir,
            db, arg<std::string>("originalName"), arg<file_bytes::FileBytes>("fileDataBase64"),
            opt<std::string>("mimeType"));
  // Shares the file name `upload_receipt` with the entry above, but takes a path in place of bytes
  // and declares no record and no host write.
  table.add("upload_receipt_from_path",
            app::Contract{Area::purchasing, Effect::write}.file("upload_receipt"),
            Async,
            &rc::upload_receipt_from_path, dir, db, arg<std::string>("filePath"));
  table.add("update_receipt", app::Contract{Area::purchasing, Effect::write}.record("ReceiptArgs").writes({.table = "receipts", .finish = Finish::write, .id_path = "receipt.id", .missing_id = {"validation", "Validation error: Receipt ID required"}}), Async, &receipt_service::update_receipt_row, db,
            arg<models::Receipt>("receipt"));
  table.add("delete_receipt",
            app::Contract{Area::purchasing, Effect::write}.record("IdArgs").writes(
                {.table = "receipts", .finish = Finish::write, .id_path = "id"}),
            Async, &receipt_service::delete_receipt, db, arg<std::int64_t>("id"));
  // The size function is given the raw arguments, so it looks up `id` itself and has to use the
  // same name as the argument bound here.
  table.add("get_receipt_image",
            app::Contract{Area::purchasing, Effect::read}
                .file("get_receipt_image")
                .record("IdArgs")
                .answers_stored_file(&rc::stored_image_size),
            Async, &rc::get_receipt_image,
            db, arg<std::int64_t>("id"));
  // Two rows are named: `receiptId` is the one changed and `billId` its parent. With 4 and 9,
  // receipt 4 becomes processed against bill 9. Both are plain integers, so the binding order must
  // follow the handler.
  table.add("mark_receipt_processed", app::Contract{Area::purchasing, Effect::write}.record("ProcessedArgs").writes({.table = "receipts", .finish = Finish::write, .id_path = "receiptId", .parent = {.table = "bills", .id_path = "billId"}}), Async,
            &rc::mark_receipt_processed, db, arg<std::int64_t>("receiptId"),
            arg<std::int64_t>("billId"));
  // Discarding sets a status through the service, whereas `delete_receipt` is a command of its
  // own.
  table.add("discard_receipt", app::Contract{Area::purchasing, Effect::write}.record("IdArgs").writes({.table = "receipts", .finish = Finish::write, .id_path = "id"}), Async, &rc::discard_receipt, db,
            arg<std::int64_t>("id"));
  table.add("get_pending_receipts_count", {Area::purchasing, Effect::read}, Async,
            &receipt_service::count_pending_receipts, db);
  // Nothing is bound here, not even the database, because the question is about the OCR program
  // and not about a receipt.
  table.add("check_ocr_available", {Area::purchasing, Effect::read}, Async,
            &receipt_ocr_service::tesseract_available);
  // Marked as long-running, and a read because the scan is handed back and not saved by the
  // handler.
  table.add("scan_receipt", app::Contract{Area::purchasing, Effect::read}.long_running().record("IdArgs"), Async, &rc::scan_receipt, db,
            arg<std::int64_t>("id"));
}

}  // namespace velquorn
