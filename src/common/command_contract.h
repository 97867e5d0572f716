#pragma once
// A command's contract: what it does to the company file, which area of the books it belongs to,
// and everything a shared company needs to know of it — how the page's call travels while it
// works on a host, what a remote user must be granted, whether an accountant's copy lets it
// through, how long a client waits for it, and, for a change, how the host runs it (its table,
// leases, versions, finishing step and reply).
//
// The contract is stated once, beside the command's registration, and only where it differs
// from the default: a read or a write travels to the host under its own name, asks the grant of
// its area and kind, and answers what the local command answers. The lock gate, the copy rule,
// the host's table of operations and the page's routing are all read from it; nothing else
// lists commands.
#include <array>
#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/area.h"
#include "common/error.h"
#include "common/json.h"

namespace velquorn {

namespace db {
class Database;
}
namespace security {
struct SessionKey;
}

// What a command does with the company file.
enum class Effect : std::uint8_t {
  read,   // reads the company file and changes nothing in it
  write,  // changes the company file (a file written beside it as well does not make it less)
  local,  // touches this machine only: the application lock, the list of companies, files the
          // page names, printing, dialogs; no company data
  file,   // moves bytes between this machine and the company: reads the company and saves or
          // opens a document of it here, changing nothing in the company file
};

constexpr std::string_view effect_name(Effect effect) noexcept {
  switch (effect) {
    case Effect::read: return "read";
    case Effect::write: return "write";
    case Effect::local: return "local";
    case Effect::file: return "file";
  }
  return {};
}

// Whether a command still runs while the application is locked: only the lock screen's own.
enum class WhileLocked : bool { refused, open };

// What a read leaves in the company file. A few reads store what reading found, as the books
// expect (an invoice past its due date is overdue from the first time it is read); that is
// derived state, never a figure, and every other read changes nothing.
enum class OnRead : bool { changes_nothing, stores_what_it_found };

// How the page's call travels while the page works in a hosted company.
enum class RouteKind : std::uint8_t {
  same,       // to the host's operation of the command's own name
  renamed,    // to the host's operation of another name
  rewritten,  // to another operation, with fixed arguments in place of the page's
  renders,    // the host draws the document; this machine saves or shows the bytes
  file,       // the bytes cross between this machine and the host (uploads, downloads)
  here,       // runs on this machine, hosted or not
  unrouted,   // needs the company's data but the host offers no operation for it: refused
};

constexpr std::string_view route_kind_name(RouteKind kind) noexcept {
  switch (kind) {
    case RouteKind::same: return "same";
    case RouteKind::renamed: return "renamed";
    case RouteKind::rewritten: return "rewritten";
    case RouteKind::renders: return "renders";
    case RouteKind::file: return "file";
    case RouteKind::here: return "here";
    case RouteKind::unrouted: return "unrouted";
  }
  return {};
}

enum class RenderMode : std::uint8_t { save, preview };

struct HostDocument;

struct Route {
  RouteKind kind = RouteKind::same;
  std::string_view operation{};  // the host's operation; empty for same, here and unrouted
  std::string_view fixed_args{};  // rewritten: the arguments sent, as JSON text
  // renders: save writes the bytes to the caller's `filePath`, preview opens them.
  RenderMode mode = RenderMode::save;
  std::string_view document_member{};  // renders: the reply's member holding the bytes; empty: all of it
  std::string_view result_member{};    // renders: the reply's member handed back; empty: null
  bool sends_file_name = false;      // renders: `file_name`, the last part of `filePath`, is sent
  // renders: how the host draws the document, stated by one of the commands routed to it.
  const HostDocument* document = nullptr;
};

// What a remote user must hold to run the command on a host.
enum class Rights : std::uint8_t {
  by_effect,        // the read or write grant of the command's area, as its effect says
  admin,            // an administrator
  any,              // any signed-in user
  read_that_stores, // the read grant, though it stores what it computed: held back by maintenance
};

// Whether an accountant's copy lets the command through.
enum class CopyRule : std::uint8_t {
  by_effect,  // every write is refused, everything else runs
  own_rule,   // the command decides what a copy may do
  refused,    // refused although it writes nothing: it would let others change the copy
};

// How long a client waits for the host's answer.
enum class Travel : std::uint8_t {
  usual,
  long_running,  // work that grows with the books or waits on another server
  light,         // the page's lease keeping and polling: short, frequent, never behind another
};

// How a remote change ends for its main row.
enum class Finish : std::uint8_t {
  create,  // stamp created_by and updated_by, snapshot "INSERT", row_changed
  update,  // stamp updated_by, snapshot "UPDATE", row_changed, free the caller's leases on the table
  write,   // snapshot ("UPDATE", or "DELETE" when the row is gone), row_changed, free the leases
  light,   // row_changed only
  none,    // nothing: the service's own audit entry is the only trace
  stamp,   // the author columns only
  stamp_new,  // the author columns of a new row only (created_by too); its id is the command's value
};

// What the host answers for a command, where it differs from the local command's value.
enum class ReplyKind : std::uint8_t {
  value,     // the command's value as it is
  id,        // the changed row's id
  null,      // JSON null
  document,  // the command's bytes as base64 text
};

// Who answers a change of an existing row whose id is missing: the code and the whole message.
struct MissingId {
  std::string_view code = "invalid_args";
  std::string_view message{};  // "Validation error: Vendor ID required"
};

// A refusal by a command's own check of its input: `unreadable` when the arguments cannot be read
// at all (answered as unreadable arguments), else the text answered as a validation refusal.
struct CheckRefusal {
  bool unreadable = false;
  std::string text;
};

// A row the change touches besides its main row (the order a bill is made from, the customer of
// a contact): its lease may be checked after the main row's, and its row_changed goes out before
// the main row's. A row the change writes too (the customer merged into another) is finished as
// stated, before the main row.
struct ParentRow {
  std::string_view table{};
  std::string_view id_path{};
  bool lease = false;
  bool in_reply = false;  // the path names a member of the command's value (a row it made)
  Finish finish = Finish::light;
};

// Rows a change announces besides its main row and parent (the invoices a payment paid, the bank
// account a deposit went into): each id found at `path`, through the command's arguments or, when
// `in_reply`, through its value; a list on the way stands for each of its members, and an absent
// or null id is passed over. A removal names rows the removed one pointed at, which are gone from
// its value: `lookup` reads them inside the write, before the command runs (?1 the main row's id,
// one id a row). Their row_changed notices follow the main row's, in the order stated.
struct AnnouncedRows {
  std::string_view table{};
  std::string_view path{};
  bool in_reply = false;
  std::string_view lookup{};
};

// A member of the arguments that the host fills with what it has stored, whatever a client sent
// (a path to one of the host's own files, which no client names): `stored` reads it inside the
// write, one column of at most one row (none, or NULL: null). A value of another kind than a text
// or null is left as sent, for the command's reader to refuse as it would.
struct KeptMember {
  std::string_view path{};
  std::string_view stored{};
};

// How the host runs a change. Paths name members of the command's arguments by their keys,
// dot-separated ("vendor.id").
struct HostWrite {
  std::string_view table{};         // the table of leases, versions, notices and stamps
  Finish finish = Finish::none;
  std::string_view id_path{};       // the changed row's id; empty: the command's value is the id,
                                    // or a record that carries it as `id` (a create)
  std::string_view id_in_reply{};   // with no `id_path`: the value's member carrying the id, if not
                                    // `id` ("0": the first of a list)
  MissingId missing_id{};
  // The main row found through the one the arguments name (a paycheck's pay run), read inside the
  // write before its lease: ?1 the id at `id_path`. None found is refused as not found, in
  // `none_found`'s words.
  std::string_view id_lookup{};
  std::string_view none_found{};
  bool lease = false;             // refused while another user holds the row's lease
  bool version = false;           // the host's own `expected_row_version` is checked
  // A create that shares its update's record: the host reads `expected_row_version` as the update
  // does (a wrong type is refused), with no stored row to check it on.
  bool reads_version = false;
  bool measures_reply = false;    // the reply is measured before the commit; too large takes it back
  // The command refuses a rule of the books in its own words, without a kind's prefix (an issued
  // invoice, a processed pay run): such a refusal is answered `business_rule`, the words as they are.
  bool own_words_are_rules = false;
  ParentRow parent{};             // none when its table is empty
  std::array<AnnouncedRows, 3> announces{};  // the stated ones first; an empty table ends them
  // The service's own check of the input (keyed as the command's arguments), run before the lease.
  std::optional<CheckRefusal> (*check)(const json& args) = nullptr;
  KeptMember keeps{};  // none when its path is empty
};

// What a call's arguments reach besides the command's own area (the source a report shows, the
// kind of record a file hangs on).
struct ReachedArea {
  std::optional<Area> area{};  // none: the command's own grant is all it asks
  bool unshared = false;       // reaches what no grant shares: an administrator's call alone
  std::optional<CheckRefusal> refused{};  // arguments refused before any grant is asked
};

// A remote call's grant picked by what its arguments reach, asked before the command runs; an
// administrator passes it. The word is read from the arguments (keyed as the command's), or found
// by `lookup` (?1 the whole number at `id_key`: a row the call names), whose missing row is
// refused as not found in `none_found`'s words before anything else is asked.
struct AreaGate {
  ReachedArea (*from_args)(const json& args) = nullptr;
  std::string_view lookup{};
  std::string_view id_key{};
  std::string_view none_found{};
  ReachedArea (*from_word)(std::string_view word) = nullptr;
  std::string_view unshared{};  // the refusal of an unshared call
  // The write grant; another user's maintenance holds it back, in words of its own (such a call
  // asks no area's grant of the request gate, which would otherwise hold it back).
  bool writes = false;
};

// What a host's drawing made: the document's bytes, and the value answered beside them (the
// route's `result_member`: the record a file made, the checks a printing numbered).
struct DrawnDocument {
  std::string bytes;
  json beside = nullptr;
};

// A drawing's call: the session's database and key holder, and the arguments the host read by the
// command's own list (keyed as the command's keys, `filePath` left out, `file_name` as sent).
struct DrawCall {
  db::Database& db;
  security::SessionKey& key;
  const json& args;
  // A record member its model's reader refused, in the reader's words: answered as unreadable
  // arguments, whatever the drawing answered.
  mutable std::string unreadable{};

