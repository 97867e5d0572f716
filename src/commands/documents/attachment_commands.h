#pragma once
// The attachment commands: files attached to any record of the books, listed, added, downloaded,
// described and deleted. Every refusal is a plain sentence, without an error kind's prefix.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_header.h"
#include "common/command_contract.h"
#include "common/error.h"
#include "common/file_bytes.h"
#include "common/json.h"
#include "models/documents/attachment.h"

namespace velquorn::app {
class CommandTable;
struct CompanyDir;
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

// The area whose grant a remote user needs for the files of a kind of record, from the kind, or
// from the arguments' `entityType`.
ReachedArea area_of_kind(std::string_view entity_type);
ReachedArea area_of_args(const json& args);
// The stored size of the attachment the arguments' `attachmentId` names; none when there is no row.
std::optional<std::uint64_t> stored_size(db::Database& db, const json& args);

}  // namespace attachment_commands

}  // namespace velquorn
