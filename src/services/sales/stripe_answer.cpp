/*
 * Turns the payment server's raw replies into JSON, ids or paid sessions, and converts amounts to
 * and from its integer units. A reply goes through read_response first, and the value it yields is
 * what object_id and first_paid_session pick apart, checking each JSON type before reading it so
 * that an odd shape gives an error or an empty result. Both amount conversions take their scale
 * from currency_exponent, so they agree on where the decimal point lies. No state is kept between
 * calls.
 */
#include "services/sales/stripe_answer.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <limits>

#include "common/money.h"
#include "common/text.h"

namespace velquorn::stripe_answer {

namespace {

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

std::string upper_ascii(std::string_view code) {
  std::string out(code);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

constexpr std::array<std::string_view, 16> kZeroDecimal{
    "BIF", "CLP", "DJF", "GNF", "JPY", "KMF", "KRW", "MGA",
    "PYG", "RWF", "UGX", "VND", "VUV", "XAF", "XOF", "XPF"};
constexpr std::array<std::string_view, 5> kThreeDecimal{"BHD", "JOD", "KWD", "OMR", "TND"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view code) {
  for (const auto c : list)
    if (c == code) return true;
  return false;
}

// Expects only what currency_exponent returns, 0, 2 or 3: whatever is neither 0 nor 2 is scaled by
// 1000.
double power_of_ten(int exponent) { return exponent == 0 ? 1.0 : exponent == 2 ? 100.0 : 1000.0; }

}  // namespace

std::expected<json, std::string> read_response(long status, std::string_view body) {
  json value;
  try {
    value = json::parse(unicode::repair_utf8(body));
  } catch (const json::exception& e) {
    return refuse(fmt::format("Unexpected Stripe response: {}", json_words::from_library(e.what())));
  }
  // The status is looked at only after the body has parsed, so an HTML error page sent with a 502
  // is reported as an unexpected response and not as a failed request.
  if (status >= 200 && status <= 299) return value;
  if (value.is_object()) {
    const auto error = value.find("error");
    if (error != value.end() && error->is_object()) {
      const auto message = error->find("message");
      if (message != error->end() && message->is_string()) return refuse(message->get<std::string>());
    }
  }
  return refuse("Stripe request failed");
}

std::expected<std::string, std::string> object_id(const json& answer, std::string_view what) {
  if (answer.is_object()) {
    const auto id = answer.find("id");
    if (id != answer.end() && id->is_string()) return id->get<std::string>();
  }
  return refuse(fmt::format("Stripe did not return a {} id", what));
}

std::optional<PaidSession> first_paid_session(const json& sessions) {
  if (!sessions.is_object()) return std::nullopt;
  const auto data = sessions.find("data");
  if (data == sessions.end() || !data->is_array()) return std::nullopt;
  for (const auto& session : *data) {
    if (!session.is_object()) continue;
    const auto status = session.find("payment_status");
    if (status == session.end() || !status->is_string() || status->get_ref<const std::string&>() != "paid")
      continue;
    PaidSession paid;
    if (const auto intent = session.find("payment_intent");
        intent != session.end() && intent->is_string())
      paid.payment_intent = intent->get<std::string>();
    // is_number_integer is true for unsigned values too, so the first branch takes only the signed
    // ones and the second checks the upper bound before the cast. A fraction, text or a count too
    // large leaves amount_total at 0, and the session is still returned as paid.
    if (const auto total = session.find("amount_total"); total != session.end()) {
      if (total->is_number_integer() && !total->is_number_unsigned())
        paid.amount_total = total->get<std::int64_t>();
      else if (total->is_number_unsigned() &&
               total->get<std::uint64_t>() <=
                   static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        paid.amount_total = static_cast<std::int64_t>(total->get<std::uint64_t>());
    }
    return paid;
  }
  return std::nullopt;
}

// Case and surrounding white space don't matter; a code in neither list, even an empty one, counts
// as two-decimal.
int currency_exponent(std::string_view code) {
  const std::string upper = upper_ascii(unicode::trim_white_space(code));
  if (listed(kZeroDecimal, upper)) return 0;
  if (listed(kThreeDecimal, upper)) return 3;
  return 2;
}

std::string server_currency(std::string_view code) {
  std::string out(unicode::trim_white_space(code));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::int64_t to_minor_units(double amount, std::string_view code) {
  const int exponent = currency_exponent(code);
  // Rounding absorbs binary error: 19.99 USD times 100 falls just under 1999 and still becomes
  // 1999. With three decimals, 1.234 KWD gives 1234, then 123.4 rounds to 123 and the result is
  // 1230.
  double scaled = std::round(amount * power_of_ten(exponent));  // halves away from zero
  // The three-decimal currencies are charged in whole tens of their smallest unit.
  if (exponent == 3) scaled = std::round(scaled / 10.0) * 10.0;
  // NaN would fail both limit comparisons below and reach the cast, which is undefined for it.
  if (std::isnan(scaled)) return 0;
  constexpr double kLimit = 9223372036854775807.0;  // 2^63, the first double beyond the range
  if (scaled >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (scaled <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(scaled);
}

double from_minor_units(std::int64_t units, std::string_view code) {
  return money::round_cents(static_cast<double>(units) / power_of_ten(currency_exponent(code)));
}

}  // namespace velquorn::stripe_answer