  const json& at(std::string_view name) const {
    static const json kNone = nullptr;
    const auto it = args.find(std::string(name));
    return it == args.end() ? kNone : *it;
  }
  std::int64_t whole(std::string_view name) const { return at(name).get<std::int64_t>(); }
  std::string text(std::string_view name) const {
    const json& v = at(name);
    return v.is_string() ? v.get<std::string>() : std::string();
  }
  // A member read by its model's own reader; empty, with `unreadable` set, when it refuses.
  template <class T>
  std::optional<T> member(std::string_view name) const {
    try {
      return at(name).get<T>();
    } catch (const std::exception& e) {
      unreadable = json_words::from_library(e.what());
      return std::nullopt;
    }
  }
};

// A gate on numbers kept encrypted: the host's password opens it at once; without one, the drawing
// still runs while `stored` (a query answering 0 or 1) finds none of them stored encrypted.
struct SecretsGate {
  std::string_view stored{};
  std::string_view what{};  // "Social Security numbers", as the refusal names them
};

// The host's own steps for a command that holds numbers back behind the host's key (an employee's
// Social Security and bank numbers, a deposit's offset account), run by the binder in this order:
// the record's own check (the write's `check`), the host-locked gate for a new number, the write's
// missing id, the sealing, then `call` in place of the command (inside the write, when the
// contract states one). Whatever is not stated is skipped.
struct KeyedSteps {
  // Whether the arguments carry a new number: such a call needs the host's password while
  // encryption is on, refused naming `what` ("bank account numbers").
  bool (*carries)(const json& args) = nullptr;
  std::string_view what{};
  // A flag (a command key), read as left out or a boolean: when true, the call asks the write grant
  // of the command's area (refused in `writers_only`'s words), then passes `secrets`.
  std::string_view full_when{};
  std::string_view writers_only{};
  SecretsGate secrets{};
  // Before the write opens, with the request's key holder (a key's derivation must not hold the
  // company's lock): the arguments `call` takes, or their refusal.
  std::expected<json, CheckRefusal> (*seal)(const DrawCall& call) = nullptr;
  // The host's call in place of the command: the value answered.
  Result<json> (*call)(const DrawCall& call) = nullptr;
  // A write's answer read again once its row is finished (the author's stamp moves its version),
  // in place of the call's value: `id` the finished row's.
  Result<json> (*answer)(db::Database& db, std::int64_t id) = nullptr;
};

// The host's own operation that draws a document a client saves or shows (the route's
// `operation`), stated once by a command routed to it. Its arguments are that command's own,
// without `filePath`; its reply is the bytes as base64, or the route's two members.
struct HostDocument {
  Effect effect = Effect::read;  // write: asks the area's write grant
  // How it runs as one write that numbers or stamps what it draws; none: outside a transaction.
  std::optional<HostWrite> write{};
  Result<DrawnDocument> (*draw)(const DrawCall& call) = nullptr;
  std::string_view args_record{};            // the arguments' record name in a refusal
  std::array<std::string_view, 2> may_leave_out{};  // command keys the host lets a client leave out
  // Members are picked by name only: arguments that are not an object, or a member left out,
  // read as null.
  bool by_name_only = false;
  std::array<std::string_view, 2> i32_members{};  // command keys read as 32-bit whole numbers
  SecretsGate secrets{};  // none when `stored` is empty
};

// A drawing that answers its bytes alone.
inline Result<DrawnDocument> drawn_bytes(Result<std::string> bytes) {
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return DrawnDocument{std::move(*bytes)};
}

// A command's contract. It has no default, so that every command states one.
struct Contract {
  constexpr Contract(Area area, Effect effect, WhileLocked while_locked = WhileLocked::refused)
      : area(area), effect(effect), while_locked(while_locked), route(default_route(effect)) {}
  constexpr Contract(Area area, Effect effect, OnRead on_read)
      : area(area), effect(effect), while_locked(WhileLocked::refused), on_read(on_read),
        route(default_route(effect)) {}

