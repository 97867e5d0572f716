#include "models/currency/currency.h"

#include <fmt/format.h>

#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE_OWN_READER(ExchangeRate)

// The array form is the record's seven values in declaration order.
Status read_input(const json& j, ExchangeRate& r) {
  if (!j.is_array()) return record::read(j, r);
  if (j.size() != 7)
    return input_error(fmt::format("invalid length {}, expected an array of 7 values", j.size()));
  auto at = [&](std::size_t i, auto& out) -> Status {
    if (auto s = read_input(j[i], out); !s)
      return input_error(fmt::format("element {}: {}", i, s.error().message));
    return {};
  };
  if (auto s = at(0, r.id); !s) return s;
  if (auto s = at(1, r.from_currency_code); !s) return s;
  if (auto s = at(2, r.to_currency_code); !s) return s;
  if (auto s = at(3, r.rate); !s) return s;
  if (auto s = at(4, r.effective_date); !s) return s;
  if (auto s = at(5, r.source); !s) return s;
  return at(6, r.created_at);
}

VQ_RECORD_DEFINE(Currency)
VQ_REPLY_DEFINE(CurrencyListRow);
VQ_RECORD_DEFINE(CurrencyFilter)
VQ_REPLY_DEFINE(ExchangeRateListRow);
VQ_RECORD_DEFINE(ExchangeRateFilter)
VQ_REPLY_DEFINE(CurrencyConversion);

}  // namespace velquorn::models
