#pragma once
// The invoice as a PDF document: opened in the PDF viewer, saved where the user chose, or handed
// over as bytes. The document is the one attached to invoice e-mails.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/file_bytes.h"

namespace velquorn {

void register_invoice_pdf_commands(app::CommandTable& table);

namespace invoice_pdf_commands {

Status preview_invoice_pdf(platform::Platform& platform, db::Database& db, std::int64_t invoice_id);
// Creates or replaces the file at the path exactly as given.
Status save_invoice_pdf(db::Database& db, std::int64_t invoice_id, std::string file_path);
Result<file_bytes::Download> generate_invoice_pdf(db::Database& db, std::int64_t invoice_id);

}  // namespace invoice_pdf_commands
}  // namespace velquorn