  Area area;
  Effect effect;
  WhileLocked while_locked;
  OnRead on_read = OnRead::changes_nothing;
  Route route;
  Rights rights = Rights::by_effect;
  // A read a remote user may run on the read grant of this second area as well (a tax form count
  // that payroll and purchasing both file); none: the command's area alone.
  Area or_area = Area::none;
  // Command keys a host reads as 32-bit whole numbers, refused in that reader's words.
  std::array<std::string_view, 2> i32_args{};
  CopyRule copy = CopyRule::by_effect;
  Travel travel = Travel::usual;
  ReplyKind reply = ReplyKind::value;
  std::optional<HostWrite> write;
  // The name a remote refusal gives the arguments ("struct IdArgs"); empty: made from the
  // operation's name.
  std::string_view args_record{};
  // The area the call reaches through its arguments, asked of a remote user as well; none when
  // no function is stated.
  AreaGate gate{};
  // A read answering a stored file: its size, found before the file is opened (none: no such
  // file), so that one too large for a reply is refused unread.
  std::optional<std::uint64_t> (*stored_size)(db::Database& db, const json& args) = nullptr;
  // Whether a remote refusal names a record argument by its declared name ("struct ReportQuery")
  // rather than by its key ("struct Query").
  bool declared_record_names = false;
  // The command key of a file a remote call uploads: the host reads its bytes first, as base64
  // text or as a list of byte values, and hands them to the command as base64.
  std::string_view upload_key{};
  // The host's own steps around the numbers it keeps behind its key; none: the command's alone.
  const KeyedSteps* keyed = nullptr;
  // Whether a host reads arguments that are not an object as no arguments at all, rather than
  // refusing them: for a list whose arguments all may be left out, a client that sends an array,
  // a number or a text gets the whole list.
  bool object_args_only = false;
  // A record argument (a list's filter) that a host reads as empty when it is left out or null, as
  // clients older than the required argument send it, and whose members the host reads by the
  // record's declaration, in its reader's words; empty: none. For a record whose members all may
  // be left out.
  std::string_view empty_if_null{};
  // A member of the command's value that the host's answer leaves out: the page's own addition
  // to a record, which the host's clients were never answered.
  std::string_view reply_leaves_out{};

