#pragma once
// The binder: a remote operation backed by a page command is that command's contract run for a
// remote session. The shell hands the boundary each such row at start-up (the contract and a call
// of the command); the binder reads the request's arguments with the remote reader's words, maps
// them onto the command's own keys, runs the gates its contract states, calls the command on the
// session's database and answers its value in the contract's reply kind.
//
// A write runs inside `RemoteWrite`: read, own check, missing id, begin, lease, version, command,
// finish, reply (measured when stated), commit, then notices and freed leases. A command that
// throws is answered `internal`; a refusal is answered by its kind.
//
// A command whose contract states the drawing of a document it routes to (`Contract::draws`)
// makes that document's row instead: the command's arguments but its save path, the document's
// own effect, write and gate, and the drawing called in place of the command, its bytes answered
// as base64.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/boundary_types.h"
#include "boundary/remote_args.h"
#include "common/command_contract.h"

namespace velquorn::models::record {
struct RecordShape;
}

namespace velquorn::boundary {

// One argument of a command as the binder reads it: the command's key and the type the remote
// reader checks (a record is checked to be an object and read by the command's own reader, or,
// where its contract says so, read member by member by its declaration first).
struct CommandArg {
  std::string_view key;
  bool required = true;
  bool defaulted = false;  // left out, the command takes its default; given as null, refused
  args::Type type = args::Type::value;
  std::string_view record_name{};  // a declared record's own name ("PrintPaychecksRequest"), if any
  const models::record::RecordShape& (*record)() = nullptr;  // and its declaration
};

// What a command answered: its JSON text, or a refusal of its arguments or of its work (by kind).
struct CommandOutcome {
  bool ok = false;
  std::string body;  // the value's JSON text, or the refusal's
  bool bad_args = false;
  ErrorKind kind = ErrorKind::Other;
  std::optional<json> value{};  // the value itself, when the command handed it over unwritten
};

// The states the binder can hand a command: the session's database as `db`, the request's key
// holder as `sessionKey` and the folder the database lies in (which keeps its receipts and
// attachments) as `appDataDir`. A command that needs anything else cannot run for a remote user.
inline constexpr std::string_view kBoundStates[] = {"db", "sessionKey", "appDataDir"};

// How an operation of the host's own reads the arguments of the page command whose work it does,
// where its clients have always sent them otherwise than the page does. Stated beside the
// operation; the command's own list stays the one statement of the arguments.
struct LeftOutAs {
  std::string_view key;   // the command's key
  std::string_view json;  // what it reads as when left out; null is refused like any wrong type
};
struct OwnReading {
  std::string_view operation;    // the host's own ("create_user")
  std::string_view command;      // the page's ("create_company_user")
  std::string_view record_name;  // the arguments' name in a refusal; empty: made from the operation
  std::array<LeftOutAs, 2> left_out{};
  // A command key read as a list of declared records, each member by the declaration.
  std::string_view records_key{};
  const models::record::RecordShape& (*records)() = nullptr;
};

// The readings of the host's own operations (boundary/company_users.cpp).
std::span<const OwnReading> own_readings();

// A command-backed row as the shell hands it over.
struct CommandRow {
  std::string_view command;  // the page's command
  std::string_view name;     // the host's operation
  Contract contract;
  std::vector<CommandArg> args;            // in the command's order
  std::vector<std::string_view> states;    // the shared states it takes
  bool needs_platform = false;             // takes the desktop or the window
  // Runs the command on `db` with the payload keyed as the command's keys; `key` may be empty.
  // The payload is the command's to take from (a whole file's text is moved out of it).
  std::function<CommandOutcome(json payload, db::Database& db, std::shared_ptr<security::SessionKey> key)>
      call;
  // Set: the row only lends its arguments to this host's own operation (its name), and is not
  // served; `call` is not used.
  const OwnReading* own = nullptr;
};

// A row made ready for requests: the remote reader's schema of its arguments beside it. The
// command's keys in snake case, then the host's own members; the names live here, so the
// schema's views stay valid.
struct BoundCommand {
  explicit BoundCommand(CommandRow r) : row(std::move(r)) {}
  CommandRow row;
  std::vector<std::string> wire_names;
  std::vector<std::string> object_names;
  std::vector<args::Field> fields;
  std::string record_name;
  args::Schema schema;
  std::vector<std::string> id_path;      // the write's id, by the command's keys
  std::vector<std::string> id_in_reply;  // or where the command's value carries it
  std::vector<std::string> parent_path;  // the id of the row it touches besides
  std::vector<std::vector<std::string>> announce_paths;  // one for each of the contract's announced rows
  std::vector<std::string> kept_path;    // the member the host fills with what it stored
  // The record the contract reads member by member (`Contract::empty_if_null`), by its declaration.
  std::vector<args::Field> record_fields;
  args::Schema record_schema;
  args::Field record_item;  // an item of the list an own reading reads as declared records
};

// Hands the boundary the command-backed rows, those that only lend their arguments to the host's
// own operations among them (kept apart from the served ones). The first call of a process
// counts; later ones (the same table built again) change nothing. Must come before the operation
// table is first used.
void install_command_rows(std::vector<CommandRow> rows);

// A command's argument key as the wire names it: `invoiceId` is `invoice_id`.
std::string wire_key(std::string_view key);

// A row made ready for requests, without installing it (the installed rows are made the same way).
std::unique_ptr<BoundCommand> bind_command(CommandRow row);

// The rows handed over, in the order given.
std::span<const std::unique_ptr<BoundCommand>> bound_commands();

// The row behind a bound command.
const CommandRow& row_of(const BoundCommand& bound);

// Whether the command takes only states the binder gives.
bool takes_only_bound_states(const CommandRow& row);

// The arguments of an operation that stays written by hand (one that talks to an outside server),
// or one of the host's own that does a page command's work, read by its page command's own
// declared list as a bound row's are: keyed in snake case, the record named as the contract (or
// the own reading) names it, a record member by the record's own name, a list as a list of ids.
// Unreadable arguments are `invalid_args` in the reader's words.
std::expected<json, BoundaryError> read_declared_args(std::string_view operation, const json& given);

// Runs the row's command for the session. Never throws past itself.
BoundaryResult run_bound(const BoundCommand& bound, RemoteSession& session, const json& args);

}  // namespace velquorn::boundary
