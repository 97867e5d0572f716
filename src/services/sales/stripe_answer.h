#pragma once
// Reading the card-payment server's answers, and the amounts it speaks in. Nothing here talks to
// the network or the database, so every answer the server can send is read the same way in the
// program and in the fuzz target.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace velquorn::stripe_answer {

// An answer's body as JSON: the body read as UTF-8 (bad sequences replaced, not refused), then
// parsed; a body that is not JSON fails "Unexpected Stripe response: {}" whatever the status.
// A status outside 200-299 fails with the answer's error.message text when it has one (even an
// empty one), else "Stripe request failed".
std::expected<json, std::string> read_response(long status, std::string_view body);

// The "id" text of an answer that names the object it made; else "Stripe did not return a {} id"
// with `what` ("price", "payment link").
std::expected<std::string, std::string> object_id(const json& answer, std::string_view what);

// The first element of a session list's "data" that is an object whose payment_status is
// "paid". Its payment_intent when that is text (else empty), its amount_total when that is a
// whole number in the signed 64-bit range (else 0).
struct PaidSession {
  std::string payment_intent;
  std::int64_t amount_total = 0;
};
std::optional<PaidSession> first_paid_session(const json& sessions);

// Amounts are sent in the currency's smallest unit as the payment server counts it: no decimals
// for the zero-decimal currencies (JPY, KRW, ...), three for BHD, JOD, KWD, OMR and TND (whose
// last digit it wants 0), two for the rest.
int currency_exponent(std::string_view code);
// The currency code the server expects: ASCII lower case.
std::string server_currency(std::string_view code);
// An amount of the currency in its smallest unit, nearest, halves away from zero, saturating.
std::int64_t to_minor_units(double amount, std::string_view code);
// A count of the smallest unit back as an amount of the currency, to the cent.
double from_minor_units(std::int64_t units, std::string_view code);

}  // namespace velquorn::stripe_answer
