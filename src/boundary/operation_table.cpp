#include "boundary/operation_table.h"

#include <exception>
#include <vector>

#include <fmt/format.h>

#include "common/error_log.h"

namespace velquorn::boundary {

std::span<const BoundaryOperation> operation_table() {
  // A function-local static: its initialisation runs once, and concurrent first callers wait.
  static const std::vector<BoundaryOperation> table = [] {
    std::vector<BoundaryOperation> all;
    for (const auto& list : operation_lists()) all.insert(all.end(), list.entries.begin(), list.entries.end());
    return all;
  }();
  return table;
}

const BoundaryOperation* find_operation(std::string_view command) {
  for (const auto& op : operation_table())
    if (op.name == command) return &op;
  return nullptr;
}

BoundaryResult run_operation(const BoundaryOperation& operation, RemoteSession& session, json args) {
  if (!operation.handler)
    return std::unexpected(BoundaryError::make(
        "not_available", fmt::format("'{}' is not available on this host yet.", operation.name)));
  try {
    return operation.handler(session, std::move(args));
  } catch (const std::exception& e) {
    // What the library said names the machinery: it goes to the log, the client gets a sentence.
    error_log::write(fmt::format("Remote operation {}: {}", operation.name, e.what()));
    return std::unexpected(BoundaryError::make("internal", "The host could not finish that request."));
  } catch (...) {
    return std::unexpected(BoundaryError::make("internal", "The host could not finish that request."));
  }
}

namespace leases {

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
