#pragma once
// The deposit slip: the printable record of one bank deposit (its items, the fees the bank kept
// back, the totals and two signature lines) on the shared PDF drawing layer.
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/error.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::pdf_service {

// Loads the deposit and the company settings and answers the slip's PDF bytes.
Result<std::string> draw_deposit_slip_pdf(db::Database& db, std::int64_t deposit_id);

// Draws the slip and writes it to `path` through file_io's checked write, replacing a file that is
// there; the file is not touched when drawing or writing fails. A failed write: "Failed to save
// PDF: {system message}".
Status save_deposit_slip_pdf(db::Database& db, std::int64_t deposit_id,
                             const std::filesystem::path& path);

}  // namespace velquorn::pdf_service
