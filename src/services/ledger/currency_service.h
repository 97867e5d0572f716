#pragma once
// Currencies and exchange rates: the company's home currency and the test of a document's code
// against it, the stored rate record, the look-up of the rate that applies between two
// currencies on a day, and the check of a rate a document posts at.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"

namespace velquorn::currency_service {

// One dated rate: on and after effective_date one unit of from_currency_code is worth `rate`
// units of to_currency_code.
struct ExchangeRate {
  std::optional<std::int64_t> id;  // absent for the identity answer
  std::string from_currency_code;
  std::string to_currency_code;
  double rate = 0;
  std::string effective_date;  // "YYYY-MM-DD"
  std::string source;          // "manual", "api", "bank", "identity", "inverse:manual", ...
  std::optional<std::string> created_at;
};

// All seven keys in order; an absent id or created_at, and a rate that is not a finite number,
// are written as null.
void to_json(json& j, const ExchangeRate& r);
// An object with the five required keys (id and created_at may be absent or null, other keys are
// ignored), or an array of the seven values in order.
Status read_input(const json& j, ExchangeRate& out);
void from_json(const json& j, ExchangeRate& out);

// The rate that converts `from` into `to` on `date`: equal codes (byte for byte) give 1.0 with the
// source "identity" without reading the table; else the latest stored rate of the pair effective
// on or before the date; else the inverse of the latest stored rate of the reversed pair (source
// "inverse:{source}", the codes as asked). Codes and date are used exactly as passed. Otherwise,
// and for any failure of the reads, NotFound "No exchange rate found for {from} to {to} on or
// before {date}".
Result<ExchangeRate> find_exchange_rate_for_date(db::Database& db, std::string_view from,
                                                 std::string_view to, std::string_view date);

// Whether a document's currency code is the home currency: blank, or the same letters in any
// case (ASCII). Such a document posts at 1.0 and never looks a rate up.
bool is_home_currency(std::string_view code, std::string_view home);

// A finite rate above zero, else Validation "{label} has no usable exchange rate ({rate}), so it
// cannot be posted."
Result<double> require_usable_exchange_rate(double rate, std::string_view label);

// The company's home currency: the settings' currency_code, or "USD" when the settings cannot be
// read or hold no code. Never fails.
std::string get_home_currency_code(db::Database& db);

}  // namespace velquorn::currency_service
