#pragma once
// The giving commands: the wording of the giving documents, the donors of a period and one
// donor's statement, the statements as PDFs (one, or all in one file) and by e-mail, and the
// receipt of one gift.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "services/mail/email_service.h"
#include "services/sales/customer_address_block.h"
#include "services/giving/giving_labels.h"
#include "services/giving/giving_statement_service.h"

namespace velquorn {

void register_giving_commands(app::CommandTable& table);

namespace giving_commands {

Status preview_giving_statement_pdf(platform::Platform& platform, db::Database& db,
                                    std::int64_t customer_id, std::string start_date,
                                    std::string end_date);
// Creates or replaces the file at the path exactly as given.
Status save_giving_statement_pdf(db::Database& db, std::int64_t customer_id,
                                 std::string start_date, std::string end_date,
                                 std::string file_path);
Result<email_service::EmailResult> email_giving_statement(db::Database& db,
                                                          const security::SessionKey& key,
                                                          std::int64_t customer_id,
                                                          std::string start_date,
                                                          std::string end_date);
// Answer the number of statements in the document.
Result<std::int64_t> preview_giving_batch_pdf(platform::Platform& platform, db::Database& db,
                                              std::string start_date, std::string end_date);
Result<std::int64_t> save_giving_batch_pdf(db::Database& db, std::string start_date,
                                           std::string end_date, std::string file_path);
Result<std::vector<giving::StatementEmailResult>> email_giving_statements(
    db::Database& db, const security::SessionKey& key, std::string start_date,
    std::string end_date);
Status preview_gift_receipt_pdf(platform::Platform& platform, db::Database& db,
                                std::string source_type, std::int64_t source_id);
Result<email_service::EmailResult> email_gift_receipt(db::Database& db,
                                                      const security::SessionKey& key,
                                                      std::string source_type,
                                                      std::int64_t source_id);

}  // namespace giving_commands
}  // namespace velquorn
