#include "boundary/commands/hand_written.h"

#include <algorithm>
#include <iterator>

#include "boundary/commands/books_handlers.h"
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
    {"run_custom_report", &books::run_custom_report},
};

static_assert(std::ranges::is_sorted(kHandWritten, {}, &HandWritten::operation));

}  // namespace

OperationHandler hand_written_handler(std::string_view operation) {
  const auto it = std::ranges::lower_bound(kHandWritten, operation, {}, &HandWritten::operation);
  return it != std::end(kHandWritten) && it->operation == operation ? it->handler : nullptr;
}

}  // namespace velquorn::boundary::commands
