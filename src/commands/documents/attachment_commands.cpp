#include "commands/documents/attachment_commands.h"

#include <utility>

#include "app/command_table.h"
#include "app/shared_state.h"
#include "common/base64.h"
#include "db/database.h"
#include "services/documents/attachment_service.h"

namespace velquorn {

namespace attachment_commands {

namespace {
// The page shows these refusals as they stand: the message alone, whatever its kind.
template <class T>
Result<T> plain(Result<T> r) {
  if (!r) return fail(AppError::other(std::move(r.error().message)));
  return r;
}
}  // namespace

Result<std::int64_t> upload_attachment(app::CompanyDir& dir, db::Database& db,
                                       std::string entity_type, std::int64_t entity_id,
                                       std::string original_name, file_bytes::FileBytes file,
                                       std::optional<std::string> description) {
  if (!file.bytes) return fail(std::move(file.bytes.error()));
  return plain(attachment_service::store_attachment(
      db, dir.path, entity_type, entity_id, original_name, *file.bytes,
      attachment_service::mime_type_for_extension(original_name), description));
}

Result<std::vector<models::AttachmentInfo>> get_attachments(db::Database& db, std::string entity_type,
                                                            std::int64_t entity_id) {
  return plain(attachment_service::query_attachments(db, entity_type, entity_id));
}

Result<models::AttachmentDownload> download_attachment(db::Database& db, std::int64_t attachment_id) {
  auto content = plain(attachment_service::load_attachment_content(db, attachment_id));
  if (!content) return fail(std::move(content.error()));
  // The same answer the host's operation gives: the bytes as base64 text.
  return models::AttachmentDownload{.original_name = std::move(content->attachment.original_name),
                                    .mime_type = std::move(content->attachment.mime_type),
                                    .data_base64 = base64::encode(content->bytes)};
}

Status update_attachment_description(db::Database& db, std::int64_t attachment_id,
                                     std::string description) {
  return plain(attachment_service::update_attachment_description(db, attachment_id, description));
}

Status delete_attachment(db::Database& db, std::int64_t attachment_id) {
  return plain(attachment_service::delete_attachment_and_file(db, attachment_id));
}

}  // namespace attachment_commands

void register_attachment_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::opt;
  using app::state;
  namespace ac = attachment_commands;
  const auto db = state<db::Database>("db");
  constexpr auto Async = CommandKind::Async;

  table.add("get_attachments",
            app::Contract{Area::books, Effect::read}.any(),
            Async, &ac::get_attachments, db,
            arg<std::string>("entityType"), arg<std::int64_t>("entityId"));
  table.add("upload_attachment",
            app::Contract{Area::books, Effect::write}.file("upload_attachment").any(),
            Async, &ac::upload_attachment,
            state<app::CompanyDir>("appDataDir"), db, arg<std::string>("entityType"),
            arg<std::int64_t>("entityId"), arg<std::string>("originalName"),
            arg<file_bytes::FileBytes>("fileDataBase64"), opt<std::string>("description"));
  table.add("download_attachment",
            app::Contract{Area::books, Effect::read}.file("download_attachment").any(),
            Async, &ac::download_attachment,
            db, arg<std::int64_t>("attachmentId"));
  table.add("update_attachment_description", app::Contract{Area::books, Effect::write}.unrouted(), Async,
            &ac::update_attachment_description, db, arg<std::int64_t>("attachmentId"),
            arg<std::string>("description"));
  table.add("delete_attachment",
            app::Contract{Area::books, Effect::write}.any(),
            Async, &ac::delete_attachment, db,
            arg<std::int64_t>("attachmentId"));
}

}  // namespace velquorn
