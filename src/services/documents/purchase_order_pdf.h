#pragma once
// The printed purchase order: company header, title, facts at the top right, the vendor's and the
// ship-to address, the lines (with the vendor's part numbers), totals, notes and terms, drawn with
// the layer of pdf_service.
#include <cstdint>
#include <string>

#include "common/error.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::pdf_service {

// The order as A4 PDF bytes in the company's currency; an order or vendor that is gone fails
// (NotFound "Vendor {id} not found" for the vendor).
Result<std::string> draw_purchase_order_pdf(db::Database& db, std::int64_t order_id);

}  // namespace velquorn::pdf_service
