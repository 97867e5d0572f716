#include "app/host_rows.h"

#include <memory>
#include <optional>
#include <vector>

#include "app/shared_state.h"
#include "boundary/command_binding.h"
#include "db/database.h"
#include "services/security/session_secrets.h"

namespace velquorn::app {

namespace {

boundary::args::Type wire_type(const ArgSpec& a) {
  using boundary::args::Type;
  switch (a.shape) {
    case ArgShape::Flag: return Type::boolean;
    case ArgShape::Whole: return Type::i64;
    case ArgShape::Number: return Type::f64;
    case ArgShape::Text: return Type::text;
    case ArgShape::List: return Type::list;
    case ArgShape::Record:
      // A record of fields must come as an object; other types (lists of records) are read by
      // the command alone.
      return a.sample.is_object() ? Type::object : Type::value;
  }
  return Type::value;
}

// Whether the host takes the command's value as a tree: a write reads from it the new record's id
// or the other row it touched, a document's bytes are taken out of it, and a reply of null or of
// the id is taken as a tree before it is set aside (given text, the binder would read it back). A
// read answered with its value puts the value's text into the reply as it was written: a tree of
// it was only ever dumped.
bool takes_value_as_tree(const Contract& contract) {
  return contract.write.has_value() || contract.reply != ReplyKind::value;
}

// The command run for a remote user: the session's database and the request's key holder are
// its only states, and its refusals of arguments come in the reader's own words.
auto remote_call(CommandRunner runner, bool keep_value) {
  return [runner = std::move(runner), keep_value](json payload, db::Database& db,
                                                  std::shared_ptr<security::SessionKey> key) {
    StateRegistry states;
    // The database belongs to the open company; the registry only points at it for this call.
    states.manage<db::Database>(std::shared_ptr<db::Database>(std::shared_ptr<void>(), &db));
    if (key) states.manage<security::SessionKey>(std::move(key));
    // The company's files lie beside its database; the binder refuses a company without a folder.
    if (!db.path().empty()) states.manage(std::make_shared<CompanyDir>(CompanyDir{db.path().parent_path()}));
    CommandCall call;
    call.payload = std::move(payload);
    call.bare_arg_errors = true;
    call.files_taken = true;
    std::optional<KeepReplyValues> keep;
    if (keep_value) keep.emplace();
    CommandReply reply = runner(call, states);
    return boundary::CommandOutcome{reply.ok, std::move(reply.body), reply.bad_args, reply.kind, std::move(reply.value)};
  };
}

}  // namespace

void install_host_rows(const CommandTable& table) {
  std::vector<boundary::CommandRow> rows;
  const auto own_reading = [](std::string_view command) -> const boundary::OwnReading* {
    for (const boundary::OwnReading& own : boundary::own_readings())
      if (own.command == command) return &own;
    return nullptr;
  };
  for (const CommandEntry& e : table.entries()) {
    std::string_view name = e.contract.host_operation(e.name);
    // A command the host does not serve may still lend its arguments to an operation of its own.
    const boundary::OwnReading* own = name.empty() ? own_reading(e.name) : nullptr;
    if (own) name = own->operation;
    if (name.empty()) continue;
    boundary::CommandRow row{e.name, name, e.contract, {}, e.states, e.needs_platform, remote_call(e.run, takes_value_as_tree(e.contract))};
    row.own = own;
    for (const ArgSpec& a : e.args)
      row.args.push_back({a.key, a.required, a.defaulted, wire_type(a), a.record ? a.record().name : std::string_view{}, a.record});
    rows.push_back(std::move(row));
  }
  boundary::install_command_rows(std::move(rows));
}

}  // namespace velquorn::app
