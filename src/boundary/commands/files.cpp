// Files through the host: uploads stored under names the host makes, downloads read only after
// the row is found and access granted, and never a file larger than a reply can carry.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "boundary/commands/files.h"
#include "boundary/commands/outside_exchange.h"
#include "boundary/maintenance.h"
#include "boundary/remote_args.h"
#include "boundary/runner.h"
#include "services/security/session_secrets.h"
#include "boundary/wire.h"
#include "common/base64.h"
#include "db/database.h"
#include "services/documents/attachment_service.h"
#include "services/storage/stored_files.h"
#include "services/purchases/receipt_service.h"

namespace velquorn::boundary::commands::files {

namespace {

// Only the members that travel beside the file are named here. The bytes themselves are read from
// the same object by `upload_content`, so a change to how a file is sent belongs there and not in
// this schema.
const args::Field kFileUploadReceiptFields[] = {
    {.name = "original_name", .type = args::Type::text},
    {.name = "mime_type", .type = args::Type::text, .presence = args::Presence::optional}};
const args::Schema kFileUploadReceiptArgs{"UploadReceiptArgs", kFileUploadReceiptFields};
// `entity_id` names no type, so it takes the default type of `args::Field`. The handlers then read
// it with `get<std::int64_t>()`, which relies on that default being a whole number.
const args::Field kFileEntityFields[] = {{.name = "entity_type", .type = args::Type::text}, {.name = "entity_id"}};
const args::Schema kFileEntityArgs{"EntityArgs", kFileEntityFields};
const args::Field kFileUploadAttachmentFields[] = {
    {.name = "entity_type", .type = args::Type::text},
    {.name = "entity_id"},
    {.name = "original_name", .type = args::Type::text},
    {.name = "description", .type = args::Type::text, .presence = args::Presence::optional}};
const args::Schema kFileUploadAttachmentArgs{"UploadAttachmentArgs", kFileUploadAttachmentFields};
const args::Field kFileAttachmentIdFields[] = {{.name = "attachment_id"}};
const args::Schema kFileAttachmentIdArgs{"AttachmentIdArgs", kFileAttachmentIdFields};
// The item is read as u64 and not as a byte, so a number above 255 still gets through the schema
// and is refused by `upload_content` in its own words. `kFileFileDataFields` keeps a pointer to
// this object, so it must have static lifetime.
const args::Field kFileByte{.name = "item", .type = args::Type::u64};
const args::Field kFileFileDataFields[] = {{.name = "file_data", .type = args::Type::list, .item = &kFileByte}};
const args::Schema kFileFileData{"FileData", kFileFileDataFields};

// The uploaded file's bytes: the base64 text when it is there, else the list of byte values.
std::expected<std::string, BoundaryError> upload_content(const json& given) {
  // A `file_data_base64` that is present but not text, such as null, is passed over and the list
  // of byte values is read instead.
  if (given.is_object())
    if (const auto it = given.find("file_data_base64"); it != given.end() && it->is_string()) {
      // Base64 that can't be decoded ends the upload here. It doesn't fall back to `file_data`,
      // even when that was sent too.
      auto bytes = base64::decode(it->get<std::string>());
      if (!bytes) return std::unexpected(invalid_args("The file didn't arrive whole: " + bytes.error().message));
      return std::move(*bytes);
    }
  // A file travels beside named members only: an array of members is not an upload.
  if (!given.is_object())
    return std::unexpected(invalid_args("invalid type: " + args::describe_found(given) + ", expected a map"));
  auto read_bytes = read_args(kFileFileData, given);
  if (!read_bytes) return std::unexpected(std::move(read_bytes.error()));
  std::string bytes;
  for (const auto& b : (*read_bytes)["file_data"]) {
    const auto v = b.get<std::uint64_t>();
    // Without this check the cast below would drop the high bits and change the file silently: 256
    // would be stored as byte 0. As it is, 255 is kept and 256 is refused with "integer `256`,
    // expected u8".
    if (v > 255)
      return std::unexpected(invalid_args(fmt::format("invalid value: integer `{}`, expected u8", v)));
    // Where char is signed, a value such as 200 becomes negative but keeps its bit pattern 0xC8,
    // so the stored byte is the one sent.
    bytes.push_back(static_cast<char>(v));
  }
  return bytes;
}

// The folder the company's database lies in, which keeps its receipts and attachments.
std::expected<std::filesystem::path, BoundaryError> company_files_folder(const db::Database& db) {
  const std::filesystem::path folder = db.path().parent_path();
  // A bare name such as "books.db" has an empty parent path. Files joined to it would land in
  // whatever directory the process runs from, so it is refused just like an empty path.
  // "/data/acme/books.db" gives "/data/acme".
  if (db.path().empty() || folder.empty())
    return std::unexpected(BoundaryError::make("internal", "This company has no folder on the host to keep files in."));
  return folder;
}

// Whether a stored file of `size` bytes can travel back in one reply, as base64 with the reply
// around it; asked before the file is read.
bool fits_a_reply(std::uintmax_t size) {
  // Room kept for whatever goes around the base64 text in the reply: the names, the quotes and the
  // braces.
  constexpr std::uintmax_t kReplyRoom = 4096;
  // Base64 turns each started group of 3 bytes into 4 characters. A file of 10 bytes gives 12 / 3
  // * 4 = 16 characters, and 16 + 4096 = 4112 is held against the limit. The division must come
  // before the multiplication, because it does the rounding to whole groups.
  return (size + 2) / 3 * 4 + kReplyRoom <= outside::outside_limits().reply_bytes;
}

// One row of the table below. A kind that has no row there is closed to everyone but admins, so a
// new kind of record needs a row before its attachments can be shared.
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

// Decides whether the session may see, or with `writes` change, the attachments of one kind of
// record. Admins pass before the table is searched, so they also reach kinds it doesn't list. A
// session that can read purchasing but not write it may list the files of a "bill", yet is refused
// when it uploads one.
std::expected<void, BoundaryError> check_attachment_access(const RemoteSession& session, std::string_view entity_type,
                                                           bool writes) {
  if (session.grants.admin) return {};
  const AttachmentKind* kind = nullptr;
  // The loop runs on after a match, which is harmless while each kind stands in the table once. If
  // one were listed twice, the later row would decide.
  for (const auto& k : kAttachmentKinds)
    if (k.entity_type == entity_type) kind = &k;
  if (!kind)
    return std::unexpected(BoundaryError::make("not_permitted", "Attachments on that kind of record aren't shared."));
  const auto area = area_name(kind->area);
  // Read is asked before write, so a session with neither grant is told it has no access, and not
  // that it can look but not change.
  if (!session.grants.can_read(kind->area))
    return std::unexpected(BoundaryError::make("not_permitted", fmt::format("You don't have access to {}.", area)));
  if (writes && !session.grants.can_write(kind->area))
    return std::unexpected(
        BoundaryError::make("not_permitted", fmt::format("You can look at {}, but not change it.", area)));
  return {};
}

// Refuses a change while another session holds maintenance; the session that holds it goes on. The
// attachment handlers ask this before they touch the file, because the write in `finished` comes
// only after the service has done its work.
std::expected<void, BoundaryError> refuse_during_maintenance(const RemoteSession& session) {
  if (maintenance::held_by_other(*session.host, session))
    return std::unexpected(BoundaryError::make("maintenance", "The books are closed for maintenance; changes must wait."));
  return {};
}

// The finishing step of a change to one row of `table`, in a short write of its own.
BoundaryResult finished(RemoteSession& session, std::string_view table, std::int64_t id, json reply) {
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  if (auto r = write.finish(Finish::write, table, id); !r) return std::unexpected(std::move(r.error()));
  // The reply is handed back only after the commit has succeeded. A failure in any of the three
  // steps answers with that step's error instead.
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return reply;
}

}  // namespace

BoundaryResult get_receipt_image(RemoteSession& session, json given) {
  auto a = read_args(args::kIdArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  db::Database& db = *session.database;
  auto receipt = receipt_service::load_receipt(db, (*a)["id"].get<std::int64_t>());
  if (!receipt) return std::unexpected(service_error(receipt.error()));
  // The row names the file; its name is the host's own, looked up inside the receipts folder only.
  if (const auto path = stored_files::file_in(receipt_service::receipts_folder(db), receipt->file_name)) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(*path, ec);
    // When the size can't be read, `size` holds an error value and not a length, so it isn't
    // judged. The call to `receipt_image` below then decides the outcome, as it does when no path
    // was found.
    if (!ec && !fits_a_reply(size)) return std::unexpected(too_large_error());
  }
  auto bytes = receipt_service::receipt_image(db, (*a)["id"].get<std::int64_t>());
  if (!bytes) return std::unexpected(BoundaryError::make("internal", bytes.error().message));
  // The reply is the bare base64 text, unlike `download_attachment`, which answers an object with
  // the name and type beside the data.
  return json(base64::encode(*bytes));
}

BoundaryResult upload_receipt(RemoteSession& session, json given) {
  auto bytes = upload_content(given);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto a = read_args(kFileUploadReceiptArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  auto folder = company_files_folder(*session.database);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // Stays empty when the type was left out or sent as null. Indexing a json that isn't const gives
  // null for a missing key, so `is_string` covers both cases.
  std::optional<std::string> mime;
  if ((*a)["mime_type"].is_string()) mime = (*a)["mime_type"].get<std::string>();
  auto id = receipt_service::store_receipt_bytes(*session.database, *folder, (*a)["original_name"].get<std::string>(),
                                                 *bytes, mime);
  if (!id) return std::unexpected(service_error(id.error()));
  // The finishing step needs the row's id, which exists only once the bytes are stored. The same
  // id is the client's answer.
  return finished(session, "receipts", *id, json(*id));
}

BoundaryResult delete_receipt(RemoteSession& session, json given) {
  auto a = read_args(args::kIdArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  const std::int64_t id = (*a)["id"].get<std::int64_t>();
  if (auto r = receipt_service::delete_receipt(*session.database, id); !r)
    return std::unexpected(service_error(r.error()));
  // The id was read out beforehand, so the finishing step can still name the row after it is gone.
  // There is nothing left to describe, so the answer is null.
  return finished(session, "receipts", id, json(nullptr));
}

BoundaryResult get_attachments(RemoteSession& session, json given) {
  auto a = read_args(kFileEntityArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  const std::string entity_type = (*a)["entity_type"].get<std::string>();
  // The kind comes from the client here, and it is checked before the query, so a refused session
  // learns nothing about which attachments exist.
  if (auto ok = check_attachment_access(session, entity_type, false); !ok) return std::unexpected(std::move(ok.error()));
  auto rows = attachment_service::query_attachments(*session.database, entity_type, (*a)["entity_id"].get<std::int64_t>());
  if (!rows) return std::unexpected(BoundaryError::make("internal", rows.error().message));
  return json(*rows);
}

BoundaryResult upload_attachment(RemoteSession& session, json given) {
  auto bytes = upload_content(given);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto a = read_args(kFileUploadAttachmentArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  const std::string entity_type = (*a)["entity_type"].get<std::string>();
  // Grants come first, then maintenance, then the folder, and all three before `store_attachment`,
  // so a refused upload leaves nothing stored. The file's bytes were decoded earlier still, so a
  // damaged upload is reported as such whatever the grants are.
  if (auto ok = check_attachment_access(session, entity_type, true); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = refuse_during_maintenance(session); !ok) return std::unexpected(std::move(ok.error()));
  auto folder = company_files_folder(*session.database);
  if (!folder) return std::unexpected(std::move(folder.error()));
  const std::string name = (*a)["original_name"].get<std::string>();
  std::optional<std::string> description;
  if ((*a)["description"].is_string()) description = (*a)["description"].get<std::string>();
  // The type is worked out from the file name's extension and isn't taken from the client, whereas
  // `upload_receipt` passes on the type it was sent.
  auto id = attachment_service::store_attachment(*session.database, *folder, entity_type,
                                                 (*a)["entity_id"].get<std::int64_t>(), name, *bytes,
                                                 attachment_service::mime_type_for_extension(name), description);
  if (!id) return std::unexpected(service_error(id.error()));
  return finished(session, "attachments", *id, json(*id));
}

BoundaryResult download_attachment(RemoteSession& session, json given) {
  auto a = read_args(kFileAttachmentIdArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  const std::int64_t id = (*a)["attachment_id"].get<std::int64_t>();
  db::Database& db = *session.database;
  // The row first: who may read it and how large it is are decided before the file is opened.
  auto row = attachment_service::load_attachment(db, id);
  if (!row) return std::unexpected(BoundaryError::make("internal", row.error().message));
  // There are two layers to unwrap: the outer one fails when the row couldn't be loaded, and the
  // inner one is empty when no row has this id.
  if (!*row) return std::unexpected(BoundaryError::make("not_found", "That attachment isn't there."));
  // The request carries only an attachment id, so the kind that decides access is taken from the
  // stored row.
  if (auto ok = check_attachment_access(session, (*row)->entity_type, false); !ok)
    return std::unexpected(std::move(ok.error()));
  // A negative recorded size counts as 0, because the cast to unsigned would turn -1 into the
  // largest value the type holds. The bytes are measured again once they are read.
  if (!fits_a_reply(static_cast<std::uintmax_t>(std::max<std::int64_t>((*row)->file_size, 0))))
    return std::unexpected(too_large_error());
  auto content = attachment_service::load_attachment_content(db, id);
  if (!content) return std::unexpected(BoundaryError::make("internal", content.error().message));
  // The recorded size may differ from what was really read, so the limit is held against the
  // actual bytes before they are encoded.
  if (!fits_a_reply(content->bytes.size())) return std::unexpected(too_large_error());
  json reply = json::object();
  reply["original_name"] = content->attachment.original_name;
  reply["mime_type"] = content->attachment.mime_type;
  reply["data_base64"] = base64::encode(content->bytes);
  return reply;
}

BoundaryResult delete_attachment(RemoteSession& session, json given) {
  auto a = read_args(kFileAttachmentIdArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  const std::int64_t id = (*a)["attachment_id"].get<std::int64_t>();
  db::Database& db = *session.database;
  auto row = attachment_service::load_attachment(db, id);
  if (!row) return std::unexpected(BoundaryError::make("internal", row.error().message));
  if (!*row) return std::unexpected(BoundaryError::make("not_found", "That attachment isn't there."));
  // The row has to be loaded before the delete, since its kind decides which grant is needed and
  // can't be looked up afterwards.
  if (auto ok = check_attachment_access(session, (*row)->entity_type, true); !ok)
    return std::unexpected(std::move(ok.error()));
  if (auto ok = refuse_during_maintenance(session); !ok) return std::unexpected(std::move(ok.error()));
  if (auto r = attachment_service::delete_attachment_and_file(db, id); !r)
    return std::unexpected(BoundaryError::make("internal", r.error().message));
  return finished(session, "attachments", id, json(nullptr));
}

}  // namespace velquorn::boundary::commands::files
