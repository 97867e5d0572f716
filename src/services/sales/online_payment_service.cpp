#include "services/sales/online_payment_service.h"

#include "db/database.h"
#include "db/one_row.h"
#include "models/row_read.h"

namespace velquorn::online_payment_service {

namespace {

Result<InvoicePaymentLink> map_link_row(const db::Statement& st) {
  using namespace models::rows;
  InvoicePaymentLink link;
  VQ_READ(link.id, int64(st, 0));
  VQ_READ(link.invoice_id, int64(st, 1));
  VQ_READ(link.link_url, text(st, 2));
  VQ_READ(link.status, text_or(st, 3, "active"));
  VQ_READ(link.expires_at, opt_text(st, 4));
  return link;
}

}  // namespace

Result<std::optional<InvoicePaymentLink>> load_active_payment_link(db::Database& db,
                                                                   std::int64_t invoice_id) {
  auto c = db.lock();
  return db::query_one(
      c,
      "SELECT id, invoice_id, link_url, status, expires_at FROM invoice_payment_links "
      "WHERE invoice_id = ?1 AND status = 'active' "
      "AND (expires_at IS NULL OR expires_at > datetime('now')) "
      "ORDER BY created_at DESC LIMIT 1",
      map_link_row, invoice_id);
}

}  // namespace velquorn::online_payment_service
