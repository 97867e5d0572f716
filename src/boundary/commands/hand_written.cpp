#include "boundary/commands/hand_written.h"

#include <algorithm>
#include <iterator>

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
    {"get_classes", &lookups::get_classes},
    {"get_company_settings", &lookups::get_company_settings},
    {"get_locations", &lookups::get_locations},
    {"get_tax_jurisdictions", &lookups::get_tax_jurisdictions},
};

static_assert(std::ranges::is_sorted(kHandWritten, {}, &HandWritten::operation));

}  // namespace

OperationHandler hand_written_handler(std::string_view operation) {
  const auto it = std::ranges::lower_bound(kHandWritten, operation, {}, &HandWritten::operation);
  return it != std::end(kHandWritten) && it->operation == operation ? it->handler : nullptr;
}

}  // namespace velquorn::boundary::commands
