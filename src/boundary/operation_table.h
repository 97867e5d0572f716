#pragma once
// The table of remote operations: every operation a signed-in client may ask of the host, with
// its handler, area and kind, as one ordered sequence built once per process from seventeen
// constant lists. A request finds its entry by name, byte for byte, first match in table order.
#include <optional>
#include <span>
#include <string_view>

#include "boundary/boundary_types.h"

namespace velquorn::boundary {

// One of the seventeen lists, under the word tests and messages name it by.
struct OperationList {
  std::string_view name;
  std::span<const BoundaryOperation> entries;
};

// The lists in the order the table joins them.
std::span<const OperationList> operation_lists();

// The table: built on first use (one thread builds, the others wait), the same ever after.
std::span<const BoundaryOperation> operation_table();

// The first entry named exactly `command`; no case folding.
const BoundaryOperation* find_operation(std::string_view command);

// Calls the entry's handler. An entry that has none answers `not_available`; an exception that
// escapes a handler is answered as `internal` rather than crossing into the request loop.
BoundaryResult run_operation(const BoundaryOperation& operation, RemoteSession& session, json args);

namespace leases {
// The area whose documents a table holds, by the table's exact name; none for any other table.
// A table with an area is lease-able, and its change notices go to that area's readers.
std::optional<Area> lease_area(std::string_view table);
}  // namespace leases

}  // namespace velquorn::boundary
