// The other templates the company stores as JSON text and reads back: the lines of a recurring
// bill or journal entry, a recurring invoice's invoice, and the wording of the invoice's labels. Whatever the stored text holds,
// reading it ends in lines, labels or a refusal; a repeated key or bad JSON never half-reads.
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "models/ledger/recurring_templates.h"
#include "models/sales/recurring_invoice.h"
#include "services/company/document_label_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A line needs a few characters of its own.
  if (velquorn::models::parse_bill_template_lines(text).size() > size) std::abort();
  if (velquorn::models::parse_journal_template_lines(text).size() > size) std::abort();
  const auto invoice = velquorn::models::parse_invoice_template(text);
  if (invoice ? invoice->line_items.size() > size : invoice.error().message.empty()) std::abort();
  const auto labels = velquorn::document_label_service::parse_invoice_labels_text(text);
  if (!labels && labels.error().message.empty()) std::abort();
  return 0;
}
