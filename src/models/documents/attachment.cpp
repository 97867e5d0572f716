#include "models/documents/attachment.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

Result<Attachment> map_attachment_row(const db::Statement& st) {
  using namespace rows;
  Attachment a;
  VQ_READ(a.id, int64(st, "id"));
  VQ_READ(a.entity_type, text(st, "entity_type"));
  VQ_READ(a.entity_id, int64(st, "entity_id"));
  VQ_READ(a.file_name, text(st, "file_name"));
  VQ_READ(a.original_name, text(st, "original_name"));
  VQ_READ(a.file_path, text(st, "file_path"));
  VQ_READ(a.file_size, int64(st, "file_size"));
  VQ_READ(a.mime_type, opt_text(st, "mime_type"));
  VQ_READ(a.description, opt_text(st, "description"));
  VQ_READ(a.is_encrypted, flag_nonzero(st, "is_encrypted"));
  VQ_READ(a.uploaded_by, opt_text(st, "uploaded_by"));
  VQ_READ(a.created_at, text_or(st, "created_at", ""));
  return a;
}

void to_json(json& nlohmann_json_j, const AttachmentInfo& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, original_name, file_size, mime_type, description, created_at)
}

Result<AttachmentInfo> map_attachment_info_row(const db::Statement& st) {
  using namespace rows;
  AttachmentInfo a;
  VQ_READ(a.id, int64(st, "id"));
  VQ_READ(a.original_name, text(st, "original_name"));
  VQ_READ(a.file_size, int64(st, "file_size"));
  VQ_READ(a.mime_type, opt_text(st, "mime_type"));
  VQ_READ(a.description, opt_text(st, "description"));
  VQ_READ(a.created_at, text_or(st, "created_at", ""));
  return a;
}

}  // namespace velquorn::models
