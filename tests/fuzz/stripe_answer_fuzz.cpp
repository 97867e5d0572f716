// The payment server's answers: whatever a body holds, reading it gives JSON or one of its
// sentences, and the paid session picked from a list is the first paid object in it.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "services/sales/stripe_answer.h"

namespace sa = velquorn::stripe_answer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the status: a success, a refusal or a server failure.
  static constexpr long kStatuses[] = {200, 201, 299, 400, 402, 404, 500, 502};
  const long status = kStatuses[data[0] % 8];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto value = sa::read_response(status, body);
  if (!value) {
    if (status < 300 && !value.error().starts_with("Unexpected Stripe response: ")) std::abort();
    return 0;
  }
  if (status >= 300) std::abort();  // a refusal never reads as an answer

  const auto paid = sa::first_paid_session(*value);
  if (paid) {
    // The pick is the first element of "data" that is an object paid.
    const auto& list = value->at("data");
    bool seen = false;
    for (const auto& s : list) {
      if (!s.is_object()) continue;
      const auto st = s.find("payment_status");
      if (st == s.end() || !st->is_string() || st->get<std::string>() != "paid") continue;
      const auto intent = s.find("payment_intent");
      const std::string expected =
          intent != s.end() && intent->is_string() ? intent->get<std::string>() : std::string();
      if (paid->payment_intent != expected) std::abort();
      seen = true;
      break;
    }
    if (!seen) std::abort();
    // Read back in every kind of currency without overflow.
    for (const char* code : {"usd", "jpy", "kwd"}) {
      const double amount = sa::from_minor_units(paid->amount_total, code);
      if (paid->amount_total > 0 && amount < 0) std::abort();
    }
  }
  (void)sa::object_id(*value, "price");
  return 0;
}
