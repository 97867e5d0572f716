#pragma once
// The steps of a remote operation that changes the books: check the lease and the row's version,
// call the service, stamp the author, record the audit snapshot, then commit and announce. The
// binder (command_binding.h) runs a command's contract through them; a handler that talks to
// another server takes the same steps through `RemoteWrite` itself.
//
// Everything from the lease check to the snapshot happens under the database lock inside one
// transaction, so a failed author stamp takes the change back instead of leaving a stored change
// reported as failed, and a reply too large to send takes back a numbered document. Notices and
// the release of the caller's leases follow the commit, outside the database lock: they take the
// lease map's and the ring's own locks one at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/boundary_types.h"
#include "boundary/remote_args.h"
#include "common/error.h"
#include "db/database.h"

namespace velquorn::security {
struct SessionKey;
}

namespace velquorn::boundary {

namespace commands {

// A service's error is `service_error` (boundary_types.h).

// The refusal of a change made over a newer save of the same record.
inline constexpr std::string_view kStaleRefusal =
    "This record changed while you were editing — someone else saved it first. Reload to see the latest before "
    "saving again.";

// With an expected version, the row's current `row_version` must equal it: `not_found` "That
// record no longer exists." (null details) when there is no such row, `stale` with the table, id
// and stored version when it differs, `internal` when the version cannot be read. `table` must be
// one of the program's own table names.
std::expected<void, BoundaryError> check_row_version(db::Database& db, std::string_view table,
                                                     std::int64_t id, std::optional<std::int64_t> expected);

// `not_found` "That record no longer exists." (null details) when `table` has no row `id`,
// `internal` when it cannot be read. `table` must be one of the program's own table names.
std::expected<void, BoundaryError> check_row_exists(db::Database& db, std::string_view table, std::int64_t id);

// "The host machine is locked, so the {what} it keeps can't be read. ..."
BoundaryError host_locked_error(std::string_view what);

}  // namespace commands

// The gate in front of storing a new secret: a key holder carrying the host's password when the
// request has one; `host_locked` when encryption is on with a key and the host is locked;
// `internal` when the encryption settings cannot be read (never taken for "off").
std::expected<std::unique_ptr<security::SessionKey>, BoundaryError> require_host_unlocked(db::Database& db,
                                                                                      std::string_view what);

// Sets `created_by` (a new row) and `updated_by` to the session's display name; `internal` with
// the database's text on a failed statement. A statement that matches no row is no error.
std::expected<void, BoundaryError> stamp_record_author(const RemoteSession& session, std::string_view table,
                                                       std::int64_t id, bool new_row);

// How a write finishes its main row (common/command_contract.h): create, update, write, light,
// none, or only the author's stamp.
using velquorn::Finish;

// One remote change in progress: the database lock and one transaction, held from `begin` until
// `commit` or the end of the object's life (which takes everything back). What is announced is
// collected on the way and published by `commit` once the change is stored.
class RemoteWrite {
 public:
  explicit RemoteWrite(RemoteSession& session);
  ~RemoteWrite();
  RemoteWrite(const RemoteWrite&) = delete;
  RemoteWrite& operator=(const RemoteWrite&) = delete;

  // Takes the lock and opens the transaction; `internal` when it cannot.
  std::expected<void, BoundaryError> begin();
  std::expected<void, BoundaryError> check_not_held_by_other(std::string_view table, std::int64_t id);
  std::expected<void, BoundaryError> check_row_version(std::string_view table, std::int64_t id,
                                                       std::optional<std::int64_t> expected);
  // Keeps the main row as it stands before the change, for a finish that records its history:
  // a change that wrote nothing at all, or that found no row of that id and left none, then
  // records none, while its notices still go out.
  void note_row_before(std::string_view table, std::int64_t id);
  // The finishing step for the main row; only the stamp of create and update can fail.
  std::expected<void, BoundaryError> finish(Finish form, std::string_view table, std::int64_t id);
  // One more row_changed notice, published after the commit (a parent record, another row).
  void announce(std::string_view table, std::int64_t id);
  // Commits, releases the lock, then publishes: the row_changed notices in the order they were
  // asked for, then frees the caller's leases on each table whose finish frees them, a
  // record_freed notice for each. A failed commit takes everything back and answers `internal`.
  std::expected<void, BoundaryError> commit();

  db::Database& database() { return *session_.database; }

 private:
  RemoteSession& session_;
  std::optional<db::Connection> conn_;
  std::optional<db::Transaction> tx_;
  // Whether the change left nothing to record of the noted row: nothing was written since it was
  // noted, or there was no such row and there is none. False when it was not noted or cannot be
  // read.
  bool nothing_to_record(std::string_view table, std::int64_t id) const;

  std::vector<std::pair<std::string, std::int64_t>> changed_;
  std::vector<std::string> freeing_;
  struct NotedRow {
    std::string table;
    std::int64_t id = 0;
    std::optional<std::string> values;  // none: no such row
    std::int64_t changes = 0;           // the connection's count of changed rows then
  };
  std::optional<NotedRow> noted_;
};

// "That answer is too large to send over the network. ..."
BoundaryError too_large_error();

// The largest reply a measured write may answer: the wire's frame limit, unless a test lowered it
// (0 restores it) to reach the refusal without drawing megabytes.
std::size_t reply_frame_limit();
void set_reply_frame_limit(std::size_t bytes);

}  // namespace velquorn::boundary
