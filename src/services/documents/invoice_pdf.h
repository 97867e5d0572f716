#pragma once
// The invoice and the credit memo as PDF documents, and the address blocks and line attributes
// the sales documents share.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "services/documents/pdf_service.h"

namespace velquorn::models {
struct LineAttribute;
}

namespace velquorn::pdf_service {

// The invoice with its customer, the company, the user's invoice wording and, while something
// is owed, its active online-payment link.
Result<std::string> build_invoice_pdf(db::Database& db, std::int64_t invoice_id);
// A customer credit with its lines, in fixed wording and the company's currency.
Result<std::string> build_credit_memo_pdf(db::Database& db, std::int64_t credit_id);

// The customer's shipping address at x = 76 mm, 50 mm wide; nothing (and `y` back) when the
// customer has no shipping address of its own.
float draw_ship_to_block(PdfLayer layer, PdfFont bold, PdfFont regular, std::string_view heading,
                         const models::Customer& customer, float y);
// A heading and a free address text, one drawn line per non-blank line of the text.
float draw_address_block(PdfLayer layer, PdfFont bold, PdfFont regular, std::string_view heading,
                         std::string_view address, float x, float y);
// "label: value" per attribute, in order.
std::vector<std::string> format_line_attributes(const std::vector<models::LineAttribute>& attributes);

// The status word an invoice prints: "Draft", "Sent", … "Void".
std::string_view invoice_status_word(std::string_view stored_status);

}  // namespace velquorn::pdf_service
