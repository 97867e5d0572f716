#pragma once
// Customer statements on paper: one statement as its own document (printed or mailed), and the
// statements of many customers for one period in one document, each customer from a new page.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "services/documents/pdf_service.h"
#include "services/sales/customer_statement_service.h"

namespace velquorn::pdf_service {

// Draws one statement from the cursor: company, title, address, the line table with its balance
// forward, the totals and, when anything is open, the aging row.
void draw_customer_statement(PdfContext& context, const models::CompanySettings& company,
                             const customer_statement_service::CustomerStatement& statement);
void draw_statement_table_header(PdfContext& context);

// A statement of two or more pages carries the page numbers on every page.
Result<std::string> build_customer_statement_pdf(
    db::Database& db, const customer_statement_service::CustomerStatement& statement);
// No page numbers: they would run across the customers.
Result<std::string> build_customer_statements_pdf(db::Database& db,
                                                  const std::vector<std::int64_t>& customer_ids,
                                                  std::string_view start_date,
                                                  std::string_view end_date);

}  // namespace velquorn::pdf_service
