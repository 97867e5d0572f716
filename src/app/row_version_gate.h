#pragma once
// A change of a record other people may have open carries, when its caller sends it, the
// `row_version` of the record as the caller read it (`expectedRowVersion`). On this machine it is
// checked as a host checks it for a remote user: by the same check, refused in the same words, and
// before anything is written. Left out, the change goes ahead as before: older callers and the
// tools of a peer may not send it.
#include <optional>
#include <string_view>

#include "app/command_calls.h"
#include "boundary/commands/hand_written.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::app::row_version_gate {

using boundary::commands::VersionedRow;

// The argument the page sends the version in.
inline constexpr std::string_view kExpectedKey = "expectedRowVersion";

// The row a command checks the version of: its contract's, or the one its host handler checks
// when that handler is written by hand; none for a command that checks no version.
std::optional<VersionedRow> versioned_row_of(std::string_view command, const Contract& contract);

// The refusal of `call` by its expected version, or none when it may go ahead: it sent none, or
// the row is still at the version it sent. An expected version that is no whole number is refused
// as an argument; one given without the row's id leaves the refusal to the command's own reading.
// The caller holds `db`'s lock from here until the change is made, so that no other change comes
// in between.
std::optional<CommandReply> refusal(const VersionedRow& row, std::string_view command, const CommandCall& call,
                                    db::Database& db);

}  // namespace velquorn::app::row_version_gate
