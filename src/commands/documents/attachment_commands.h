#pragma once
// The attachment commands: files attached to any record of the books, listed, added, downloaded,
// described and deleted. Every refusal is a plain sentence, without an error kind's prefix.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/file_bytes.h"
#include "common/json.h"
#include "models/documents/attachment.h"

namespace velquorn::app {
class CommandTable;
struct CompanyDir;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_attachment_commands(app::CommandTable& table);

namespace attachment_commands {

Result<std::int64_t> upload_attachment(app::CompanyDir& dir, db::Database& db,
                                       std::string entity_type, std::int64_t entity_id,
                                       std::string original_name, file_bytes::FileBytes file,
                                       std::optional<std::string> description);
Result<std::vector<models::AttachmentInfo>> get_attachments(db::Database& db, std::string entity_type,
                                                            std::int64_t entity_id);
Result<models::AttachmentDownload> download_attachment(db::Database& db, std::int64_t attachment_id);
Status update_attachment_description(db::Database& db, std::int64_t attachment_id,
                                     std::string description);
Status delete_attachment(db::Database& db, std::int64_t attachment_id);

}  // namespace attachment_commands

}  // namespace velquorn
