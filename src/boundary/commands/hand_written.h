#pragma once
// The command-backed rows whose operation is written by hand, because what the host answers is
// not what the page's command answers: each is registered here under its operation's name, and
// the binder runs every other row.
#include <optional>
#include <string_view>

#include "boundary/boundary_types.h"

namespace velquorn::boundary::commands {

// The handler written for the operation, or none.
OperationHandler hand_written_handler(std::string_view operation);

// Whether the operation's own handler checks the `expected_row_version` it is sent, as the binder
// does for a command whose contract says so.
bool hand_written_checks_version(std::string_view operation);

// The row such a handler checks the version of: its table, and where its id lies in the
// command's arguments ("employee.id"), as a contract's `id_path` names it.
struct VersionedRow {
  std::string_view table{};
  std::string_view id_path{};
};
std::optional<VersionedRow> hand_written_versioned_row(std::string_view operation);

}  // namespace velquorn::boundary::commands
