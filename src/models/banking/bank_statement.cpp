/*
 * Defines the statement replies, and the parsed line as a record the import takes.
 */
#include "models/banking/bank_statement.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(ParsedTransaction)
VQ_REPLY_DEFINE(UnreadStatementRow);
VQ_REPLY_DEFINE(ParsedStatement);
VQ_REPLY_DEFINE(BankImportResult);

}  // namespace velquorn::models
