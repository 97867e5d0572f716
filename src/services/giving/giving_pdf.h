#pragma once
// Giving documents on paper: a donor's statement of giving for a period, the receipt of giving
// for one gift (the same layout under the receipt heading), and every donor's statement of a
// period in one document, each donor from a new page.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "services/documents/pdf_service.h"
#include "services/giving/giving_labels.h"
#include "services/giving/giving_statement_service.h"

namespace velquorn::pdf_service {

// Draws one statement from the cursor on the current page, adding pages as the gifts need;
// leaves the cursor below the last line.
void draw_giving_statement(PdfContext& context, const models::CompanySettings& company,
                           const giving::GivingLabels& labels,
                           const giving::GivingStatement& statement, bool receipt);

// One statement or receipt as its own document; several pages carry page numbers.
Result<std::string> build_giving_pdf(db::Database& db, const giving::GivingStatement& statement,
                                     bool receipt);

struct GivingBatch {
  std::string pdf;
  std::int64_t statements = 0;
};

// Every donor of the period in the donor list's order, no page numbers; a period without donors
// and any donor's unreadable statement fail the whole document.
Result<GivingBatch> build_giving_batch_pdf(db::Database& db, std::string_view start,
                                           std::string_view end);

}  // namespace velquorn::pdf_service
