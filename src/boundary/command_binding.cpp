#include "boundary/command_binding.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <mutex>

#include <fmt/format.h>

#include "boundary/commands/hand_written.h"
#include "boundary/commands/outside_exchange.h"
#include "boundary/maintenance.h"
#include "boundary/runner.h"
#include "boundary/wire.h"
#include "common/base64.h"
#include "common/error_log.h"
#include "db/all_rows.h"
#include "models/record_shape.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"
#include "services/security/thread_key.h"

namespace velquorn::boundary {

namespace {

constexpr std::string_view kExpectedVersion = "expected_row_version";
const args::Field kAnyItem{.name = "item", .type = args::Type::value};
// A document's lists are lists of ids.
const args::Field kIdItem{.name = "item"};
constexpr std::string_view kFilePath = "filePath";
constexpr std::string_view kFileName = "file_name";

struct Installed {
  std::once_flag once;
  std::vector<std::unique_ptr<BoundCommand>> rows;
  std::vector<std::unique_ptr<BoundCommand>> lent;  // arguments lent to the host's own operations
};
Installed& installed() {
  static Installed state;
  return state;
}

}  // namespace

std::string wire_key(std::string_view key) {
  std::string out;
  for (const char c : key) {
    if (c >= 'A' && c <= 'Z') {
      out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// "list_vendors" or "listVendors" -> "ListVendors": a record's name as a refusal gives it.
std::string pascal(std::string_view name) {
  std::string out;
  bool upper = true;
  for (const char c : name) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  while (!path.empty()) {
    const auto dot = path.find('.');
    out.emplace_back(path.substr(0, dot));
    if (dot == std::string_view::npos) break;
    path.remove_prefix(dot + 1);
  }
  return out;
}

// A member by its path; a number in the path is a place in a list ("0": the first).
const json& member_at(const json& v, const std::vector<std::string>& path) {
  static const json kNull = nullptr;
  const json* at = &v;
  for (const auto& name : path) {
    if (at->is_array()) {
      std::size_t place = 0;
      const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), place);
      if (ec != std::errc{} || end != name.data() + name.size() || place >= at->size()) return kNull;
      at = &(*at)[place];
      continue;
    }
    if (!at->is_object()) return kNull;
    const auto it = at->find(name);
    if (it == at->end()) return kNull;
    at = &*it;
  }
  return *at;
}

// The row of the document a command states the drawing of: the command's arguments but the path
// it saves to (with the file name a client sends, if the route sends one), the document's own
// effect and write, and its drawing in place of the command. The bytes travel as base64, alone or
// beside the value the route names.
CommandRow document_row(CommandRow row, const HostDocument& doc) {
  std::vector<CommandArg> kept;
  for (CommandArg a : row.args) {
    if (a.key == kFilePath) continue;
    if (std::ranges::find(doc.may_leave_out, a.key) != doc.may_leave_out.end()) a.required = a.defaulted = false;
    kept.push_back(a);
  }
  const Route route = row.contract.route;
  if (route.sends_file_name) kept.push_back({kFileName, false, false, args::Type::text});
  row.args = std::move(kept);
  row.contract.effect = doc.effect;
  row.contract.write = doc.write;
  row.contract.args_record = doc.args_record;
  row.contract.reply = ReplyKind::value;
  row.states = {"db", "sessionKey"};
  row.needs_platform = false;
  row.call = [&doc, route](const json& payload, db::Database& db, std::shared_ptr<security::SessionKey> key) {
    const DrawCall call{db, *key, payload};
    auto drawn = doc.draw(call);
    if (!call.unreadable.empty()) return CommandOutcome{false, call.unreadable, true};
    if (!drawn) return CommandOutcome{false, drawn.error().to_string(), false, drawn.error().kind};
    json bytes = base64::encode(drawn->bytes);
    drawn->bytes.clear();
    json value = route.document_member.empty()
                     ? std::move(bytes)
                     : json{{std::string(route.document_member), std::move(bytes)},
                            {std::string(route.result_member), std::move(drawn->beside)}};
    return CommandOutcome{true, {}, false, ErrorKind::Other, std::move(value)};
  };
  return row;
}

// How the host reads a member of a declared record it reads member by member: its scalars by their
// kind, anything else taken as it is for the command's own reader.
args::Type member_type(const models::record::TypeInfo* type) {
  using models::record::ValueKind;
  if (type && type->kind == ValueKind::optional) type = type->item;
  if (!type) return args::Type::value;
  switch (type->kind) {
    case ValueKind::boolean: return args::Type::boolean;
    case ValueKind::whole_number: return args::Type::i64;
    case ValueKind::amount: return args::Type::f64;
    case ValueKind::text:
    case ValueKind::date: return args::Type::text;
    default: return args::Type::value;
  }
}

// The reader's schema of a declared record: its read members in their order. A member that has a
// default is read as one that may be left out; left out or null, it is handed on absent, and the
// record's reader gives it its default.
void read_by_declaration(BoundCommand& b, const models::record::RecordShape& shape) {
  for (const auto& field : shape.fields) {
    if (!field.read()) continue;
    b.record_fields.push_back({.name = field.key,
                               .type = member_type(field.type),
                               .presence = field.input == models::record::Input::required ? args::Presence::required
                                                                                          : args::Presence::optional});
  }
  b.record_schema = args::Schema{shape.name, b.record_fields};
}

// What an own reading changes of an argument: the default its clients may leave it out for, or
// its reading as a list of declared records.
void own_reading_of(BoundCommand& b, const OwnReading& own, const CommandArg& a, std::size_t place, args::Field& f) {
  for (const LeftOutAs& left : own.left_out) {
    if (left.key.empty() || left.key != a.key) continue;
    f.presence = args::Presence::defaulted;
    f.default_json = left.json;
  }
  if (!own.records || a.key != own.records_key) return;
  read_by_declaration(b, own.records());
  b.record_item = args::Field{.name = b.wire_names[place], .type = args::Type::record, .record = &b.record_schema};
  f.type = args::Type::list;
  f.item = &b.record_item;
}

std::unique_ptr<BoundCommand> bound_from(CommandRow row) {
  if (const HostDocument* doc = row.contract.route.document) row = document_row(std::move(row), *doc);
  auto b = std::make_unique<BoundCommand>(std::move(row));
  const CommandRow& r = b->row;
  // An operation written by hand talks to an outside server; its lists are lists of ids.
  const bool hand = commands::hand_written_handler(r.name) != nullptr;
  for (const auto& a : r.args) {
    b->wire_names.push_back(wire_key(a.key));
    b->object_names.push_back(pascal(a.key));
  }
  if (r.contract.write && (r.contract.write->version || r.contract.write->reads_version))
    b->wire_names.emplace_back(kExpectedVersion);
  for (std::size_t i = 0; i < b->wire_names.size(); ++i) {
    args::Field f{.name = b->wire_names[i]};
    if (i < r.args.size()) {
      const CommandArg& a = r.args[i];
      f.type = a.type;
      f.presence = a.required    ? args::Presence::required
                   : a.defaulted ? args::Presence::defaulted
                                 : args::Presence::optional;
      // A default left out reaches the command as absent, and the command takes its own default.
      if (a.defaulted) f.default_json = "null";
      if (f.type == args::Type::list) f.item = r.contract.route.document || hand ? &kIdItem : &kAnyItem;
      if (const HostDocument* doc = r.contract.route.document;
          doc && f.type == args::Type::i64 && std::ranges::find(doc->i32_members, a.key) != doc->i32_members.end())
        f.type = args::Type::i32;
      if (f.type == args::Type::i64 && std::ranges::find(r.contract.i32_args, a.key) != r.contract.i32_args.end())
        f.type = args::Type::i32;
      if (f.type == args::Type::object) f.object_name = b->object_names[i];
      // An upload's bytes are read before the arguments, in either of their two forms.
      if (a.key == r.contract.upload_key) {
        f.type = args::Type::value;
        f.presence = args::Presence::optional;
      }
      // A document's refusal names the record by its own name, as its readers always have; so do
      // the host's keyed steps, the operations written by hand and contracts that ask for it.
      if (f.type == args::Type::object &&
          (r.contract.route.document || r.contract.declared_record_names || r.contract.keyed || hand) &&
          !a.record_name.empty())
        f.object_name = a.record_name;
      // The flag that asks for whole numbers is left out or a boolean, never null.
      if (r.contract.keyed && a.key == r.contract.keyed->full_when) {
        f.presence = args::Presence::defaulted;
        f.default_json = "null";
      }
      if (a.key == r.contract.empty_if_null) {
        if (!a.record) {
          std::fprintf(stderr, "remote operation %.*s: `%.*s` is no declared record\n", static_cast<int>(r.name.size()),
                       r.name.data(), static_cast<int>(a.key.size()), a.key.data());
          std::abort();
        }
        read_by_declaration(*b, a.record());
        // Null reads as the empty record, as a record whose members all may be left out does.
        f.type = args::Type::record;
        f.presence = args::Presence::defaulted;
        f.default_json = "{}";
        f.record = &b->record_schema;
      }
      if (r.own) own_reading_of(*b, *r.own, a, i, f);
    } else {
      f.type = args::Type::i64;
      f.presence = args::Presence::optional;
    }
    b->fields.push_back(f);
  }
  const std::string_view named = r.own && !r.own->record_name.empty() ? r.own->record_name : r.contract.args_record;
  b->record_name = named.empty() ? pascal(r.name) + "Args" : std::string(named);
  b->schema = args::Schema{b->record_name, b->fields};
  if (r.contract.write) {
    b->id_path = split_path(r.contract.write->id_path);
    b->id_in_reply = split_path(r.contract.write->id_in_reply.empty() ? "id" : r.contract.write->id_in_reply);
    b->parent_path = split_path(r.contract.write->parent.id_path);
    for (const AnnouncedRows& rows : r.contract.write->announces) {
      if (rows.table.empty()) break;
      b->announce_paths.push_back(split_path(rows.path));
    }
    b->kept_path = split_path(r.contract.write->keeps.path);
  }
  return b;
}

// The member the contract keeps as the host stored it, read inside the write and put into the
// arguments in place of what was sent, when what was sent is a text or null (or left out).
std::expected<void, BoundaryError> keep_stored(const BoundCommand& b, db::Database& db, json& payload) {
  const KeptMember& kept = b.row.contract.write->keeps;
  json* at = &payload;
  for (std::size_t i = 0; i + 1 < b.kept_path.size(); ++i) {
    if (!at->is_object()) return {};
    const auto it = at->find(b.kept_path[i]);
    if (it == at->end()) return {};
    at = &*it;
  }
  if (!at->is_object()) return {};
  const auto sent = at->find(b.kept_path.back());
  if (sent != at->end() && !sent->is_null() && !sent->is_string()) return {};
  auto c = db.lock();
  auto stored = db::query_all(c, kept.stored, [](const db::Statement& st) -> Result<json> {
    if (st.is_null(0)) return json(nullptr);
    auto text = st.get_text(0);
    if (!text) return fail(std::move(text.error()));
    return json(std::move(*text));
  });
  if (!stored) return std::unexpected(commands::service_error(stored.error()));
  (*at)[b.kept_path.back()] = stored->empty() ? json(nullptr) : std::move(stored->front());
  return {};
}

// Every id at `path` within `v`: a list on the way stands for each of its members.
void ids_at(const json& v, std::span<const std::string> path, std::vector<std::int64_t>& out) {
  if (v.is_array()) {
    for (const auto& item : v) ids_at(item, path, out);
    return;
  }
  if (path.empty()) {
    if (v.is_number_integer()) out.push_back(v.get<std::int64_t>());
    return;
  }
  if (!v.is_object()) return;
  if (const auto it = v.find(path.front()); it != v.end()) ids_at(*it, path.subspan(1), out);
}

BoundaryError fault(std::string message) { return BoundaryError::make("internal", std::move(message)); }

BoundaryError refusal(CommandOutcome&& outcome) {
  if (outcome.bad_args) return commands::invalid_args(std::move(outcome.body));
  // The body is the error as its kind prints it; the code follows the kind.
  BoundaryError e = commands::service_error(AppError{outcome.kind, ""});
  e.message = std::move(outcome.body);
  return e;
}

// The command's value as the contract answers it.
// The command's value: handed over as it is, or read back from its text (discarded when unreadable).
json value_of(CommandOutcome& outcome) {
  if (outcome.value) return std::move(*outcome.value);
  return json::parse(outcome.body, nullptr, false);
}

std::expected<json, BoundaryError> reply_of(const CommandRow& row, json value, std::int64_t id) {
  switch (row.contract.reply) {
    case ReplyKind::null: return json(nullptr);
    case ReplyKind::id: return json(id);
    case ReplyKind::value:
    case ReplyKind::document: break;
  }
  if (value.is_discarded()) return std::unexpected(fault("The host could not read its own answer."));
  if (row.contract.reply == ReplyKind::value) {
    if (!row.contract.reply_leaves_out.empty() && value.is_object())
      value.erase(std::string(row.contract.reply_leaves_out));
    return value;
  }
  // A document: the command's bytes, as a list of byte values or a text, sent as base64.
  std::string bytes;
  if (value.is_string()) {
    bytes = value.get<std::string>();
  } else if (value.is_array()) {
    bytes.reserve(value.size());
    for (const auto& b : value) {
      if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255)
        return std::unexpected(fault("The host could not read its own document."));
      bytes.push_back(static_cast<char>(b.get<std::uint64_t>()));
    }
  } else {
    return std::unexpected(fault("The host could not read its own document."));
  }
  return json(base64::encode(bytes));
}

// Whether a stored file of `size` bytes can travel back in one reply, as base64 with the reply
// around it; asked before the file is read.
bool fits_a_reply(std::uint64_t size) {
  constexpr std::uint64_t kReplyRoom = 4096;
  return (size + 2) / 3 * 4 + kReplyRoom <= commands::outside::outside_limits().reply_bytes;
}

const args::Field kUploadByte{.name = "item", .type = args::Type::u64};
const args::Field kUploadListFields[] = {{.name = "file_data", .type = args::Type::list, .item = &kUploadByte}};
const args::Schema kUploadList{"FileData", kUploadListFields};

// An uploaded file as base64 text: the base64 member when it is a text, else the list of byte
// values `file_data`, which older clients send. A file travels beside named members only.
std::expected<std::string, BoundaryError> upload_text(const BoundCommand& b, const json& given) {
  if (!given.is_object())
    return std::unexpected(
        commands::invalid_args("invalid type: " + args::describe_found(given) + ", expected a map"));
  if (const auto it = given.find(wire_key(b.row.contract.upload_key)); it != given.end() && it->is_string()) {
    const std::string& text = it->get_ref<const std::string&>();
    if (auto bytes = base64::decode(text); !bytes)
      return std::unexpected(commands::invalid_args("The file didn't arrive whole: " + bytes.error().message));
    return text;
  }
  auto read = args::read(kUploadList, given);
  if (!read) return std::unexpected(commands::invalid_args(std::move(read.error())));
  std::string bytes;
  for (const auto& v : (*read)["file_data"]) {
    const auto byte = v.get<std::uint64_t>();
    if (byte > 255)
      return std::unexpected(commands::invalid_args(fmt::format("invalid value: integer `{}`, expected u8", byte)));
    bytes.push_back(static_cast<char>(byte));
  }
  return base64::encode(bytes);
}

// The grant of what the arguments reach, then another user's maintenance for a change.
std::expected<void, BoundaryError> pass_gate(const BoundCommand& b, RemoteSession& session, const json& payload) {
  const AreaGate& gate = b.row.contract.gate;
  if (!gate.from_args && !gate.from_word) return {};
  ReachedArea reached;
  if (gate.from_word) {
    std::vector<std::string> words;
    {
      auto c = session.database->lock();
      auto found = db::query_all(c, gate.lookup, [](const db::Statement& st) { return st.get_text(0); },
                                 member_at(payload, {std::string(gate.id_key)}).get<std::int64_t>());
      if (!found) return std::unexpected(commands::service_error(found.error()));
      words = std::move(*found);
    }
    if (words.empty()) return std::unexpected(BoundaryError::make("not_found", std::string(gate.none_found)));
    reached = gate.from_word(words.front());
  } else {
    reached = gate.from_args(payload);
  }
  if (reached.refused)
    return std::unexpected(reached.refused->unreadable ? commands::invalid_args(std::move(reached.refused->text))
                                                       : BoundaryError::make("validation", std::move(reached.refused->text)));
  if (!session.grants.admin) {
    if (reached.unshared) return std::unexpected(BoundaryError::make("not_permitted", std::string(gate.unshared)));
    if (reached.area && !session.grants.can_read(*reached.area))
      return std::unexpected(wire::not_permitted(OperationKind::read, *reached.area));
    if (reached.area && gate.writes && !session.grants.can_write(*reached.area))
      return std::unexpected(wire::not_permitted(OperationKind::write, *reached.area));
  }
  if (gate.writes && session.host && maintenance::held_by_other(*session.host, session))
    return std::unexpected(BoundaryError::make("maintenance", "The books are closed for maintenance; changes must wait."));
  return {};
}

// The company's folder, for a command that keeps files beside the books: the database's own.
std::expected<void, BoundaryError> has_files_folder(const BoundCommand& b, const db::Database& db) {
  if (std::ranges::find(b.row.states, std::string_view("appDataDir")) == b.row.states.end()) return {};
  if (db.path().empty() || db.path().parent_path().empty())
    return std::unexpected(fault("This company has no folder on the host to keep files in."));
  return {};
}

// The request's key holder, for a command that takes one: it carries the host's password when the
// session's thread has it.
std::shared_ptr<security::SessionKey> key_for(const BoundCommand& b) {
  if (std::ranges::find(b.row.states, std::string_view("sessionKey")) == b.row.states.end()) return nullptr;
  return std::shared_ptr<security::SessionKey>(credential_service::session_key_for_thread());
}

// The stored-values form of the host-locked gate: a holder of the host's password passes at once;
// without one, the drawing still runs while nothing it must read is stored encrypted.
std::expected<void, BoundaryError> secrets_readable(const SecretsGate& gate, db::Database& db) {
  if (gate.stored.empty()) return {};
  if (credential_service::session_password(*credential_service::session_key_for_thread())) return {};
  bool encrypted = false;
  {
    auto c = db.lock();
    auto flag = db::query_all(c, gate.stored, [](const db::Statement& st) { return st.get_int64(0); });
    if (!flag) return std::unexpected(commands::service_error(flag.error()));
    encrypted = !flag->empty() && flag->front() != 0;
  }
  if (encrypted) return std::unexpected(commands::host_locked_error(gate.what));
  return {};
}

// The host-locked gate in front of sealing a new number the arguments carry.
std::expected<void, BoundaryError> new_number_gate(const KeyedSteps* keyed, const json& payload, db::Database& db) {
  if (!keyed || !keyed->carries || !keyed->carries(payload)) return {};
  if (auto key = require_host_unlocked(db, keyed->what); !key) return std::unexpected(std::move(key.error()));
  return {};
}

// A call that asks for the whole numbers: the area's write grant, then the stored-values gate.
std::expected<void, BoundaryError> whole_numbers_gate(const BoundCommand& b, RemoteSession& session,
                                                      const json& payload) {
  const KeyedSteps* keyed = b.row.contract.keyed;
  if (!keyed || keyed->full_when.empty()) return {};
  const auto it = payload.find(std::string(keyed->full_when));
  if (it == payload.end() || !it->is_boolean() || !it->get<bool>()) return {};
  if (!session.grants.can_write(b.row.contract.area))
    return std::unexpected(BoundaryError::make("not_permitted", std::string(keyed->writers_only)));
  return secrets_readable(keyed->secrets, *session.database);
}

// The command, or the host's own call in its place.
CommandOutcome call_of(const BoundCommand& b, json payload, db::Database& db, std::shared_ptr<security::SessionKey> key) {
  const KeyedSteps* keyed = b.row.contract.keyed;
  if (!keyed || !keyed->call) return b.row.call(std::move(payload), db, std::move(key));
  if (!key) key = credential_service::session_key_for_thread();
  const DrawCall call{db, *key, payload};
  auto value = keyed->call(call);
  if (!call.unreadable.empty()) return CommandOutcome{false, call.unreadable, true};
  if (!value) return CommandOutcome{false, value.error().to_string(), false, value.error().kind};
  return CommandOutcome{true, {}, false, ErrorKind::Other, std::move(*value)};
}

BoundaryResult run_read(const BoundCommand& b, RemoteSession& session, json payload) {
  if (b.row.contract.stored_size)
    if (const auto size = b.row.contract.stored_size(*session.database, payload); size && !fits_a_reply(*size))
      return std::unexpected(too_large_error());
  if (auto open = new_number_gate(b.row.contract.keyed, payload, *session.database); !open)
    return std::unexpected(std::move(open.error()));
  if (auto open = whole_numbers_gate(b, session, payload); !open) return std::unexpected(std::move(open.error()));
  auto outcome = call_of(b, std::move(payload), *session.database, key_for(b));
  if (!outcome.ok) return std::unexpected(refusal(std::move(outcome)));
  // A file that grew since it was measured is refused all the same.
  if (b.row.contract.stored_size && !outcome.value && !fits_a_reply(outcome.body.size() / 4 * 3))
    return std::unexpected(too_large_error());
  // A value the command wrote as text (a long list) goes into the reply as it was written; one the
  // host answers without a member is read back for it to be left out, then written again.
  if (b.row.contract.reply == ReplyKind::value && !outcome.value) {
    if (b.row.contract.reply_leaves_out.empty()) return wire::written_value(outcome.body);
    auto value = reply_of(b.row, value_of(outcome), 0);
    if (!value) return std::unexpected(std::move(value.error()));
    return wire::written_value(value->dump());
  }
  return reply_of(b.row, value_of(outcome), 0);
}

// The payload is read for the rows it names before it is handed to the command, which takes from it.
BoundaryResult run_change(const BoundCommand& b, RemoteSession& session, json payload,
                          std::optional<std::int64_t> expected) {
  const HostWrite& change = *b.row.contract.write;
  if (change.check)
    if (auto refused = change.check(payload))
      return std::unexpected(refused->unreadable ? commands::invalid_args(std::move(refused->text))
                                                 : BoundaryError::make("validation", std::move(refused->text)));
  const KeyedSteps* keyed = b.row.contract.keyed;
  if (auto open = new_number_gate(keyed, payload, *session.database); !open)
    return std::unexpected(std::move(open.error()));
  std::int64_t id = 0;
  if (!b.id_path.empty()) {
    const json& given = member_at(payload, b.id_path);
    if (!given.is_number_integer()) {
      if (!change.missing_id.message.empty())
        return std::unexpected(BoundaryError::make(std::string(change.missing_id.code), std::string(change.missing_id.message)));
      // A contract that words no refusal of its own gets the reader's words for the member, as
      // if it had been read with the arguments: a refusal is never left without a text.
      return std::unexpected(commands::invalid_args(
          given.is_null() ? fmt::format("missing field `{}`", b.id_path.back())
                          : fmt::format("invalid type: {}, expected i64", args::describe_found(given))));
    }
    id = given.get<std::int64_t>();
  }
  // Sealed before the write opens: a key's derivation does not hold the company's lock.
  if (keyed && keyed->seal) {
    const std::shared_ptr<security::SessionKey> key = credential_service::session_key_for_thread();
    auto sealed = keyed->seal(DrawCall{*session.database, *key, payload});
    if (!sealed)
      return std::unexpected(sealed.error().unreadable ? commands::invalid_args(std::move(sealed.error().text))
                                                       : BoundaryError::make("validation", std::move(sealed.error().text)));
    payload = std::move(*sealed);
  }
  // The other row, when the arguments name one: without it, the command's own check words the
  // refusal, or there is nothing more to announce.
  std::optional<std::int64_t> parent;
  const auto parent_in = [&](const json& v) {
    if (const json& given = member_at(v, b.parent_path); given.is_number_integer()) parent = given.get<std::int64_t>();
  };
  if (!b.parent_path.empty() && !change.parent.in_reply) parent_in(payload);

  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  if (!change.id_lookup.empty()) {
    std::optional<std::int64_t> found;
    {
      auto c = write.database().lock();
      // Any failure reads as none found.
      auto rows = db::query_all(c, change.id_lookup, [](const db::Statement& st) { return st.get_int64(0); }, id);
      if (rows && !rows->empty() && rows->front() != 0) found = rows->front();
    }
    if (!found) return std::unexpected(commands::service_error(AppError::not_found(std::string(change.none_found))));
    id = *found;
  }
  if (change.lease)
    if (auto r = write.check_not_held_by_other(change.table, id); !r) return std::unexpected(std::move(r.error()));
  if (change.parent.lease && parent)
    if (auto r = write.check_not_held_by_other(change.parent.table, *parent); !r)
      return std::unexpected(std::move(r.error()));
  if (change.version)
    if (auto r = write.check_row_version(change.table, id, expected); !r) return std::unexpected(std::move(r.error()));
  // The rows a removal points at, read before they are unlinked; then those the arguments name.
  std::vector<std::vector<std::int64_t>> announced(b.announce_paths.size());
  for (std::size_t i = 0; i < announced.size(); ++i) {
    const AnnouncedRows& rows = change.announces[i];
    if (!rows.lookup.empty()) {
      auto c = write.database().lock();
      auto found = db::query_all(c, rows.lookup, [](const db::Statement& st) { return st.get_int64(0); }, id);
      if (!found) return std::unexpected(commands::service_error(found.error()));
      announced[i] = std::move(*found);
    } else if (!rows.in_reply) {
      ids_at(payload, b.announce_paths[i], announced[i]);
    }
  }
  if (!b.kept_path.empty())
    if (auto r = keep_stored(b, write.database(), payload); !r) return std::unexpected(std::move(r.error()));
  if (!b.id_path.empty()) write.note_row_before(change.table, id);
  auto outcome = call_of(b, std::move(payload), write.database(), key_for(b));
  if (!outcome.ok) {
    if (change.own_words_are_rules && !outcome.bad_args && outcome.kind == ErrorKind::Other)
      return std::unexpected(BoundaryError::make("business_rule", std::move(outcome.body)));
    return std::unexpected(refusal(std::move(outcome)));
  }
  json value = value_of(outcome);
  if (!b.parent_path.empty() && change.parent.in_reply) parent_in(value);
  for (std::size_t i = 0; i < announced.size(); ++i)
    if (change.announces[i].in_reply && change.announces[i].lookup.empty()) ids_at(value, b.announce_paths[i], announced[i]);
  if (b.id_path.empty() && change.finish != Finish::none) {
    // A create answers its new row's id, or the new record, which carries it (as `id` unless the
    // contract names the member).
    const json& made = value.is_object() || value.is_array() ? member_at(value, b.id_in_reply) : value;
    if (!made.is_number_integer()) return std::unexpected(fault("The host could not read the new record's id."));
    id = made.get<std::int64_t>();
  }
  if (parent)
    if (auto r = write.finish(change.parent.finish, change.parent.table, *parent); !r)
      return std::unexpected(std::move(r.error()));
  if (auto r = write.finish(change.finish, change.table, id); !r) return std::unexpected(std::move(r.error()));
  if (keyed && keyed->answer) {
    auto again = keyed->answer(write.database(), id);
    if (!again) return std::unexpected(commands::service_error(again.error()));
    value = std::move(*again);
  }
  for (std::size_t i = 0; i < announced.size(); ++i)
    for (const std::int64_t row : announced[i]) write.announce(change.announces[i].table, row);
  auto reply = reply_of(b.row, std::move(value), id);
  if (!reply) return reply;
  if (change.measures_reply) {
    const std::size_t size = wire::write_boundary_reply(UINT64_MAX, BoundaryResult(*reply)).size();
    if (size > std::min(reply_frame_limit(), commands::outside::outside_limits().reply_bytes))
      return std::unexpected(too_large_error());
  }
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return reply;
}

// Members picked by name only: anything else, and a member left out, is null.
json by_name(const BoundCommand& b, const json& given) {
  json named = json::object();
  for (const auto& name : b.wire_names) {
    const auto it = given.is_object() ? given.find(name) : given.end();
    named[name] = given.is_object() && it != given.end() ? *it : json(nullptr);
  }
  return named;
}

BoundaryResult run_bound_once(const BoundCommand& b, RemoteSession& session, const json& sent) {
  const HostDocument* document = b.row.contract.route.document;
  const json& given = document && document->by_name_only ? by_name(b, sent) : sent;
  std::optional<std::string> upload;
  if (!b.row.contract.upload_key.empty()) {
    auto text = upload_text(b, given);
    if (!text) return std::unexpected(std::move(text.error()));
    upload = std::move(*text);
  }
  json read = json::object();
  // A command without arguments takes whatever was sent and ignores it.
  if (!b.fields.empty()) {
    static const json kNone = json::object();
    const bool ignored = b.row.contract.object_args_only && !given.is_object();
    auto r = args::read(b.schema, ignored ? kNone : given);
    if (!r) return std::unexpected(commands::invalid_args(std::move(r.error())));
    read = std::move(*r);
  }
  json payload = json::object();
  const CommandRow& row = b.row;
  for (std::size_t i = 0; i < row.args.size(); ++i) {
    json& v = read[b.wire_names[i]];
    // An optional member left out or null is absent to the command; a required one is handed
    // over as it came, so the command's own reader words a null record.
    if (!row.args[i].required && v.is_null()) continue;
    // A record read member by member: what was left out or null is absent to its reader.
    if (row.args[i].key == row.contract.empty_if_null && v.is_object())
      for (auto it = v.begin(); it != v.end();) it = it->is_null() ? v.erase(it) : std::next(it);
    payload[std::string(row.args[i].key)] = std::move(v);
  }
  if (upload) payload[std::string(row.contract.upload_key)] = std::move(*upload);
  if (auto passed = pass_gate(b, session, payload); !passed) return std::unexpected(std::move(passed.error()));
  if (auto folder = has_files_folder(b, *session.database); !folder) return std::unexpected(std::move(folder.error()));
  if (document)
    if (auto open = secrets_readable(document->secrets, *session.database); !open) return std::unexpected(open.error());
  if (!row.contract.write) return run_read(b, session, std::move(payload));
  std::optional<std::int64_t> expected;
  if (row.contract.write->version)
    if (const json& v = read[std::string(kExpectedVersion)]; v.is_number_integer()) expected = v.get<std::int64_t>();
  return run_change(b, session, std::move(payload), expected);
}

}  // namespace

