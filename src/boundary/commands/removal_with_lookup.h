#pragma once
// A removal whose notices name rows the removed one pointed at (a payment's invoice, a bill
// payment's bills): those ids are read inside the write's lock and transaction, before the
// service removes the row, so what is announced is what was removed. A failed read is `internal`,
// never a removal without its notices.
#include <cstdint>
#include <string_view>

#include "boundary/boundary_types.h"
#include "boundary/remote_args.h"
#include "common/error.h"

namespace velquorn::boundary::commands {

struct RemovalWithLookup {
  const args::Schema* schema = nullptr;  // the arguments: one required integer, `id_member`
  std::string_view id_member;
  std::string_view lookup_sql;    // ?1 the id; answers the announced rows' ids, one per row
  std::string_view notice_table;  // row_changed for each id found, in the order read
  Status (*remove)(db::Database& db, std::int64_t id) = nullptr;
};

BoundaryResult run_removal_with_lookup(const RemovalWithLookup& removal, RemoteSession& session, const json& given);

}  // namespace velquorn::boundary::commands
