#include "app/row_version_gate.h"

#include <cstdint>
#include <string>
#include <variant>

#include "app/command_table.h"
#include "boundary/runner.h"
#include "db/database.h"

namespace velquorn::app::row_version_gate {

namespace {

// The member at a contract's dotted path ("vendor.id") of the call's arguments, or none.
const json* member_at(const json& args, std::string_view path) {
  const json* at = &args;
  while (!path.empty()) {
    const auto dot = path.find('.');
    const std::string name(path.substr(0, dot));
    if (!at->is_object()) return nullptr;
    const auto it = at->find(name);
    if (it == at->end()) return nullptr;
    at = &*it;
    path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  }
  return at;
}

// The host's refusal as this machine answers it: a stale version in the host's own words, a row
// that is gone as not found, and a failed read as the database's error it already is.
CommandReply answered(boundary::BoundaryError&& e) {
  CommandReply reply = detail::reject(std::move(e.message));
  reply.kind = e.code == "stale"       ? ErrorKind::BusinessRule
               : e.code == "not_found" ? ErrorKind::NotFound
                                       : ErrorKind::Database;
  if (reply.kind == ErrorKind::NotFound) reply.body = AppError::not_found(reply.body).to_string();
  return reply;
}

}  // namespace

std::optional<VersionedRow> versioned_row_of(std::string_view command, const Contract& contract) {
  if (contract.write && contract.write->version) return VersionedRow{contract.write->table, contract.write->id_path};
  return boundary::commands::hand_written_versioned_row(command);
}

std::optional<CommandReply> refusal(const VersionedRow& row, std::string_view command, const CommandCall& call,
                                    db::Database& db) {
  const json* args = std::get_if<json>(&call.payload);
  if (!args || !args->is_object()) return std::nullopt;
  const json* sent = member_at(*args, kExpectedKey);
  if (!sent || sent->is_null()) return std::nullopt;
  std::int64_t expected = 0;
  std::string error;
  if (!detail::decode(*sent, kExpectedKey, command, expected, error)) {
    CommandReply refused = detail::reject(std::move(error));
    refused.bad_args = true;
    return refused;
  }
  const json* id = member_at(*args, row.id_path);
  if (!id || !id->is_number_integer()) return std::nullopt;
  if (auto checked = boundary::commands::check_row_version(db, row.table, id->get<std::int64_t>(), expected);
      !checked)
    return answered(std::move(checked.error()));
  return std::nullopt;
}

}  // namespace velquorn::app::row_version_gate
