/*
 * Turns a stored estimate or sales order into the bytes of a PDF. Both builders take the same
 * path: load the document, then its customer and the company settings, and stop with the first
 * error before a page is begun. After that they draw from the top down through one PdfContext,
 * whose y carries the height reached from section to section, so the drawing calls must keep their
 * order. The small helpers decide which optional fields are printed and how far down the
 * side-by-side blocks reach.
 */
#include "services/documents/estimate_pdf.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "common/dates.h"
#include "common/money.h"
#include "common/text.h"
#include "models/company/company_settings.h"
#include "models/sales/customer.h"
#include "services/company/company_settings_service.h"
#include "services/documents/invoice_pdf.h"
#include "services/documents/pdf_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/estimate_service.h"
#include "services/sales/sales_order_service.h"

namespace velquorn::pdf_service {

namespace {

// Absent and empty text count alike; text of spaces alone still counts as present here.
bool has_text(const std::optional<std::string>& v) { return v && !v->empty(); }
// Stricter than has_text: an address of spaces alone counts as missing, so the customer's address
// is used in its place.
bool has_non_blank(const std::optional<std::string>& v) {
  return v && !unicode::trim_white_space(*v).empty();
}

// The lowest of the blocks' bottoms; a value that is not a number is passed over.
float lowest_of(std::initializer_list<float> ys, float fallback) {
  // Heights shrink down the page, so the lowest is the smallest. With a fallback of 700 and
  // bottoms of 640, NaN and 655 the answer is 640; with nothing finite it stays 700.
  float low = fallback;
  for (float y : ys)
    if (std::isfinite(y)) low = std::min(low, y);
  return low;
}

}  // namespace

Result<std::string> build_estimate_pdf(db::Database& db, std::int64_t estimate_id) {
  auto estimate = estimate_service::load_estimate(db, estimate_id);
  if (!estimate) return fail(estimate.error());
  auto customer = customer_service::load_customer(db, estimate->customer_id);
  if (!customer) return fail(customer.error());
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return fail(settings.error());
  // Refers into settings, which therefore has to stay alive until the last amount is formatted.
  const std::string& currency = settings->currency_code;

  PdfContext context = new_document("Estimate " + estimate->estimate_number);
  context.y = draw_company_header(current_layer(context), context.font_bold, context.font, *settings,
                                  context.y);
  draw_title_block(context, "ESTIMATE", estimate->estimate_number);

  std::vector<InfoRow> facts{{"Estimate Date:", dates::display(estimate->estimate_date)}};
  if (has_text(estimate->expiry_date)) facts.push_back({"Valid Until:", dates::display(*estimate->expiry_date)});
  facts.push_back({"Status:", std::string(models::estimate_status_label(estimate->status))});
  // Kept before the facts are drawn: the facts and both address blocks begin at this same height.
  const float start = context.y;
  const float info_bottom = draw_info_rows(context, facts);
  const PdfLayer layer = current_layer(context);
  const float ship_bottom =
      draw_ship_to_block(layer, context.font_bold, context.font, "Ship To:", *customer, start);
  const float bill_bottom = draw_bill_to_block(db, layer, context.font_bold, context.font, "Bill To:",
                                               *customer, start);
  // The table starts below the longest of the three blocks: from 700 with bottoms of 652, 640 and
  // 664 it goes on at 632.
  context.y = lowest_of({info_bottom, ship_bottom, bill_bottom}, start) - 8;

  begin_line_table(context);
  for (const auto& l : estimate->line_items)
    draw_line_items(context, l.description, format_line_attributes(l.attributes), l.quantity, l.unit_price,
                    l.line_total, currency);
  end_line_table(context);

  std::vector<TotalRow> totals{{"Subtotal:", format_money(estimate->subtotal, currency)}};
  // The minus sign is put on by hand, which suits a positive amount; zero or a negative amount
  // gets no row.
  if (money::is_positive(estimate->discount_amount))
    totals.push_back({"Discount:", "-" + format_money(estimate->discount_amount, currency)});
  // Unlike the discount this row is there even at zero, with a label that depends on the amount
  // and the customer's exemption.
  totals.push_back({tax_label(estimate->tax_amount, customer->tax_exempt),
                    format_money(estimate->tax_amount, currency)});
  totals.push_back({"Total:", format_money(estimate->total, currency), 12, true});
  draw_totals(context, std::move(totals));
  context.y -= 6;

  if (has_text(estimate->notes)) draw_text_section(context, "Notes:", *estimate->notes);
  if (has_text(estimate->terms)) draw_text_section(context, "Terms:", *estimate->terms);
  // Tests presence alone, so an empty footer is still handed on as one. The context is moved from
  // and can't be used afterwards.
  if (estimate->footer) return finish_document(std::move(context), *estimate->footer);
  return finish_document(std::move(context));
}

// Follows build_estimate_pdf step by step; the differences are the extra facts, the order's own
// addresses, the freight row and no footer.
Result<std::string> draw_sales_order_pdf(db::Database& db, std::int64_t order_id) {
  auto order = sales_order_service::load_sales_order(db, order_id);
  if (!order) return fail(order.error());
  auto customer = customer_service::load_customer(db, order->customer_id);
  if (!customer) return fail(customer.error());
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return fail(settings.error());
  const std::string& currency = settings->currency_code;

  PdfContext context = new_document("Sales Order " + order->order_number);
  context.y = draw_company_header(current_layer(context), context.font_bold, context.font, *settings,
                                  context.y);
  draw_title_block(context, "SALES ORDER", order->order_number);

  std::vector<InfoRow> facts{{"Order Date:", dates::display(order->order_date)}};
  if (has_text(order->expected_date)) facts.push_back({"Expected:", dates::display(*order->expected_date)});
  if (has_text(order->customer_po_number))
    facts.push_back({"Your PO:", *order->customer_po_number});
  if (has_text(order->ship_via)) facts.push_back({"Ship Via:", *order->ship_via});
  facts.push_back({"Status:", std::string(models::sales_order_status_label(order->status))});
  const float start = context.y;
  const float info_bottom = draw_info_rows(context, facts);
  const PdfLayer layer = current_layer(context);
  // Each address is chosen on its own: an order with a ship_to but a blank bill_to prints its
  // ship_to and the customer's billing address.
  const float ship_bottom =
      has_non_blank(order->ship_to)
          ? draw_address_block(layer, context.font_bold, context.font, "Ship To:", *order->ship_to, 76,
                               start)
          : draw_ship_to_block(layer, context.font_bold, context.font, "Ship To:", *customer, start);
  const float bill_bottom =
      has_non_blank(order->bill_to)
          ? draw_address_block(layer, context.font_bold, context.font, "Bill To:", *order->bill_to, 20,
                               start)
          : draw_bill_to_block(db, layer, context.font_bold, context.font, "Bill To:", *customer, start);
  context.y = lowest_of({info_bottom, ship_bottom, bill_bottom}, start) - 8;

  begin_line_table(context);
  for (const auto& l : order->line_items)
    draw_line_items(context, l.description, format_line_attributes(l.attributes), l.quantity, l.unit_price,
                    l.line_total, currency);
  end_line_table(context);

  std::vector<TotalRow> totals{{"Subtotal:", format_money(order->subtotal, currency)}};
  if (money::is_positive(order->discount_amount))
    totals.push_back({"Discount:", "-" + format_money(order->discount_amount, currency)});
  // Freight within half a cent of nothing is left out, so a rounding remainder doesn't print as a
  // zero row.
  if (!money::within_half_cent(order->freight_amount))
    totals.push_back({"Freight:", format_money(order->freight_amount, currency)});
  totals.push_back({tax_label(order->tax_amount, customer->tax_exempt),
                    format_money(order->tax_amount, currency)});
  totals.push_back({"Total:", format_money(order->total, currency), 12, true});
  draw_totals(context, std::move(totals));
  context.y -= 6;

  if (has_text(order->notes)) draw_text_section(context, "Notes:", *order->notes);
  if (has_text(order->terms)) draw_text_section(context, "Terms:", *order->terms);
  return finish_document(std::move(context));
}

}  // namespace velquorn::pdf_service
