/*
 * Carries the attachment commands from the page to attachment_service and declares how each may be
 * reached through a host. Results of the service pass through one helper that reduces an error to
 * its message. Listing and uploading find the governing area from the record kind in the
 * arguments, while downloading and deleting find it from the kind stored in the attachment's row;
 * both ways end in the same kind table. A kind added to the books needs a row in that table before
 * its files can be shared.
 */
#include "commands/documents/attachment_commands.h"

#include <algorithm>
#include <utility>

#include "app/command_table.h"
#include "app/shared_state.h"
#include "commands/registering.h"
#include "common/base64.h"
#include "db/database.h"
#include "services/documents/attachment_service.h"

namespace velquorn {

namespace attachment_commands {

namespace {
// The page shows these refusals as they stand: the message alone, whatever its kind.
template <class T>
Result<T> plain(Result<T> r) {
  // Rebuilding the error as other drops its kind and keeps the text. The parameter is held by
  // value, so its message can be moved out.
  if (!r) return fail(AppError::other(std::move(r.error().message)));
  return r;
}
}  // namespace

Result<std::int64_t> upload_attachment(app::CompanyDir& dir, db::Database& db,
                                       std::string entity_type, std::int64_t entity_id,
                                       std::string original_name, file_bytes::FileBytes file,
                                       std::optional<std::string> description) {
  // FileBytes carries its own outcome. If the bytes could not be had, that error is returned as it
  // stands and the service is not called, so nothing is stored.
  if (!file.bytes) return fail(std::move(file.bytes.error()));
  // The MIME type is worked out from the original name, not from the bytes, so renaming a file
  // before the upload can change the type it is stored under.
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
  // The error was already reduced to its message by plain on the line before, so it is passed on
  // without a second wrapping.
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

namespace {

// Pairs the word kept in entity_type with the area that governs it. The view owns no text: the
// rows below point at string literals, which last as long as the program.
struct AttachmentKind {
  std::string_view entity_type;
  Area area;
};
// Which area's grant governs the attachments of each kind of record.
constexpr AttachmentKind kAttachmentKinds[] = {
    {"invoice", Area::sales},          {"estimate", Area::sales},       {"customer", Area::sales},
    {"sales_order", Area::sales},      {"sales_receipt", Area::sales},  {"customer_credit", Area::sales},
    {"bill", Area::purchasing},        {"vendor", Area::purchasing},    {"purchase_order", Area::purchasing},
    {"vendor_credit", Area::purchasing}, {"deposit", Area::banking},    {"bank_account", Area::banking},
    {"bank_transaction", Area::banking}, {"pay_run", Area::payroll},    {"employee", Area::payroll},
    {"account", Area::books},          {"product", Area::books},        {"service", Area::books},
    {"project", Area::books},          {"journal_entry", Area::books},
};

}  // namespace

// Scans the table for an exact, case-sensitive match: "bill" gives Area::purchasing, while "Bill"
// matches no row and comes back with unshared set. An unknown kind is thus closed to shared users
// instead of falling into some default area.
ReachedArea area_of_kind(std::string_view entity_type) {
  for (const auto& k : kAttachmentKinds)
    if (k.entity_type == entity_type) return {.area = k.area};
  return {.unshared = true};
}

ReachedArea area_of_args(const json& args) {
  const auto it = args.find("entityType");
  // A missing or non-string entityType becomes an empty string, which matches no kind and so ends
  // as unshared. Both branches yield a temporary string that lives until the call is over, and the
  // answer keeps no view of it.
  return area_of_kind(it != args.end() && it->is_string() ? it->get_ref<const std::string&>() : std::string());
}

// Reads the size from the attachment's row without loading the content, so the size can be known
// before the file is fetched.
std::optional<std::uint64_t> stored_size(db::Database& db, const json& args) {
  const auto id = args.find("attachmentId");
  // Only a JSON integer is accepted: 12 passes, while 12.0 and "12" give no size.
  if (id == args.end() || !id->is_number_integer()) return std::nullopt;
  auto row = attachment_service::load_attachment(db, id->get<std::int64_t>());
  // The load can fail, or succeed without finding a row. Both give no size, and the error's text
  // is dropped here.
  if (!row || !*row) return std::nullopt;
  // Clamped before the cast because a negative number would wrap: -1 would turn into
  // 18446744073709551615, and becomes 0 instead.
  return static_cast<std::uint64_t>(std::max<std::int64_t>((*row)->file_size, 0));
}

}  // namespace attachment_commands

void register_attachment_commands(app::CommandTable& table) {
  using namespace registering;
  namespace ac = attachment_commands;
  const auto db = state<db::Database>("db");
  constexpr auto Async = CommandKind::Async;
  // Through a host, each file is shared by the area of the record it hangs on: its kind, or the
  // kind its row names, asks that area's grant; a kind of no area is the administrator's alone.
  constexpr std::string_view kUnshared = "Attachments on that kind of record aren't shared.";
  // Decides from the arguments alone, which an upload needs: its attachment has no row yet that
  // could name a kind.
  constexpr AreaGate kByKind{.from_args = &ac::area_of_args, .unshared = kUnshared};
  // These requests carry only an attachment id, so the kind is read from the row and then given to
  // area_of_kind.
  constexpr AreaGate kByRow{.lookup = "SELECT entity_type FROM attachments WHERE id = ?1",
                            .id_key = "attachmentId",
                            .none_found = "That attachment isn't there.",
                            .from_word = &ac::area_of_kind,
                            .unshared = kUnshared};
  // Takes the gate by value and marks the copy, so kByKind and kByRow themselves stay unmarked for
  // the listing and the download.
  constexpr auto writing = [](AreaGate g) {
    g.writes = true;
    return g;
  };

  table.add("get_attachments",
            app::Contract{Area::books, Effect::read}.any().record("EntityArgs").reaches(kByKind),
            Async, &ac::get_attachments, db,
            arg<std::string>("entityType"), arg<std::int64_t>("entityId"));
  // The name "fileDataBase64" stands both in the contract and in the argument binding; change the
  // two together.
  table.add("upload_attachment",
            app::Contract{Area::books, Effect::write}
                .file("upload_attachment")
                .any()
                .record("UploadAttachmentArgs")
                .takes_upload("fileDataBase64")
                .reaches(writing(kByKind))
                .writes({.table = "attachments", .finish = Finish::write}),
            Async, &ac::upload_attachment,
            state<app::CompanyDir>("appDataDir"), db, arg<std::string>("entityType"),
            arg<std::int64_t>("entityId"), arg<std::string>("originalName"),
            arg<file_bytes::FileBytes>("fileDataBase64"), opt<std::string>("description"));
  table.add("download_attachment",
            app::Contract{Area::books, Effect::read}
                .file("download_attachment")
                .any()
                .record("AttachmentIdArgs")
                .reaches(kByRow)
                .answers_stored_file(&ac::stored_size),
            Async, &ac::download_attachment,
            db, arg<std::int64_t>("attachmentId"));
  table.add("update_attachment_description", app::Contract{Area::books, Effect::write}.unrouted(), Async,
            &ac::update_attachment_description, db, arg<std::int64_t>("attachmentId"),
            arg<std::string>("description"));
  // The handler answers only a Status, so id_path names the argument holding the id of the deleted
  // row. The upload needs no such path, as its handler answers the new id.
  table.add("delete_attachment",
            app::Contract{Area::books, Effect::write}
                .any()
                .record("AttachmentIdArgs")
                .reaches(writing(kByRow))
                .writes({.table = "attachments", .finish = Finish::write, .id_path = "attachmentId"}),
            Async, &ac::delete_attachment, db,
            arg<std::int64_t>("attachmentId"));
}

}  // namespace velquorn
