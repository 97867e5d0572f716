#pragma once
// The table of remote operations: every operation a signed-in client may ask of the host, with
// its handler, area and kind. It is made once per process, on first use, from the page commands'
// contracts (each read or write routed under its own or a new name becomes a row, run by the
// binder) and the host's own rows; sorted by name, and looked up byte for byte.
#include <optional>
#include <span>
#include <string_view>

#include "boundary/boundary_types.h"

namespace velquorn::boundary {

// The rows no page command stands behind (operation_lists.cpp).
std::span<const BoundaryOperation> host_own_operations();

// The table, by name: built on first use (one thread builds, the others wait), the same ever
// after. Two rows of one name end the process: that is a contract stated twice.
std::span<const BoundaryOperation> operation_table();

// The entry named exactly `command`; no case folding.
const BoundaryOperation* find_operation(std::string_view command);

// Calls the entry's handler, or the binder for a command's row. A row with neither answers
// `not_available`; an exception that escapes a handler is answered as
// `internal` rather than crossing into the request loop.
BoundaryResult run_operation(const BoundaryOperation& operation, RemoteSession& session, json args);

// How long a client waits for the operation: usual for a name the table does not know.
Travel travel_of(std::string_view command);

namespace leases {
// The area whose documents a table holds, by the table's exact name; none for any other table.
// A table with an area is lease-able, and its change notices go to that area's readers.
std::optional<Area> lease_area(std::string_view table);
}  // namespace leases

}  // namespace velquorn::boundary
