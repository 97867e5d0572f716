#pragma once
// A file attached to any record of the books (one row of `attachments`, its file kept in the
// company's `attachments` folder), named by the record's kind word and id.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct Attachment {
  std::int64_t id = 0;
  std::string entity_type;
  std::int64_t entity_id = 0;
  std::string file_name;
  std::string original_name;
  std::string file_path;
  std::int64_t file_size = 0;
  std::optional<std::string> mime_type;
  std::optional<std::string> description;
  bool is_encrypted = false;
  std::optional<std::string> uploaded_by;
  std::string created_at;
};
// Rows by column name; the flag is true for anything but 0, a NULL creation time reads as "".
// Never sent to the page: the reply is AttachmentInfo.
VQ_REPLY(Attachment, query_rows,
         VQ_OUT(id), VQ_OUT(entity_type), VQ_OUT(entity_id), VQ_OUT(file_name),
         VQ_OUT(original_name), VQ_OUT(file_path), VQ_OUT(file_size), VQ_OUT(mime_type),
         VQ_OUT(description), VQ_OUT(is_encrypted).nonzero(), VQ_OUT(uploaded_by),
         VQ_OUT(created_at).row_or(""));
Result<Attachment> map_attachment_row(const db::Statement& st);

// One row of a record's attachment list.
struct AttachmentInfo {
  std::int64_t id = 0;
  std::string original_name;
  std::int64_t file_size = 0;
  std::optional<std::string> mime_type;
  std::optional<std::string> description;
  std::string created_at;
};
VQ_REPLY(AttachmentInfo, query_rows,
         VQ_OUT(id), VQ_OUT(original_name), VQ_OUT(file_size), VQ_OUT(mime_type),
         VQ_OUT(description), VQ_OUT(created_at).row_or(""));
Result<AttachmentInfo> map_attachment_info_row(const db::Statement& st);

// An attachment's file as the page saves it: the bytes as base64 text.
struct AttachmentDownload {
  std::string original_name;
  std::optional<std::string> mime_type;
  std::string data_base64;
};
VQ_REPLY(AttachmentDownload, no_rows, VQ_OUT(original_name), VQ_OUT(mime_type), VQ_OUT(data_base64));

}  // namespace velquorn::models
