/*
 * Expands the definition macros for the statement records, whose field lists stand in the header.
 */
#include "models/sales/customer_statement.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(StatementLine);
VQ_REPLY_DEFINE(StatementAging);
VQ_REPLY_DEFINE(CustomerStatement);
VQ_REPLY_DEFINE(StatementCustomer);

VQ_REPLY_DEFINE(StatementEmailResult);

}  // namespace velquorn::models
