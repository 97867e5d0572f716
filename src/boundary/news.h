#pragma once
// Change notices: the host keeps the latest 1000 of the open company, numbered in order, and each
// client asks with `catch_up` for those after the last number it has seen. Only remote operations
// publish; changes made at the host's own desktop announce nothing.
// The numbers start at 1 whenever the company is opened, so a number seen before a restart may
// name another notice now; only one above the latest is known to be old. Clients therefore count
// from 0 again at every sign-in, and a restart of the host signs every client out.
#include <cstdint>
#include <span>
#include <string_view>

#include "boundary/boundary_types.h"
#include "boundary/host_records.h"

namespace velquorn::boundary::news {

// Appends `notice` (its `seq` is assigned here). Never fails.
void publish(CompanyHostRecords& host, Notice notice);
void publish_row_changed(CompanyHostRecords& host, std::string_view table, std::int64_t id);
void publish_records_freed(CompanyHostRecords& host, std::string_view table, std::span<const std::int64_t> ids);

// A notice as the wire shows it: seq, kind, then the kind's fields.
json notice_json(const Notice& notice);

// Whether the session may see the notice: administrators all, everyone the maintenance notices,
// others those about a table of an area they may read.
bool visible_to(const RemoteSession& session, const Notice& notice);

// The remote operation.
BoundaryResult catch_up(RemoteSession& session, json args);

}  // namespace velquorn::boundary::news
