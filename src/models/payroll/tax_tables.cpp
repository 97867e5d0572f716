#include "models/payroll/tax_tables.h"

#include "models/json_io.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

// --- state withholding tables -------------------------------------------------------------------

// A NULL kind reads as the empty word does.
Result<StateTaxType> read_state_tax_type(const db::Statement& st, const rows::Col& c) {
  auto text = rows::text_or(st, c, "");
  if (!text) return fail(std::move(text.error()));
  return parse_state_tax_type(*text);
}

Status check_state_tax_word(const json& word) {
  StateTaxType kind{};
  return read_word_strict(word, kStateTaxTypeWords, kind);
}

VQ_RECORD_DEFINE(StateTaxTable)
VQ_RECORD_DEFINE(StateTaxBracket)

// --- unemployment tax ---------------------------------------------------------------------------

VQ_RECORD_DEFINE(EmployerSutaRate)
VQ_RECORD_DEFINE(StateSutaTable)

// --- local taxes --------------------------------------------------------------------------------

std::string_view as_str(LocalTaxType k) { return word_of(k, kLocalTaxTypeWords); }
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
