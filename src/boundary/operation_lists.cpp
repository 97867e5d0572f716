// The host's own operations: the rows no page command stands behind. Every other row of the
// table is a page command's, made from its contract (command_binding.h). The documents the host
// draws for saving or printing on a client, the users of the company, maintenance, leases and
// the page's polling.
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
    {"render_customer_statement_pdf", nullptr, Area::sales, K::read},
    {"render_customer_statements_pdf", nullptr, Area::sales, K::read},
    {"render_credit_memo_pdf", nullptr, Area::sales, K::read},
    {"render_giving_statement_pdf", nullptr, Area::sales, K::read},
    {"render_giving_batch_pdf", nullptr, Area::sales, K::read},
    {"render_gift_receipt_pdf", nullptr, Area::sales, K::read},
    {"render_deposit_slip_pdf", nullptr, Area::banking, K::read},
    {"render_check_pdf", nullptr, Area::purchasing, K::read},
    {"render_vendor_checks_pdf", nullptr, Area::purchasing, K::write},
    {"render_register_checks_pdf", nullptr, Area::banking, K::write},
    {"render_check_alignment_test_pdf", nullptr, Area::banking, K::read},
    {"render_1099nec_pdf", nullptr, Area::purchasing, K::read},
    {"render_paychecks_pdf", nullptr, Area::payroll, K::write},
    {"render_pay_stub_pdf", nullptr, Area::payroll, K::read},
    {"render_paycheck_pdf", nullptr, Area::payroll, K::read},
    {"render_form_941_pdf", nullptr, Area::payroll, K::read},
    {"render_form_940_pdf", nullptr, Area::payroll, K::read},
    {"render_form_94x_pdf", nullptr, Area::payroll, K::read},
    {"render_w2_pdf", nullptr, Area::payroll, K::write},
    {"render_efw2_file", nullptr, Area::payroll, K::write},
    {"render_direct_deposit_file", nullptr, Area::payroll, K::write},
    {"render_prenote_file", nullptr, Area::payroll, K::write},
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
