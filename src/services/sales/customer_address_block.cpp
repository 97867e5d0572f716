/*
 * Turns a stored customer record into the name, e-mail and billing lines that a printed statement
 * shows. The record comes from the customer service, whose error is passed on unchanged. Texts are
 * trimmed before they are tested for emptiness, so a field of spaces counts as absent.
 */
#include "services/sales/customer_address_block.h"

#include "common/text.h"
#include "services/sales/customer_service.h"

namespace velquorn::giving {

namespace {

std::string trimmed(const std::optional<std::string>& text) {
  return text ? std::string(unicode::trim_white_space(*text)) : std::string();
}

}  // namespace

Result<CustomerAddressBlock> load_customer_address_block(db::Database& db, std::int64_t customer_id) {
  auto customer = customer_service::load_customer(db, customer_id);
  if (!customer) return fail(std::move(customer.error()));
  CustomerAddressBlock block;
  block.name = trimmed(customer->company_name);
  // The second trim removes the space left when either the first or the last name is missing.
  if (block.name.empty())
    block.name = std::string(unicode::trim_white_space(trimmed(customer->first_name) + " " +
                                                       trimmed(customer->last_name)));
  if (customer->email && !unicode::trim_white_space(*customer->email).empty())
    block.email = customer->email;
  for (const auto* line : {&customer->billing_address_line1, &customer->billing_address_line2}) {
    auto text = trimmed(*line);
    if (!text.empty()) block.address_lines.push_back(std::move(text));
  }
  // City, state and postal code share one line, each separator added only after earlier text:
  // "Reno, NV 89501", or "NV 89501" without a city.
  std::string place = trimmed(customer->billing_city);
  if (auto state = trimmed(customer->billing_state); !state.empty())
    place += (place.empty() ? "" : ", ") + state;
  if (auto postal = trimmed(customer->billing_postal_code); !postal.empty())
    place += (place.empty() ? "" : " ") + postal;
  if (!place.empty()) block.address_lines.push_back(std::move(place));
  return block;
}

}  // namespace velquorn::giving
