/*
 * Carries one request from body to reply. `answer_request` parses the body and writes the outcome
 * under the request's id; `answer` puts the request through its checks in a fixed order, where the
 * first refusal wins: known name, user's right, maintenance gate, readable arguments. Only then
 * does the handler run.
 */
#include "boundary/request.h"

#include "boundary/maintenance.h"
#include "boundary/operation_table.h"
#include "services/security/audit_service.h"
#include "services/security/credential_service.h"

namespace velquorn::boundary {

namespace {

// Only a read may be granted through `or_area`; a write needs the right to `area` itself. A kind
// outside the enumeration is refused.
bool permitted(const AreaGrants& grants, const BoundaryOperation& op) {
  switch (op.kind) {
    case OperationKind::read:
      return grants.can_read(op.area) || (op.or_area != Area::none && grants.can_read(op.or_area));
    case OperationKind::write: return grants.can_write(op.area);
    case OperationKind::admin: return grants.admin;
    case OperationKind::any: return true;
  }
  return false;
}

}  // namespace

bool maintenance_gate_applies(const BoundaryOperation& op) {
  switch (op.kind) {
    case OperationKind::read: return op.stores_on_read;
    case OperationKind::write: return true;
    // Leaving maintenance is never gated, even while another session holds it.
    case OperationKind::admin: return op.name != "leave_maintenance";
    case OperationKind::any: return op.name == "acquire_lease" || op.name == "renew_lease";
  }
  return true;
}

BoundaryResult answer(RemoteSession& session, wire::BoundaryRequest request) {
  const BoundaryOperation* op = find_operation(request.command);
  if (!op) return std::unexpected(wire::unknown_command(request.command));
  if (!permitted(session.grants, *op)) return std::unexpected(wire::not_permitted(*op));
  if (session.host && maintenance_gate_applies(*op))
    if (auto holder = maintenance::held_by_other(*session.host, session))
      return std::unexpected(wire::maintenance(*holder));
  // Answered after the rights check, so a user without the right hears that first.
  if (request.args_fault) return std::unexpected(commands::invalid_args(*request.args_fault));
  // Must stay a named local: it has to live until the handler returns.
  audit_service::RemoteRequestScope scope({session.user_id, session.display_name},
                                          session.host_key ? credential_service::session_password(*session.host_key)
                                                           : std::nullopt);
  return run_operation(*op, session, std::move(request.args));
}

std::string answer_request(RemoteSession& session, std::string_view body) {
  auto request = wire::read_boundary_request(body);
  if (!request) return wire::write_boundary_reply(0, std::unexpected(wire::invalid_request(request.error())));
  const auto id = request->id;
  return wire::write_boundary_reply(id, answer(session, std::move(*request)));
}

}  // namespace velquorn::boundary
