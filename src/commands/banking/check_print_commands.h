#pragma once
// Check printing settings and documents that are not tied to a stored payment: the printer
// alignment, its test page, and a single check from values the page gives.
#include <optional>
#include <string>

#include "commands/command_header.h"
#include "common/error.h"
#include "models/banking/check_alignment.h"

namespace velquorn {

void register_check_print_commands(app::CommandTable& table);

namespace check_print_commands {

// Write the document to `file_path` (replacing any file there) and change nothing in the books.
Status save_check_alignment_test_pdf(db::Database& db, std::string file_path);
// `currency`: the paid document's, when it is not the company's.
Status save_check_pdf(db::Database& db, std::string payee, std::optional<std::string> payee_address, double amount,
                      std::string date, std::string memo, std::string check_number, std::string file_path,
                      std::optional<std::string> currency);

}  // namespace check_print_commands
}  // namespace velquorn
