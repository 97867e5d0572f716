/*
 * Defines the register's types: those the page sends use the record macro, those only sent back
 * the reply macro.
 */
#include "models/banking/bank_register.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(BankRegisterEntry)
VQ_REPLY_DEFINE(RegisterEntryDetail);
VQ_REPLY_DEFINE(RegisterLine);
VQ_RECORD_DEFINE(RegisterWindowRequest)
VQ_REPLY_DEFINE(RegisterWindow);
VQ_RECORD_DEFINE(VoidCheck)
VQ_RECORD_DEFINE(PrintRegisterChecks)
VQ_REPLY_DEFINE(PrintedCheck);

}  // namespace velquorn::models
