#include "models/currency/currency.h"

#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

// The list form is the record's seven values in declaration order; a value is refused by its
// place in the list.
VQ_RECORD_DEFINE_LIST_FORM(ExchangeRate, .noun = "", .by_element = true)

VQ_RECORD_DEFINE(Currency)
VQ_REPLY_DEFINE(CurrencyListRow);
VQ_RECORD_DEFINE(CurrencyFilter)
VQ_REPLY_DEFINE(ExchangeRateListRow);
VQ_RECORD_DEFINE(ExchangeRateFilter)
VQ_REPLY_DEFINE(CurrencyConversion);

}  // namespace velquorn::models
