#pragma once
// The receipt inbox commands: uploads, the list and one receipt, reading a receipt's text, the
// review actions, edits, the stored image and deletion.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/file_bytes.h"
#include "common/json.h"
#include "models/purchases/receipt.h"

namespace velquorn::app {
class CommandTable;
struct CompanyDir;
}

namespace velquorn {

void register_receipt_commands(app::CommandTable& table);

namespace receipt_commands {

Result<std::int64_t> upload_receipt_from_path(app::CompanyDir& dir, db::Database& db,
                                              std::string file_path);
Result<std::int64_t> upload_receipt(app::CompanyDir& dir, db::Database& db,
                                    std::string original_name, file_bytes::FileBytes file,
                                    std::optional<std::string> mime_type);
Result<std::vector<models::ReceiptListRow>> get_receipts(db::Database& db,
                                                         std::optional<models::ReceiptFilter> filter);
Result<models::ReceiptScan> scan_receipt(db::Database& db, std::int64_t id);
Status discard_receipt(db::Database& db, std::int64_t id);
Status mark_receipt_processed(db::Database& db, std::int64_t receipt_id, std::int64_t bill_id);
Result<file_bytes::Download> get_receipt_image(db::Database& db, std::int64_t id);
// The size of the receipt's stored file, read before a host answers it; none when there is no
// such receipt or file.
std::optional<std::uint64_t> stored_image_size(db::Database& db, const json& args);

}  // namespace receipt_commands

}  // namespace velquorn