void install_command_rows(std::vector<CommandRow> rows) {
  auto& state = installed();
  std::call_once(state.once, [&] {
    for (auto& row : rows) (row.own ? state.lent : state.rows).push_back(bound_from(std::move(row)));
  });
}

std::unique_ptr<BoundCommand> bind_command(CommandRow row) { return bound_from(std::move(row)); }

std::span<const std::unique_ptr<BoundCommand>> bound_commands() { return installed().rows; }

const CommandRow& row_of(const BoundCommand& bound) { return bound.row; }

bool takes_only_bound_states(const CommandRow& row) {
  if (row.needs_platform) return false;
  return std::ranges::all_of(row.states, [](std::string_view s) {
    return std::ranges::find(kBoundStates, s) != std::end(kBoundStates);
  });
}

std::expected<json, BoundaryError> read_declared_args(std::string_view operation, const json& given) {
  for (const auto* list : {&installed().rows, &installed().lent})
    for (const auto& b : *list) {
      if (b->row.name != operation) continue;
      auto read = args::read(b->schema, given);
      if (!read) return std::unexpected(commands::invalid_args(std::move(read.error())));
      return std::move(*read);
    }
  return std::unexpected(fault(fmt::format("The host has no arguments declared for {}.", operation)));
}

BoundaryResult run_bound(const BoundCommand& bound, RemoteSession& session, const json& args) {
  try {
    return run_bound_once(bound, session, args);
  } catch (const std::exception& e) {
    error_log::write(fmt::format("Remote operation {}: {}", bound.row.name, e.what()));
    return std::unexpected(fault("The host could not finish that request."));
  } catch (...) {
    return std::unexpected(fault("The host could not finish that request."));
  }
}

}  // namespace velquorn::boundary
