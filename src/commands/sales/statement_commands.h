#pragma once
// The customer statements screen's commands: the customers of a period and one statement, the
// statement as a PDF opened or many saved in one file, and statements by e-mail.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "services/mail/email_service.h"
#include "services/sales/customer_address_block.h"
#include "services/sales/customer_statement_service.h"

namespace velquorn {

void register_statement_commands(app::CommandTable& table);

namespace statement_commands {

Status preview_customer_statement_pdf(platform::Platform& platform, db::Database& db,
                                      std::int64_t customer_id, std::string start_date,
                                      std::string end_date);
// Creates or replaces the file at the path exactly as given.
Status save_customer_statements_pdf(db::Database& db, std::vector<std::int64_t> customer_ids,
                                    std::string start_date, std::string end_date,
                                    std::string file_path);
Result<email_service::EmailResult> email_customer_statement(db::Database& db,
                                                            const security::SessionKey& key,
                                                            std::int64_t customer_id,
                                                            std::string start_date,
                                                            std::string end_date);
Result<std::vector<giving::StatementEmailResult>> email_customer_statements(
    db::Database& db, const security::SessionKey& key, std::vector<std::int64_t> customer_ids,
    std::string start_date, std::string end_date);

}  // namespace statement_commands
}  // namespace velquorn
