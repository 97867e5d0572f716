#include "models/payroll/tax_tables.h"

#include "models/json_io.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

// --- state withholding tables -------------------------------------------------------------------

VQ_RECORD_DEFINE(StateTaxTable)
VQ_RECORD_DEFINE(StateTaxBracket)

// --- unemployment tax ---------------------------------------------------------------------------

VQ_RECORD_DEFINE(EmployerSutaRate)
VQ_RECORD_DEFINE(StateSutaTable)

// --- local taxes --------------------------------------------------------------------------------

VQ_ENUM_DEFINE(LocalTaxType)
VQ_RECORD_DEFINE(LocalTaxDefinition)
VQ_RECORD_DEFINE(LocalTaxFilter)
VQ_RECORD_DEFINE(LocalTaxBracket)
VQ_RECORD_DEFINE(EmployeeLocalTax)

// --- tax table files ----------------------------------------------------------------------------

VQ_RECORD_DEFINE(ParsedTaxTableRow)

VQ_RECORD_DEFINE(ParsedTaxTableFile)
VQ_REPLY_DEFINE(TaxTableImportResult);

}  // namespace velquorn::models
