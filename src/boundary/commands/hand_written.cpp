#include "boundary/commands/hand_written.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "boundary/commands/payroll_handlers.h"
#include "boundary/commands/purchasing_handlers.h"
#include "boundary/commands/sales_handlers.h"
#include "boundary/lookups.h"

namespace velquorn::boundary::commands {

namespace {

struct HandWritten {
  std::string_view operation;
  OperationHandler handler;
};

// In byte order of the names. The company settings without the page's own member; the lists of
// jurisdictions, classes and locations, whose filters are read member by member with the remote
// reader's words.
constexpr HandWritten kHandWritten[] = {
    {"apply_customer_credits", &sales::apply_customer_credits},
    {"delete_bill_payment", &purchasing::delete_bill_payment},
    {"delete_invoice", &sales::delete_invoice},
    {"delete_payment", &sales::delete_payment},
    {"delete_received_payment", &sales::delete_received_payment},
    {"delete_vendor_payment", &purchasing::delete_vendor_payment},
    {"generate_due_recurring_bills", &purchasing::generate_due_recurring_bills},
    {"generate_recurring_invoice", &sales::generate_recurring_invoice},
    {"get_classes", &lookups::get_classes},
    {"get_company_settings", &lookups::get_company_settings},
    {"get_locations", &lookups::get_locations},
    {"get_tax_jurisdictions", &lookups::get_tax_jurisdictions},
    {"pay_bills", &purchasing::pay_bills},
    {"process_recurring_invoices", &sales::process_recurring_invoices},
    {"receive_customer_payment", &sales::receive_customer_payment},
    {"record_returned_check", &sales::record_returned_check},
    {"reverse_write_off", &sales::reverse_write_off},
};

static_assert(std::ranges::is_sorted(kHandWritten, {}, &HandWritten::operation));

// Payroll, in byte order: the employees' numbers, the documents and files that carry them out,
// the printed paychecks, and the writes that find or refuse by what is stored.
constexpr HandWritten kPayroll[] = {
    {"create_employee", &payroll::create_employee},
    {"delete_pay_run", &payroll::delete_pay_run},
    {"get_w2_report", &payroll::get_w2_report},
    {"render_direct_deposit_file", &payroll::render_direct_deposit_file},
    {"render_efw2_file", &payroll::render_efw2_file},
    {"render_form_940_pdf", &payroll::render_form_940_pdf},
    {"render_form_941_pdf", &payroll::render_form_941_pdf},
    {"render_form_94x_pdf", &payroll::render_form_94x_pdf},
    {"render_pay_stub_pdf", &payroll::render_pay_stub_pdf},
    {"render_paycheck_pdf", &payroll::render_paycheck_pdf},
    {"render_paychecks_pdf", &payroll::render_paychecks_pdf},
    {"render_prenote_file", &payroll::render_prenote_file},
    {"render_w2_pdf", &payroll::render_w2_pdf},
    {"save_direct_deposit_settings", &payroll::save_direct_deposit_settings},
    {"save_payroll_item_splits", &payroll::save_payroll_item_splits},
    {"update_employee", &payroll::update_employee},
    {"update_state_tax_table", &payroll::update_state_tax_table},
};

static_assert(std::ranges::is_sorted(kPayroll, {}, &HandWritten::operation));

OperationHandler find_in(std::span<const HandWritten> rows, std::string_view operation) {
  const auto it = std::ranges::lower_bound(rows, operation, {}, &HandWritten::operation);
  return it != rows.end() && it->operation == operation ? it->handler : nullptr;
}

}  // namespace

OperationHandler hand_written_handler(std::string_view operation) {
  for (const std::span<const HandWritten> rows : {std::span<const HandWritten>(kHandWritten),
                                                  std::span<const HandWritten>(kPayroll)})
    if (const auto handler = find_in(rows, operation)) return handler;
  return nullptr;
}

}  // namespace velquorn::boundary::commands
