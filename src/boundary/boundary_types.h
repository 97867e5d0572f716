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
#include "common/json.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::boundary {

// The five areas are the command table's own (common/area.h): one enum for the local commands'
// areas and the host's grants. `none` is never a remote operation's area.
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
};

}  // namespace velquorn::boundary
