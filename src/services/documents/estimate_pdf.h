#pragma once
// The printed estimate and sales order: company header, title, facts at the top right, the
// address blocks, the line table, totals, notes and terms, drawn with the layer of pdf_service.
#include <cstdint>
#include <string>

#include "common/error.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::pdf_service {

// The estimate (lapsed ones marked expired first) as PDF bytes; money in the company's currency.
Result<std::string> build_estimate_pdf(db::Database& db, std::int64_t estimate_id);

// The sales order as PDF bytes: ordered quantities and line totals, the order's own addresses when
// it has them, freight when there is any.
Result<std::string> draw_sales_order_pdf(db::Database& db, std::int64_t order_id);

}  // namespace velquorn::pdf_service