  // Reads and writes go to the host under their own name; what touches this machine or saves a
  // document here stays here.
  static constexpr Route default_route(Effect effect) {
    Route r;
    r.kind = (effect == Effect::read || effect == Effect::write) ? RouteKind::same : RouteKind::here;
    return r;
  }

  constexpr Contract renamed(std::string_view operation) const {
    Contract c = *this;
    c.route = Route{.kind = RouteKind::renamed, .operation = operation};
    return c;
  }
  constexpr Contract rewritten(std::string_view operation, std::string_view fixed_args) const {
    Contract c = *this;
    c.route = Route{.kind = RouteKind::rewritten, .operation = operation, .fixed_args = fixed_args};
    return c;
  }
  constexpr Contract renders(std::string_view operation, RenderMode mode, std::string_view document_member = {},
                             std::string_view result_member = {}, bool sends_file_name = false) const {
    Contract c = *this;
    c.route = Route{.kind = RouteKind::renders,
                    .operation = operation,
                    .mode = mode,
                    .document_member = document_member,
                    .result_member = result_member,
                    .sends_file_name = sends_file_name};
    return c;
  }
  // The drawing of the document the route names, made a host operation by the binder. `document`
  // lives as long as the program (a constant beside the command).
  constexpr Contract draws(const HostDocument& document) const {
    Contract c = *this;
    c.route.document = &document;
    return c;
  }
  constexpr Contract file(std::string_view operation) const {
    Contract c = *this;
    c.route = Route{.kind = RouteKind::file, .operation = operation};
    return c;
  }
  constexpr Contract here() const {
    Contract c = *this;
    c.route = Route{.kind = RouteKind::here};
    return c;
  }
  constexpr Contract unrouted() const {
    Contract c = *this;
    c.route = Route{.kind = RouteKind::unrouted};
    return c;
  }
  constexpr Contract admin() const { return with_rights(Rights::admin); }
  constexpr Contract any() const { return with_rights(Rights::any); }
  constexpr Contract read_that_stores() const { return with_rights(Rights::read_that_stores); }
  constexpr Contract or_read_of(Area other) const {
    Contract c = *this;
    c.or_area = other;
    return c;
  }
  constexpr Contract whole_32(std::string_view key) const {
    Contract c = *this;
    c.i32_args = {key};
    return c;
  }
  constexpr Contract own_rule_in_copy() const {
    Contract c = *this;
    c.copy = CopyRule::own_rule;
    return c;
  }
  constexpr Contract refused_in_copy() const {
    Contract c = *this;
    c.copy = CopyRule::refused;
    return c;
  }
  constexpr Contract long_running() const {
    Contract c = *this;
    c.travel = Travel::long_running;
    return c;
  }
  constexpr Contract replies(ReplyKind kind) const {
    Contract c = *this;
    c.reply = kind;
    return c;
  }
  constexpr Contract record(std::string_view name) const {
    Contract c = *this;
    c.args_record = name;
    return c;
  }
  constexpr Contract reads_only_object_args() const {
    Contract c = *this;
    c.object_args_only = true;
    return c;
  }
  constexpr Contract reaches(AreaGate g) const { return with(&Contract::gate, g); }
  constexpr Contract answers_stored_file(std::optional<std::uint64_t> (*size)(db::Database&, const json&)) const {
    return with(&Contract::stored_size, size);
  }
  constexpr Contract takes_upload(std::string_view key) const { return with(&Contract::upload_key, key); }
  // `steps` lives as long as the program (a constant beside the command).
  constexpr Contract keyed_by(const KeyedSteps& steps) const { return with(&Contract::keyed, &steps); }
  constexpr Contract empty_when_null(std::string_view key) const { return with(&Contract::empty_if_null, key); }
  constexpr Contract names_records_as_declared() const { return with(&Contract::declared_record_names, true); }
  constexpr Contract leaves_out_of_reply(std::string_view member) const {
    return with(&Contract::reply_leaves_out, member);
  }
  constexpr Contract writes(HostWrite change) const {
    Contract c = *this;
    c.write = change;
    return c;
  }

  // The host's operation this command makes a row of, or empty: a read or a write routed under
  // its own or a new name, a file transfer served under the command's own name, or the document
  // the command states the drawing of.
  constexpr std::string_view host_operation(std::string_view command) const {
    if (route.kind == RouteKind::renders) return route.document ? route.operation : std::string_view{};
    if (effect != Effect::read && effect != Effect::write) return {};
    switch (route.kind) {
      case RouteKind::same: return command;
      case RouteKind::renamed: return route.operation;
      case RouteKind::file: return route.operation == command ? command : std::string_view{};
      default: return {};
    }
  }

 private:
  template <class T>
  constexpr Contract with(T Contract::*member, T value) const {
    Contract c = *this;
    c.*member = value;
    return c;
  }
  constexpr Contract with_rights(Rights r) const {
    Contract c = *this;
    c.rights = r;
    return c;
  }
};

}  // namespace velquorn
