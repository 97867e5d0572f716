// The host's own operations: the rows no page command stands behind. Every other row of the
// table is a page command's, made from its contract (command_binding.h), the documents the host
// draws included. The users of the company, maintenance, leases and the page's polling.
#include "boundary/operation_table.h"

#include "boundary/company_users.h"
#include "boundary/leases.h"
#include "boundary/maintenance.h"
#include "boundary/news.h"

namespace velquorn::boundary {

namespace {

using K = OperationKind;
constexpr Travel kLight = Travel::light;

constexpr BoundaryOperation kHostOwn[] = {
    {"create_user", &commands::admin::create_user, Area::sales, K::admin},
    {"list_users", &commands::admin::list_users, Area::sales, K::admin},
    {"set_user_grants", &commands::admin::set_user_grants, Area::sales, K::admin},
    {"set_user_active", &commands::admin::set_user_active, Area::sales, K::admin},
    {"change_user_password", &commands::admin::change_user_password, Area::sales, K::admin},
    {"enter_maintenance", &maintenance::enter_maintenance, Area::sales, K::admin},
    {"leave_maintenance", &maintenance::leave_maintenance, Area::sales, K::admin},
    {"acquire_lease", &leases::acquire_lease, Area::sales, K::any, false, kLight},
    {"renew_lease", &leases::renew_lease, Area::sales, K::any, false, kLight},
    {"release_lease", &leases::release_lease, Area::sales, K::any, false, kLight},
    {"catch_up", &news::catch_up, Area::sales, K::any, false, kLight},
    {"describe", &maintenance::describe, Area::sales, K::any, false, kLight},
};

}  // namespace

std::span<const BoundaryOperation> host_own_operations() { return kHostOwn; }

}  // namespace velquorn::boundary
