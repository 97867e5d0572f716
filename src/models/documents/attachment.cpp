/*
 * Maps attachment rows through map_row, which follows the field lists in the header.
 */
#include "models/documents/attachment.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(Attachment);
VQ_REPLY_DEFINE(AttachmentInfo);
VQ_REPLY_DEFINE(AttachmentDownload);

Result<Attachment> map_attachment_row(const db::Statement& st) { return map_row<Attachment>(st); }

// The query may leave out file_path and the other columns AttachmentInfo does not list.
Result<AttachmentInfo> map_attachment_info_row(const db::Statement& st) {
  return map_row<AttachmentInfo>(st);
}

}  // namespace velquorn::models
