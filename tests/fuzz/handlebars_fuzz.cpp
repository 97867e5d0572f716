// The template language of the company's stored e-mail templates, as they are read back from the
// database and filled in: any text either renders or is refused with a reason, within bounded
// time and stack, with both kinds of escaping. The first byte chooses the escaping.
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "services/mail/handlebars.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  namespace hb = velquorn::handlebars;
  const auto escaping = (data[0] & 1) ? hb::Escaping::none : hb::Escaping::html;
  const std::string_view source(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The variables a document e-mail fills in: names, numbers as text, an empty one.
  static const std::map<std::string, std::string> variables = {
      {"customer_name", "Ann & <Bob>"}, {"invoice_number", "INV-1001"}, {"amount_due", "1,234.50"},
      {"due_date", "2026-03-31"},       {"company_name", "Velquorn \"Co\""}, {"notes", ""},
      {"days_overdue", "12"}};
  const auto rendered = hb::render(source, variables, escaping);
  if (!rendered && rendered.error().message.empty()) std::abort();
  return 0;
}
