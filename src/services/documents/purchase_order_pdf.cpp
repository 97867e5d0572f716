/*
 * Draws one purchase order from top to bottom on a shared drawing context whose y is the height of
 * the next free space and falls as content is added. The order, its vendor and the company
 * settings are loaded first, so a missing record ends the work before a document is opened. The
 * facts and the two address blocks stand side by side from one starting height, and the line table
 * begins below the lowest of them. Small helpers build the address blocks as newline-separated
 * text.
 */
#include "services/documents/purchase_order_pdf.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "common/dates.h"
#include "common/text.h"
#include "models/company/company_settings.h"
#include "models/purchases/vendor.h"
#include "services/company/company_settings_service.h"
#include "services/documents/invoice_pdf.h"
#include "services/documents/pdf_service.h"
#include "services/purchases/purchase_order_service.h"
#include "services/purchases/vendor_service.h"

namespace velquorn::pdf_service {

namespace purchase_order_doc {

// Accepts text made of spaces only: "  " counts as filled here but is refused by not_blank, which
// trims first.
bool filled(const std::optional<std::string>& v) { return v && !v->empty(); }
bool not_blank(const std::optional<std::string>& v) {
  return v && !unicode::trim_white_space(*v).empty();
}

// Lines for draw_address_block, one per filled part; blank parts are left out by the block.
void add_line(std::string& block, std::string_view line) {
  // The break goes in front of each line but the first, so a block never starts or ends with one
  // of its own making.
  if (!block.empty()) block += '\n';
  block += line;
}

// The company name opens the block and optional parts follow only when they hold visible text, so
// an absent phone leaves no bare "Phone: " label.
std::string vendor_lines(const models::Vendor& v) {
  std::string block = v.company_name;
  if (not_blank(v.address_line1)) add_line(block, *v.address_line1);
  if (not_blank(v.address_line2)) add_line(block, *v.address_line2);
  add_line(block, place_line(v.city, v.state, v.postal_code));
  if (not_blank(v.phone)) add_line(block, "Phone: " + *v.phone);
  if (not_blank(v.email)) add_line(block, *v.email);
  return block;
}

// Serves as the ship-to text when the order names no shipping address of its own.
std::string company_lines(const models::CompanySettings& s) {
  std::string block = s.company_name;
  if (not_blank(s.address_line1)) add_line(block, *s.address_line1);
  add_line(block, place_line(s.city, s.state, s.postal_code));
  return block;
}

}  // namespace purchase_order_doc

Result<std::string> draw_purchase_order_pdf(db::Database& db, std::int64_t order_id) {
  namespace doc = purchase_order_doc;
  auto order = purchase_order_service::load_purchase_order(db, order_id);
  if (!order) return fail(order.error());
  auto vendor = vendor_service::load_vendor(db, order->vendor_id);
  if (!vendor) return fail(AppError::not_found(fmt::format("Vendor {} not found", order->vendor_id)));
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return fail(settings.error());
  // A reference into settings, which therefore has to live until the last amount is formatted.
  const std::string& currency = settings->currency_code;

  PdfContext context = new_document("Purchase Order " + order->po_number);
  context.y = draw_company_header(current_layer(context), context.font_bold, context.font, *settings,
                                  context.y);
  draw_title_block(context, "PURCHASE ORDER", order->po_number);

  // Order date and status are shown on every order; the expected date and shipping method get a
  // row only when filled, so the height of this block varies.
  std::vector<InfoRow> facts{{"Order Date:", dates::display(order->order_date)}};
  if (doc::filled(order->expected_date)) facts.push_back({"Expected:", dates::display(*order->expected_date)});
  if (doc::filled(order->shipping_method)) facts.push_back({"Ship Method:", *order->shipping_method});
  facts.push_back({"Status:", std::string(models::purchase_order_status_label(order->status))});
  // Remembered before the facts are drawn, because both address blocks must start level with them
  // and not below them.
  const float start = context.y;
  const float info_bottom = draw_info_rows(context, facts);
  const PdfLayer layer = current_layer(context);
  const float vendor_bottom = draw_address_block(layer, context.font_bold, context.font, "Vendor:",
                                                 doc::vendor_lines(*vendor), 20, start);
  // A shipping address of blanks counts as none, so the goods are directed to the company's own
  // address.
  const std::string ship_to =
      doc::not_blank(order->shipping_address) ? *order->shipping_address : doc::company_lines(*settings);
  const float ship_bottom =
      draw_address_block(layer, context.font_bold, context.font, "Ship To:", ship_to, 76, start);
  // Takes the smallest y, since y falls down the page. Starting at 240 with bottoms of 215, 222
  // and 210, the lowest is 210 and the table begins from 202. A bottom that is not a finite number
  // is passed over, so it cannot push the table off the page.
  float lowest = start;
  for (const float y : {info_bottom, vendor_bottom, ship_bottom})
    if (std::isfinite(y)) lowest = std::min(lowest, y);
  context.y = lowest - 8;

  begin_line_table(context);
  for (const auto& l : order->line_items) {
    // Fresh for each line, so one item's part number and attributes never carry over to the next.
    // The vendor's part number comes before the attributes.
    std::vector<std::string> extra;
    if (doc::filled(l.vendor_item_number)) extra.push_back("Vendor part #: " + *l.vendor_item_number);
    for (auto& a : format_line_attributes(l.attributes)) extra.push_back(std::move(a));
    draw_line_items(context, l.description, extra, l.quantity, l.unit_price, l.line_total, currency);
  }
  end_line_table(context);

  // The totals are the order's stored figures; they are not added up again from the lines drawn
  // above.
  draw_totals(context, {{"Subtotal:", format_money(order->subtotal, currency)},
                        {"Tax:", format_money(order->tax_amount, currency)},
                        {"Total:", format_money(order->total, currency), 12, true}});
  context.y -= 6;

  // Notes and terms come last because their length is open. Either section, heading included, is
  // left out when its text is empty.
  if (doc::filled(order->notes)) draw_text_section(context, "Notes:", *order->notes);
  if (doc::filled(order->terms)) draw_text_section(context, "Terms:", *order->terms);
  // The context is moved away here, so nothing may be drawn after this call.
  return finish_document(std::move(context));
}

}  // namespace velquorn::pdf_service
