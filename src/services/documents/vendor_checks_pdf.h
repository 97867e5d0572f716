#pragma once
// The checks of Pay Bills payments: one US Letter page per payment, the check face at the top and
// two identical stubs listing the bills the check pays.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "models/sales/payments.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::pdf_service {

// The memo printed on a vendor check: the payment's own when not blank, else the bills'
// references (their vendor references, or bill numbers), "A, B, C and 2 more" from five on.
std::string vendor_check_memo(const models::VendorPayment& payment);

// The bill rows a stub has room for: every line up to 15; from 16 on, the first 14 and one
// summary row for the rest.
struct VendorStubRows {
  std::vector<models::VendorPaymentLine> shown;
  struct More {
    std::size_t count = 0;
    double discount = 0;
    double amount = 0;
  };
  std::optional<More> more;
};
VendorStubRows vendor_stub_rows(const std::vector<models::VendorPaymentLine>& lines);

// The checks of the payments in the order given. A voided payment, one without a check number
// or one whose amount no check can state fails the whole document; nothing is marked here.
// An empty list gives one blank page.
Result<std::string> generate_vendor_checks_pdf(db::Database& db, const std::vector<std::int64_t>& ids);

}  // namespace velquorn::pdf_service
