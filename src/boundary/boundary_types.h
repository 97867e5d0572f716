#pragma once
// The words the multi-user host and its operations share: permission areas and kinds, the
// signed-in session handed to every operation, and the error an operation answers with. The
// wire codec, the operation table, the leases and the request loop all speak these, so they live
// once here, below each of them.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/area.h"
#include "common/command_contract.h"
#include "common/error.h"
#include "common/steady_clock.h"
#include "common/json.h"

namespace velquorn::db {
class Database;
}
namespace velquorn::security {
struct SessionKey;
}

namespace velquorn::boundary {

class CompanyHostRecords;
struct BoundCommand;

// The areas are the command table's (common/area.h): one enumeration, so a remote operation and
// the page's command of the same name can be compared. `none` is never an operation's area.
using velquorn::Area;
inline constexpr int kAreaCount = 5;

// What an operation requires of the signed-in user.
enum class OperationKind : std::uint8_t { read = 0, write = 1, admin = 2, any = 3 };

// What a user may do, by area. Sign-in keeps every write bit also a read bit, and gives an
// administrator all five bits in both.
struct AreaGrants {
  bool admin = false;
  std::uint8_t read = 0;
  std::uint8_t write = 0;

  static constexpr std::uint8_t bit(Area a) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(a)); }
  bool can_read(Area a) const { return admin || (read & bit(a)) != 0; }
  bool can_write(Area a) const { return admin || (write & bit(a)) != 0; }
};

// The signed-in session as each operation sees it. Leases and maintenance compare `user_id`, so
// two sessions of one user count as one holder.
struct RemoteSession {
  std::int64_t user_id = 0;
  std::string display_name;
  AreaGrants grants;
  db::Database* database = nullptr;  // the open company, looked up for each request
  CompanyHostRecords* host = nullptr;  // its leases, notices and maintenance state
  clock::Instant now{};                // the request's one reading of the monotonic clock
  // The host's own encryption password holder, empty while the host is locked; each request
  // carries a copy of what it holds on its thread.
  const security::SessionKey* host_key = nullptr;
};

// An operation's failure as it travels in a reply's `err`: a snake_case code, a sentence for the
// user and optional details. Details that are the JSON null are kept apart from no details: the
// first writes `"details": null`, the second leaves the member out.
struct BoundaryError {
  std::string code;
  std::string message;
  std::optional<json> details;

  static BoundaryError make(std::string code, std::string message) {
    return BoundaryError{std::move(code), std::move(message), std::nullopt};
  }
  static BoundaryError with_details(std::string code, std::string message, json details) {
    return BoundaryError{std::move(code), std::move(message), std::move(details)};
  }
};

namespace commands {
// Arguments a handler cannot read, answered with the reader's own text.
inline BoundaryError invalid_args(std::string reader_text) {
  return BoundaryError::make("invalid_args", std::move(reader_text));
}

// A service's refusal, by its kind; the message is the error's whole text, prefix included.
inline BoundaryError service_error(const AppError& e) {
  std::string code = "internal";
  switch (e.kind) {
    case ErrorKind::Validation: code = "validation"; break;
    case ErrorKind::NotFound: code = "not_found"; break;
    case ErrorKind::BusinessRule: code = "business_rule"; break;
    default: break;
  }
  return BoundaryError::make(std::move(code), e.to_string());
}
}  // namespace commands

// What an operation answers: the reply's `ok` value, or its `err`.
using BoundaryResult = std::expected<json, BoundaryError>;

// An operation's handler: the session by reference, the request's `args` owned by the handler.
using OperationHandler = BoundaryResult (*)(RemoteSession& session, json args);

// One entry of the table of remote operations.
struct BoundaryOperation {
  std::string_view name;
  OperationHandler handler = nullptr;
  Area area = Area::sales;  // not consulted for kinds admin and any
  OperationKind kind = OperationKind::any;
  // A read that stores what it found (an invoice found overdue is marked so): it asks only the
  // read grant, but the maintenance gate holds it back like a change.
  bool stores_on_read = false;
  // How long a client waits for it.
  Travel travel = Travel::usual;
  // The page command behind the row, run by the binder when the row has no handler of its own.
  const BoundCommand* command = nullptr;
  // A read that the read grant of this area lets through too; none: `area` alone.
  Area or_area = Area::none;
};

}  // namespace velquorn::boundary
