#pragma once
// The estimate commands: writing, reading and listing estimates, converting one to a draft
// invoice, its PDF (preview, save, bytes) and deleting one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/file_bytes.h"
#include "common/json.h"
#include "models/sales/estimate.h"
#include "models/sales/invoice.h"

namespace velquorn {

void register_estimate_commands(app::CommandTable& table);

namespace estimate_commands {

// Replaces (or creates) the file with the document's bytes once they are all written; a failure
// is "Failed to save PDF: " and the system's reason.
Status save_pdf_bytes(const std::string& path, std::string_view bytes);
// A drawn document saved as save_pdf_bytes saves it, or the drawing's own failure.
Status save_drawn_pdf(const std::string& path, Result<std::string> bytes);
// A drawn document opened in the platform's PDF preview under `name`, or the drawing's failure.
Status preview_drawn_pdf(platform::Platform& platform, Result<std::string> bytes, std::string_view name);

Status delete_estimate(db::Database& db, std::int64_t id);

Status preview_estimate_pdf(db::Database& db, platform::Platform& platform,
                            std::int64_t estimate_id);
Status save_estimate_pdf(db::Database& db, std::int64_t estimate_id, std::string file_path);
Result<file_bytes::Download> generate_estimate_pdf(db::Database& db, std::int64_t estimate_id);

}  // namespace estimate_commands
}  // namespace velquorn
