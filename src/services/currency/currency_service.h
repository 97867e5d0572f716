#pragma once
// Currencies and exchange rates: the company's list of currencies, the company's home currency
// and the test of a document's code against it, the stored dated rates, the look-up of the rate
// that applies between two currencies on a day, conversion, and the check of a rate a document
// posts at. Codes are upper-cased by the writers here; look-ups and filters compare them exactly
// as passed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"
#include "models/currency/currency.h"

namespace velquorn::currency_service {

using models::Currency;
using models::CurrencyConversion;
using models::CurrencyFilter;
using models::CurrencyListRow;
using models::ExchangeRate;
using models::ExchangeRateFilter;
using models::ExchangeRateListRow;

// The rate that converts `from` into `to` on `date`: equal codes (byte for byte) give 1.0 with the
// source "identity" without reading the table; else the latest stored rate of the pair effective
// on or before the date; else the inverse of the latest stored rate of the reversed pair (source
// "inverse:{source}", the codes as asked). A stored row whose rate is not usable (see
// is_usable_rate) is passed over, as if it were not there: a stored 0 has no inverse, and an
// infinite one would post. Codes and date are used exactly as passed. Otherwise,
// and for any failure of the reads, NotFound "No exchange rate found for {from} to {to} on or
// before {date}".
Result<ExchangeRate> find_exchange_rate_for_date(db::Database& db, std::string_view from,
                                                 std::string_view to, std::string_view date);

// Whether a rate can convert an amount: a finite number above zero. The writers below store no
// other, and the look-up passes over a stored row that is not (a rate of 0 has no inverse).
bool is_usable_rate(double rate) noexcept;

// Whether a document's currency code is the home currency: blank, or the same letters in any
// case (ASCII). Such a document posts at 1.0 and never looks a rate up.
bool is_home_currency(std::string_view code, std::string_view home);

// A finite rate above zero, else Validation "{label} has no usable exchange rate ({rate}), so it
// cannot be posted."
Result<double> require_usable_exchange_rate(double rate, std::string_view label);

// The company's home currency: the settings' currency_code, or "USD" when the settings cannot be
// read or hold no code. Never fails.
std::string get_home_currency_code(db::Database& db);

// --- currencies --------------------------------------------------------------------------------

// Ordered by code.
Result<std::vector<CurrencyListRow>> query_currencies(db::Database& db, const CurrencyFilter& filter);
// Any failure, a missing row included, is NotFound "Currency {id} not found".
Result<Currency> load_currency(db::Database& db, std::int64_t id);
// The code exactly as passed (usd does not find USD); NotFound "Currency {code} not found".
Result<Currency> load_currency_by_code(db::Database& db, std::string_view code);
// Stores the currency with its code upper-cased (full Unicode mapping) and answers the new id; a
// code already present fails on the column's uniqueness.
Result<std::int64_t> insert_currency(db::Database& db, const Currency& currency);
// Validation "Currency ID required" without an id; an id that names no row changes nothing.
// A changed code is not carried into the documents, parties or rates that hold the old one.
Status update_currency_row(db::Database& db, const Currency& currency);
// Refused with Validation "Cannot delete currency that is in use. Deactivate it instead." while
// an invoice, bill, customer or vendor names the code; rates naming it stay.
Status delete_unused_currency(db::Database& db, std::int64_t id);

// The page's changes, each written with its audit row ({"code","name"} as sent) in one
// transaction; create and update answer the stored currency. An update without an id is the bare
// text "Currency ID required", of an id that names no currency NotFound, both writing nothing.
Result<Currency> create_currency(db::Database& db, const Currency& currency);
Result<Currency> update_currency(db::Database& db, const Currency& currency);
Status delete_currency(db::Database& db, std::int64_t id);

// --- exchange rates ----------------------------------------------------------------------------

// `amount` times the rate find_exchange_rate_for_date answers (whose failure is answered as is).
Result<CurrencyConversion> convert_currency_amount(db::Database& db, std::string_view from,
                                                   std::string_view to, double amount,
                                                   std::string_view date);
// Any failure, a missing row included, is NotFound "Exchange rate {id} not found".
Result<ExchangeRate> load_exchange_rate(db::Database& db, std::int64_t id);
// Newest effective date first, then by from code and to code.
Result<std::vector<ExchangeRateListRow>> query_exchange_rates(db::Database& db,
                                                              const ExchangeRateFilter& filter);
// Saves the rate with both codes upper-cased, replacing the rate stored for the same pair and
// day (the replacement is a new row), and answers the new id. A rate that is not a finite
// number above zero is refused (Validation) and nothing is written.
Result<std::int64_t> upsert_exchange_rate(db::Database& db, const ExchangeRate& rate);
// Validation "Exchange rate ID required" without an id; the rate refused as on saving; an id
// that names no row changes nothing.
Status update_exchange_rate_row(db::Database& db, const ExchangeRate& rate);
Status delete_exchange_rate_row(db::Database& db, std::int64_t id);

// The page's changes with their audit rows ({"from_currency_code","rate","to_currency_code"} as
// sent) in one transaction; create and update answer the stored rate. An update without an id is
// the bare text "Exchange rate ID required", of an id that names no rate NotFound, both writing
// nothing. Deleting an id that names no rate changes nothing and still logs the request.
Result<ExchangeRate> create_exchange_rate(db::Database& db, const ExchangeRate& rate);
Result<ExchangeRate> update_exchange_rate(db::Database& db, const ExchangeRate& rate);
Status delete_exchange_rate(db::Database& db, std::int64_t id);

}  // namespace velquorn::currency_service
