#include "models/payroll/tax_tables.h"

#include <fmt/format.h>

#include "models/json_io.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

namespace {

// The kind a request names, when it names one: one of the four words exactly. Its refusal comes
// after the record's other fields are read.
Status check_strict_state_tax_type(const json& j) {
  if (!j.is_object()) return {};
  auto it = j.find("tax_type");
  if (it == j.end() || it->is_null()) return {};
  StateTaxType kind{};
  if (auto word = read_word_strict(*it, kStateTaxTypeWords, kind); !word)
    return input_error(fmt::format("invalid value for field `tax_type`: {}", word.error().message));
  return {};
}

}  // namespace

// --- state withholding tables -------------------------------------------------------------------

// A NULL kind reads as the empty word does.
Result<StateTaxType> read_state_tax_type(const db::Statement& st, const rows::Col& c) {
  auto text = rows::text_or(st, c, "");
  if (!text) return fail(std::move(text.error()));
  return parse_state_tax_type(*text);
}

Status read_input(const json& j, StateTaxTable& t) {
  if (auto read = record::read(j, t); !read) return read;
  return check_strict_state_tax_type(j);
}
VQ_RECORD_DEFINE_OWN_READER(StateTaxTable)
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

Status read_input(const json& j, ParsedTaxTableFile& f) {
  if (auto read = record::read(j, f); !read) return read;
  return check_strict_state_tax_type(j);
}
VQ_RECORD_DEFINE_OWN_READER(ParsedTaxTableFile)
VQ_REPLY_DEFINE(TaxTableImportResult);

}  // namespace velquorn::models
