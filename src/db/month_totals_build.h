#pragma once
// The build of the kept totals in steps beside the company's use (db/month_balances.h), on a
// connection and a thread of its own: what the opening and the check of the totals ask of it.
#include <cstdint>
#include <memory>
#include <optional>

#include "common/error.h"
#include "db/kept_table.h"

namespace velquorn::db {

class Connection;
class Database;

// A build of the totals in steps on a thread of its own, kept by the database it builds for and
// stopped before that database's connection closes.
class MonthTotalsBuild final : public KeptBuild {
 public:
  struct State;
  explicit MonthTotalsBuild(std::shared_ptr<State> state);
  ~MonthTotalsBuild() override;  // stops the build and waits for its thread
  MonthTotalsBuild(const MonthTotalsBuild&) = delete;
  MonthTotalsBuild& operator=(const MonthTotalsBuild&) = delete;
  Status wait() override;
  bool ended() override;

 private:
  std::shared_ptr<State> state_;
};

namespace kept {

// Whether a build of this process marked with `token` is running: its mark in the file is not a
// build left unfinished.
bool is_live(std::int64_t token);

// From how many lines the totals are built in steps rather than at once.
std::int64_t build_in_steps_from();

// A token no other build of any program is likely to have used.
std::int64_t new_build_token();

// Starts the build marked in the file by `token` (the totals emptied, in a commit of the
// company's connection, which the caller holds) on a connection of its own to the file, and waits
// until its read of the file has begun. With `check`, the totals were not emptied but marked, the
// count of writes leaving that many uncovered: the build checks their stamps against the lines
// first and makes them again only where they differ. With `accounts_at_once` (and no `check`),
// the tables by account are summed before it returns, by several readers of the state the build
// reads, and added: the build then reads the lines for the rest alone (where they cannot be had
// so, it sums them itself first, as without). None where no second connection can be opened or
// the read could not begin: the caller makes the totals whole itself.
std::unique_ptr<MonthTotalsBuild> start_build(Database& db, std::int64_t token,
                                              std::optional<std::int64_t> check = std::nullopt,
                                              bool accounts_at_once = false);

}  // namespace kept
}  // namespace velquorn::db
