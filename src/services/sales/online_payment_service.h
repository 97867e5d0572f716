#pragma once
// Online payment links of invoices: what the documents and their e-mails read of them.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::online_payment_service {

struct InvoicePaymentLink {
  std::int64_t id = 0;
  std::int64_t invoice_id = 0;
  std::string link_url;
  std::string status;
  std::optional<std::string> expires_at;
};

// The invoice's newest link that is active and not expired, or none.
Result<std::optional<InvoicePaymentLink>> load_active_payment_link(db::Database& db,
                                                                   std::int64_t invoice_id);

}  // namespace velquorn::online_payment_service
