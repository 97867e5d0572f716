/*
 * Builds the one table of operations a remote client can name, finds rows in it and runs them.
 * Rows come from the page commands' contracts and from the host's own list, and are sorted and
 * checked once, on first use; a table that fails the checks stops the process. The table does not
 * change afterwards, so the pointers find_operation returns stay good. The file also maps document
 * tables to areas, which both the lease checks and the visibility of notices rest on.
 */
#include "boundary/operation_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include <fmt/format.h>

#include "boundary/command_binding.h"
#include "boundary/commands/hand_written.h"
#include "common/error_log.h"

namespace velquorn::boundary {

namespace {

// A command's row: its contract says the area and kind a remote user needs.
BoundaryOperation row_of_command(const BoundCommand& bound) {
  const CommandRow& row = row_of(bound);
  const Contract& c = row.contract;
  BoundaryOperation op;
  op.name = row.name;
  op.area = c.area;
  // The effect gives the starting kind, and the rights below may replace it: a writing command
  // with Rights::admin ends up as admin, and one with Rights::read_that_stores as a read marked as
  // storing.
  op.kind = c.effect == Effect::write ? OperationKind::write : OperationKind::read;
  switch (c.rights) {
    case Rights::by_effect: break;
    case Rights::admin: op.kind = OperationKind::admin; op.area = Area::sales; break;
    case Rights::any: op.kind = OperationKind::any; op.area = Area::sales; break;
    case Rights::read_that_stores: op.kind = OperationKind::read; op.stores_on_read = true; break;
  }
  if (c.on_read == OnRead::stores_what_it_found) op.stores_on_read = true;
  // Has to follow the switch, because only there is the kind final. The alternative area is passed
  // on for reads alone; a write keeps its single area.
  if (op.kind == OperationKind::read) op.or_area = c.or_area;
  op.travel = c.travel;
  // The row keeps a pointer, so the bound command must live as long as the table.
  op.command = &bound;
  // Null when the command has no hand-written handler; run_operation then goes through the binder.
  op.handler = commands::hand_written_handler(op.name);
  return op;
}

}  // namespace

std::span<const BoundaryOperation> operation_table() {
  // A function-local static: its initialisation runs once, and concurrent first callers wait.
  static const std::vector<BoundaryOperation> table = [] {
    std::vector<BoundaryOperation> all;
    for (const auto& bound : bound_commands()) all.push_back(row_of_command(*bound));
    // A host-own row without a handler of its own is served by its hand-written one, if any.
    for (auto op : host_own_operations()) {
      if (!op.handler) op.handler = commands::hand_written_handler(op.name);
      all.push_back(op);
    }
    // The order serves twice: equal names become neighbours for the check below, and
    // find_operation can search by halves.
    std::ranges::sort(all, {}, &BoundaryOperation::name);
    for (std::size_t i = 1; i < all.size(); ++i)
      if (all[i].name == all[i - 1].name) {
        // A string_view need not end in a null character, so the name is printed with its length.
        std::fprintf(stderr, "remote operation stated twice: %.*s\n", static_cast<int>(all[i].name.size()),
                     all[i].name.data());
        // Stops the process instead of throwing: an exception would leave the static
        // uninitialised, and the next caller would build the table again.
        std::abort();
      }
    // A row the binder would run must take only what the binder can hand it.
    for (const auto& op : all)
      if (op.command && !op.handler && !takes_only_bound_states(row_of(*op.command))) {
        std::fprintf(stderr, "remote operation %.*s needs a state the host cannot give\n",
                     static_cast<int>(op.name.size()), op.name.data());
        std::abort();
      }
    return all;
  }();
  return table;
}

const BoundaryOperation* find_operation(std::string_view command) {
  const auto table = operation_table();
  const auto it = std::ranges::lower_bound(table, command, {}, &BoundaryOperation::name);
  // lower_bound gives the first name not less than the one asked for, which may be a different
  // one: "acquire" can land on "acquire_lease". Only an exact match counts.
  if (it == table.end() || it->name != command) return nullptr;
  return &*it;
}

Travel travel_of(std::string_view command) {
  // An unknown name gets the usual travel and no error; refusing it is not this function's task.
  const auto* op = find_operation(command);
  return op ? op->travel : Travel::usual;
}

BoundaryResult run_operation(const BoundaryOperation& operation, RemoteSession& session, json args) {
  // Must come first, since the next line dereferences the command when there is no handler. Where
  // a row has both, the handler wins.
  if (!operation.handler && !operation.command)
    return std::unexpected(BoundaryError::make(
        "not_available", fmt::format("'{}' is not available on this host yet.", operation.name)));
  if (!operation.handler) return run_bound(*operation.command, session, args);
  try {
    return operation.handler(session, std::move(args));
  } catch (const std::exception& e) {
    // What the library said names the machinery: it goes to the log, the client gets a sentence.
    error_log::write(fmt::format("Remote operation {}: {}", operation.name, e.what()));
    return std::unexpected(BoundaryError::make("internal", "The host could not finish that request."));
  } catch (...) {
    // Something thrown that is not a std::exception carries no message to log; the client gets the
    // same sentence.
    return std::unexpected(BoundaryError::make("internal", "The host could not finish that request."));
  }
}

namespace leases {

// The list of documents that can be leased. Adding a row opens the table to leases for those with
// the area's write grant and shows its notices to those who may read the area. Names must match
// exactly, case included; anything else yields no area.
std::optional<Area> lease_area(std::string_view table) {
  struct Row {
    std::string_view table;
    Area area;
  };
  static constexpr Row kRows[] = {
      {"invoices", Area::sales},          {"estimates", Area::sales},
      {"sales_orders", Area::sales},      {"customers", Area::sales},
      {"customer_credits", Area::sales},  {"recurring_invoices", Area::sales},
      {"bills", Area::purchasing},        {"vendors", Area::purchasing},
      {"vendor_credits", Area::purchasing}, {"purchase_orders", Area::purchasing},
      {"recurring_bills", Area::purchasing}, {"bank_accounts", Area::banking},
      {"bank_transactions", Area::banking}, {"employees", Area::payroll},
      {"pay_runs", Area::payroll},        {"accounts", Area::books},
      {"products", Area::books},          {"services", Area::books},
      {"projects", Area::books},          {"journal_entries", Area::books},
  };
  for (const auto& row : kRows)
    if (row.table == table) return row.area;
  return std::nullopt;
}

}  // namespace leases

}  // namespace velquorn::boundary
