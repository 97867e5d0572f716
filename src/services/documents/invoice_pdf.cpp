/*
 * Turns a stored invoice or a stored customer credit into a finished PDF, handed back as a string.
 * Both builders load their records first and return the first failed required load before a
 * document is opened. They then draw from top to bottom with context.y as the shared cursor, which
 * falls as the page fills. The address blocks take a height and return the new one instead of
 * moving the cursor, so columns can start side by side; the lowest bottom then decides where the
 * line table begins. Totals and closing texts follow, and finish_document takes over the context
 * as the last step.
 */
#include "services/documents/invoice_pdf.h"

#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "common/dates.h"
#include "common/money.h"
#include "common/text.h"
#include "models/company/company_settings.h"
#include "models/sales/customer.h"
#include "models/sales/customer_credit.h"
#include "models/sales/invoice.h"
#include "services/company/company_settings_service.h"
#include "services/company/document_label_service.h"
#include "services/sales/credit_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/invoice_service.h"
#include "services/sales/online_payment_service.h"

namespace velquorn::pdf_service {

// The helpers live in their own namespace: the documents of this folder are compiled together.
namespace {
namespace sales_doc {

bool blank(std::string_view text) { return unicode::trim_white_space(text).empty(); }
// Whitespace alone counts as absent here, while present_not_empty accepts it: " " fails this test
// and passes the next one. Addresses and the invoice footer use this stricter form because a blank
// value must give way to a fallback.
bool present_not_blank(const std::optional<std::string>& v) { return v && !blank(*v); }
bool present_not_empty(const std::optional<std::string>& v) { return v && !v->empty(); }

// The lowest of the block bottoms; a bottom that is not a number takes no part.
float lowest(std::initializer_list<float> bottoms) {
  // fmin returns the other operand when one is NaN, so NaN is a neutral start: bottoms of 180, 150
  // and 165 give 150. The result is NaN only when the list is empty or holds nothing but NaN.
  float low = NAN;
  for (const float b : bottoms) low = std::fmin(low, b);
  return low;
}

std::string caption(std::string_view label) { return std::string(label) + ":"; }

}  // namespace sales_doc
}  // namespace

// The parsed status is used as an index into the words, so their order and number must follow the
// numeric values of that enum; value 3 prints "Partial". The returned view points at a string
// literal and stays valid after the call.
std::string_view invoice_status_word(std::string_view stored) {
  static constexpr std::string_view kWords[] = {"Draft", "Sent",    "Viewed", "Partial",
                                                "Paid",  "Overdue", "Void"};
  return kWords[static_cast<int>(models::parse_invoice_status(stored))];
}

std::vector<std::string> format_line_attributes(const std::vector<models::LineAttribute>& attributes) {
  std::vector<std::string> out;
  out.reserve(attributes.size());
  for (const auto& a : attributes) out.push_back(a.label + ": " + a.value);
  return out;
}

float draw_ship_to_block(PdfLayer layer, PdfFont bold, PdfFont regular, std::string_view heading,
                         const models::Customer& customer, float y) {
  // The first address line decides for the whole block: a customer with just a shipping city gets
  // no block. Returning y untouched also leaves out the heading and claims no height in the
  // caller's lowest().
  if (!sales_doc::present_not_blank(customer.shipping_address_line1) || customer.shipping_same_as_billing)
    return y;
  y = draw_wrapped_lines(layer, bold, heading, 76, y, 50);
  y -= 0.5f;
  // The loop goes over pointers to the optionals, so no string is copied. A missing contact name
  // or second line is skipped without a gap, because y moves only when something is drawn.
  for (const auto* line : {&customer.shipping_contact_name, &customer.shipping_address_line1,
                           &customer.shipping_address_line2})
    if (sales_doc::present_not_blank(*line)) y = draw_wrapped_lines(layer, regular, **line, 76, y, 50);
  const std::string place =
      place_line(customer.shipping_city, customer.shipping_state, customer.shipping_postal_code);
  if (!place.empty()) y = draw_wrapped_lines(layer, regular, place, 76, y, 50);
  return y;
}

// Draws address text stored on the invoice itself, in either column. Each drawn line continues
// from the y the previous one returned, so an address line that wraps pushes the rest down.
float draw_address_block(PdfLayer layer, PdfFont bold, PdfFont regular, std::string_view heading,
                         std::string_view address, float x, float y) {
  // The left column starts at 20 and may be 52 wide, ending at 72, which keeps it 4 clear of the
  // right column at 76.
  const float width = x < 76 ? 52 : 50;
  y = draw_wrapped_lines(layer, bold, heading, x, y, width);
  y -= 0.5f;
  std::size_t start = 0;
  // Since end is at most size(), start can pass the text by no more than one, and that ends the
  // loop. For "A\nB" the pieces start at 0 and 2, then start becomes 4 and exceeds the size of 3.
  // An empty text makes one pass and draws no line below the heading.
  while (start <= address.size()) {
    std::size_t end = address.find('\n', start);
    if (end == std::string_view::npos) end = address.size();
    std::string_view line = address.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view trimmed = unicode::trim_white_space(line);
    if (!trimmed.empty()) y = draw_wrapped_lines(layer, regular, trimmed, x, y, width);
    start = end + 1;
  }
  return y;
}

// Invoice, customer, company settings and labels are all required, and the first that fails ends
// the build with its own error. The customer is looked up through the invoice, so the invoice has
// to be loaded first.
Result<std::string> build_invoice_pdf(db::Database& db, std::int64_t invoice_id) {
  auto invoice = invoice_service::load_invoice(db, invoice_id);
  if (!invoice) return fail(std::move(invoice.error()));
  auto customer = customer_service::load_customer(db, invoice->customer_id);
  if (!customer) return fail(std::move(customer.error()));
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(std::move(company.error()));
  std::optional<std::string> link_url;
  // The link is looked up only while money is owed, so a settled invoice prints none. The
  // condition below tests twice: first that the load succeeded, then that it found a link.
  if (money::is_positive(invoice->balance_due)) {
    // A link that cannot be read leaves the document without one; it never stops the document.
    if (auto link = online_payment_service::load_active_payment_link(db, invoice_id); link && *link)
      link_url = (*link)->link_url;
  }
  auto labels = document_label_service::load_invoice_labels(db);
  if (!labels) return fail(std::move(labels.error()));
  const models::Invoice& inv = *invoice;

  PdfContext context =
      new_document(document_label_service::title_case(labels->title) + " " + inv.invoice_number);
  context.y = draw_company_header(current_layer(context), context.font_bold, context.font, *company,
                                  context.y);
  draw_title_block(context, labels->title, inv.invoice_number);

  std::vector<InfoRow> rows{{sales_doc::caption(labels->date), dates::display(inv.invoice_date)},
                            {sales_doc::caption(labels->due_date), dates::display(inv.due_date)}};
  if (sales_doc::present_not_empty(inv.customer_po_number)) rows.push_back({"Your PO:", *inv.customer_po_number});
  if (sales_doc::present_not_empty(inv.expected_date)) rows.push_back({"Expected:", dates::display(*inv.expected_date)});
  if (sales_doc::present_not_empty(inv.ship_via)) rows.push_back({"Ship Via:", *inv.ship_via});
  // The status is turned into its stored text and parsed back inside invoice_status_word, which
  // keeps the printed words in one table.
  rows.push_back({"Status:", std::string(invoice_status_word(models::as_str(inv.status)))});
  // The starting height is saved before the info rows are drawn, so the address blocks begin level
  // with them whatever draw_info_rows does to the cursor.
  const float top = context.y;
  const float info_bottom = draw_info_rows(context, rows);
  const PdfLayer layer = current_layer(context);
  // Address text on the invoice wins over the customer record. The record's block may draw nothing
  // and return top, which cannot pull the table lower.
  const float ship_bottom =
      sales_doc::present_not_blank(inv.ship_to)
          ? draw_address_block(layer, context.font_bold, context.font, sales_doc::caption(labels->ship_to),
                               *inv.ship_to, 76, top)
          : draw_ship_to_block(layer, context.font_bold, context.font, sales_doc::caption(labels->ship_to),
                               *customer, top);
  // The same precedence holds for billing, in the left column at x = 20: the invoice's own text
  // first, the customer's details when that text is absent or blank.
  const float bill_bottom =
      sales_doc::present_not_blank(inv.bill_to)
          ? draw_address_block(layer, context.font_bold, context.font, sales_doc::caption(labels->bill_to),
                               *inv.bill_to, 20, top)
          : draw_bill_to_block(db, layer, context.font_bold, context.font, sales_doc::caption(labels->bill_to),
                               *customer, top);
  // Heights fall down the page, so the smallest bottom belongs to the longest column. Bottoms of
  // 200, 180 and 190 put the table at 172, clear of all three.
  context.y = sales_doc::lowest({info_bottom, ship_bottom, bill_bottom}) - 8;

  if (!labels->intro.empty()) {
    for (const auto& line : wrap_text(labels->intro, 10, 170)) {
      // Room is checked before each line, so a long intro can run on to another page. The layer is
      // asked for again when drawing, because the one saved above belongs to the page the info
      // rows ended on.
      if (context.y - 6 < kBottomMargin) new_page(context);
      draw_text(current_layer(context), line, 10, 20, context.y, context.font);
      context.y -= 5;
    }
    context.y -= 3;
  }

  // The item rows must be drawn between begin_line_table and end_line_table, which work on the
  // same context.
  begin_line_table(context);
  for (const auto& line : inv.line_items)
    draw_line_items(context, line.description, format_line_attributes(line.attributes),
                    line.quantity, line.unit_price, line.line_total, inv.currency_code);
  end_line_table(context);

  const auto money = [&](double v) { return format_money(v, inv.currency_code); };
  // The rows print in the order they are added. The amounts come from the invoice as stored;
  // nothing is recalculated here, so the page agrees with the record.
  std::vector<TotalRow> totals{{sales_doc::caption(labels->subtotal), money(inv.subtotal), 10, false}};
  // The discount is held as a positive amount and gets its minus sign here. The percentage prints
  // without decimals, so 15 reads "Discount (15%):".
  if (inv.discount_amount > 0)
    totals.push_back({fmt::format("Discount ({:.0f}%):", inv.discount_percent),
                      "-" + money(inv.discount_amount), 10, false});
  if (!money::within_half_cent(inv.freight_amount))
    totals.push_back({"Freight:", money(inv.freight_amount), 10, false});
  // The tax row is added even when the tax is zero, and its label also depends on the customer's
  // exemption.
  totals.push_back({tax_label(inv.tax_amount, customer->tax_exempt), money(inv.tax_amount), 10, false});
  totals.push_back({sales_doc::caption(labels->total), money(inv.total), 12, true});
  // Paid and due rows appear only for positive amounts. With a total of 100 fully paid, the list
  // ends at the amount paid and has no balance row.
  if (inv.amount_paid > 0)
    totals.push_back({sales_doc::caption(labels->amount_paid), "-" + money(inv.amount_paid), 10, false});
  if (inv.balance_due > 0)
    totals.push_back({sales_doc::caption(labels->balance_due), money(inv.balance_due), 12, true});
  draw_totals(context, std::move(totals));

  if (link_url) {
    // The 10 checked here is the 4 above the line plus the 6 below it, so label and address move
    // to a new page together.
    if (context.y - 10 < kBottomMargin) new_page(context);
    context.y -= 4;
    draw_text(current_layer(context), "Pay online:", 9, 20, context.y, context.font_bold);
    draw_text(current_layer(context), *link_url, 9, 38, context.y, context.font);
    context.y -= 6;
  }
  context.y -= 6;

  if (sales_doc::present_not_empty(inv.notes)) draw_text_section(context, sales_doc::caption(labels->notes), *inv.notes);
  if (sales_doc::present_not_empty(inv.terms)) draw_text_section(context, sales_doc::caption(labels->terms), *inv.terms);

  std::optional<std::string> footer;
  // The invoice's own footer comes first, then the one from the labels. With neither,
  // finish_document is called without a footer argument and its own default applies.
  if (sales_doc::present_not_blank(inv.footer)) footer = *inv.footer;
  else if (!labels->footer.empty()) footer = labels->footer;
  if (footer) return finish_document(std::move(context), *footer);
  return finish_document(std::move(context));
}

// Follows the same course as the invoice, with fixed captions and no ship-to block, intro, payment
// link or custom footer.
Result<std::string> build_credit_memo_pdf(db::Database& db, std::int64_t credit_id) {
  auto credit = credit_service::load_customer_credit_lines(db, credit_id);
  if (!credit) return fail(std::move(credit.error()));
  auto customer = customer_service::load_customer(db, credit->customer_id);
  if (!customer) return fail(std::move(customer.error()));
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(std::move(company.error()));
  const models::CustomerCredit& cr = *credit;
  // Worked out once and used for both the status word and the "Remaining" row, so the two cannot
  // disagree.
  const double remaining = models::remaining_credit(cr);

  PdfContext context = new_document("Credit Memo " + cr.credit_number);
  context.y = draw_company_header(current_layer(context), context.font_bold, context.font, *company,
                                  context.y);
  draw_title_block(context, "CREDIT MEMO", cr.credit_number);
  // Voiding is tested first, by date or by status, so a voided credit with 40 remaining prints
  // "Void" and not "Open".
  const std::string status = cr.voided_at || cr.status == "void" ? "Void"
                             : !money::is_positive(remaining)               ? "Used"
                                                                : "Open";
  const float top = context.y;
  const float info_bottom = draw_info_rows(context, {{"Date:", dates::display(cr.credit_date)}, {"Status:", status}});
  const float bill_bottom = draw_bill_to_block(db, current_layer(context), context.font_bold,
                                               context.font, "Credit To:", *customer, top);
  context.y = sales_doc::lowest({info_bottom, bill_bottom}) - 8;

  const std::string& currency = company->currency_code;
  const auto money = [&](double v) { return format_money(v, currency); };
  begin_line_table(context);
  // A credit without lines still gets one table row: quantity 1 at the full amount, described by
  // its notes or by "Credit".
  if (cr.lines.empty()) {
    draw_line_items(context, sales_doc::present_not_empty(cr.notes) ? *cr.notes : "Credit", {}, 1, cr.amount,
                    cr.amount, currency);
  } else {
    for (const auto& line : cr.lines) {
      std::vector<std::string> attributes;
      if (line.restock) attributes.emplace_back("Returned to stock");
      draw_line_items(context, line.description, attributes, line.quantity, line.unit_price,
                      line.amount, currency);
    }
  }
  end_line_table(context);

  std::vector<TotalRow> totals;
  if (!cr.lines.empty()) {
    // The credit's amount includes its tax, so the subtotal is found by subtraction: 108 with 8 of
    // tax gives 100. A credit without lines skips both rows and goes straight to the total.
    totals.push_back({"Subtotal:", money(cr.amount - cr.tax_amount), 10, false});
    totals.push_back({tax_label(cr.tax_amount, customer->tax_exempt), money(cr.tax_amount), 10, false});
  }
  totals.push_back({"Total Credit:", money(cr.amount), 12, true});
  if (money::is_positive(cr.applied_amount)) totals.push_back({"Applied:", "-" + money(cr.applied_amount), 10, false});
  if (money::is_positive(cr.refunded_amount))
    totals.push_back({"Refunded:", "-" + money(cr.refunded_amount), 10, false});
  // Printed even at zero, unlike the applied and refunded rows, so the reader sees what is left.
  totals.push_back({"Remaining:", money(remaining), 10, true});
  draw_totals(context, std::move(totals));
  context.y -= 6;
  // Without lines the notes have already served as the row's description, so printing them here
  // would repeat them.
  if (!cr.lines.empty() && sales_doc::present_not_empty(cr.notes)) draw_text_section(context, "Notes:", *cr.notes);
  return finish_document(std::move(context));
}

}  // namespace velquorn::pdf_service
