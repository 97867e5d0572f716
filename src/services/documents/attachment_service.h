#pragma once
// Files attached to any record of the books, by the record's kind word and id: kept in the
// company's `attachments` folder, one row of `attachments` each. Nothing ties an attachment to
// its record: the record need not exist, and deleting it leaves its attachments.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "db/database.h"
#include "models/documents/attachment.h"

namespace velquorn::attachment_service {

// The media type of the last dot piece of the whole name, lower-cased.
std::optional<std::string> mime_type_for_extension(std::string_view name);

// Writes the file and inserts its row with its audit entry, in one transaction; a row that cannot
// be inserted takes its file with it. A file whose content is not the kind its media type names is
// refused first (stored_files::checked_media_type), and an image or PDF keeps its content's type.
Result<std::int64_t> store_attachment(db::Database& db, const std::filesystem::path& company_dir,
                                      std::string_view entity_type, std::int64_t entity_id,
                                      std::string_view original_name, std::string_view bytes,
                                      const std::optional<std::string>& mime_type,
                                      const std::optional<std::string>& description);

Result<std::optional<models::Attachment>> load_attachment(db::Database& db, std::int64_t id);

struct Content {
  models::Attachment attachment;
  std::string bytes;
};
// "Attachment not found"; "Failed to read attachment file: {reason}".
Result<Content> load_attachment_content(db::Database& db, std::int64_t id);

// The row (with its audit entry), then the file; a file that cannot be removed is a warning on
// the standard error stream.
Status delete_attachment_and_file(db::Database& db, std::int64_t id);

Result<std::vector<models::AttachmentInfo>> query_attachments(db::Database& db,
                                                              std::string_view entity_type,
                                                              std::int64_t entity_id);

Status update_attachment_description(db::Database& db, std::int64_t id, std::string_view description);

}  // namespace velquorn::attachment_service
