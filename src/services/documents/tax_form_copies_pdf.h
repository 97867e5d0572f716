#pragma once
// The year-end copies drawn from the recorded figures (US Letter, one page each): W-2 Copy C for
// each employee and 1099-NEC Copy B for each contractor at or above the year's threshold. They
// are plain drafts for the recipients, not the official forms.
#include <cstdint>
#include <string>

#include "common/error.h"

namespace velquorn::db {
class Database;
}
namespace velquorn::security {
struct SessionKey;
}
namespace velquorn::models {
struct W2Report;
}

namespace velquorn::pdf_service {

// The amount text of these copies: "$", a minus after it for negatives, two decimals.
std::string copy_amount_text(double amount);

// One page per employee of the report, in its order. No employee: not found "No W-2 data for {}".
Result<std::string> draw_w2_copies(const models::W2Report& report);

// The year's W-2 data (numbers opened with the held password, else their last four digits),
// drawn. Not found "No W-2 data for {}" for a year without wages.
Result<std::string> build_w2_pdf(db::Database& db, std::int32_t tax_year,
                                 const security::SessionKey* key);

// One page per 1099 vendor whose counted payments reach the year's threshold, in the order of
// the 1099 report. Not found "No 1099-NEC recipients for {}" when none does.
// Each recipient's whole tax ID is printed: a social security number kept encrypted is opened
// with the held password, and the form is refused while none is held.
Result<std::string> build_1099nec_pdf(db::Database& db, std::int32_t tax_year,
                                      const security::SessionKey* key);

}  // namespace velquorn::pdf_service
