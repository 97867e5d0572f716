#pragma once
// Online payments: the payment server's settings, an invoice's payment links and what a payment
// check found.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct PaymentSettings {
  std::int64_t id = 0;
  bool stripe_enabled = false;
  std::optional<std::string> stripe_publishable_key;
  std::optional<std::string> stripe_secret_key;
  std::optional<std::string> stripe_webhook_secret;
  std::optional<std::string> payment_instructions;
  std::optional<std::int64_t> stripe_payout_account_id;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};
// id and stripe_enabled are required; the rest may be missing or null. Its rows are read by
// position.
VQ_RECORD(PaymentSettings, by_position,
          VQ_REQ(id), VQ_REQ(stripe_enabled), VQ_OPT(stripe_publishable_key),
          VQ_OPT(stripe_secret_key), VQ_OPT(stripe_webhook_secret), VQ_OPT(payment_instructions),
          VQ_OPT(stripe_payout_account_id), VQ_OPT(created_at), VQ_OPT(updated_at));

struct InvoicePaymentLink {
  std::optional<std::int64_t> id;
  std::int64_t invoice_id = 0;
  std::optional<std::string> stripe_payment_link_id;
  std::optional<std::string> stripe_payment_intent_id;
  std::string link_url;
  double amount = 0;
  std::string currency = "usd";
  std::string status = "active";
  std::optional<std::string> expires_at;
  std::optional<std::string> created_at;
};
// Its rows are read by position; a NULL currency or status reads as its default.
VQ_REPLY(InvoicePaymentLink, by_position,
         VQ_OUT(id), VQ_OUT(invoice_id), VQ_OUT(stripe_payment_link_id),
         VQ_OUT(stripe_payment_intent_id), VQ_OUT(link_url), VQ_OUT(amount),
         VQ_OUT(currency).row_or("usd"), VQ_OUT(status).row_or("active"), VQ_OUT(expires_at),
         VQ_OUT(created_at));

struct ReconcileResult {
  bool paid = false;
  double amount = 0;
};
VQ_REPLY(ReconcileResult, no_rows, VQ_OUT(paid), VQ_OUT(amount));

}  // namespace velquorn::models
