/*
 * Draws customer statements as PDF pages, either one customer per document or a list of customers
 * in a single document. context.y is the shared cursor: it falls as content goes down the page,
 * and each block starts where the previous one left it. A statement runs from company header and
 * title through address, activity table and totals to the aging row. Blocks that might not fit
 * test the room against kBottomMargin first, and the layer has to be fetched again after new_page.
 * Balances and aging figures come ready from the statement; nothing is recalculated here.
 */
#include "services/documents/customer_statement_pdf.h"

#include <cmath>

#include <fmt/format.h>

#include "common/dates.h"
#include "common/money.h"
#include "models/company/company_settings.h"
#include "services/company/company_settings_service.h"

namespace velquorn::pdf_service {

namespace {
namespace statement_drawing {

using customer_statement_service::CustomerStatement;

// The 170 between these edges is also five aging columns of 34, so changing one means changing the
// other.
constexpr float kLeft = 20;
constexpr float kRight = 190;

// Formats the absolute value and puts the minus in front of the whole text. money::is_negative
// decides the sign, so an amount it does not count as negative prints without one.
std::string signed_money(double amount, std::string_view currency) {
  const std::string text = format_money(std::fabs(amount), currency);
  return money::is_negative(amount) ? "-" + text : text;
}

// Goes beside an absolute amount, in the info rows and again in the totals; a zero balance reads
// "Amount due".
std::string_view balance_word(double closing) {
  return money::is_negative(closing) ? "In credit" : "Amount due";
}

void draw_aging_row(PdfContext& context, const CustomerStatement& statement, std::string_view currency) {
  const auto& a = statement.aging;
  const double amounts[] = {a.current, a.days_1_30, a.days_31_60, a.days_61_90, a.over_90};
  // Without a total above half a cent the row is skipped and the cursor stays put.
  if (!(amounts[0] + amounts[1] + amounts[2] + amounts[3] + amounts[4] > money::kHalfCent)) return;
  static constexpr std::string_view kLabels[] = {"Current", "1-30 days past due", "31-60 days",
                                                 "61-90 days", "Over 90 days"};
  // The row uses 18 in all (4 above, 14 below), so asking for 20 keeps labels, amounts and both
  // rules on one page.
  if (context.y - 20 < kBottomMargin) new_page(context);
  context.y -= 4;
  const PdfLayer layer = current_layer(context);
  const float y = context.y;
  draw_hline(layer, kLeft, kRight, y + 3);
  for (int i = 0; i < 5; ++i) {
    // Centres fall at 37, 71, 105, 139 and 173.
    const float centre = kLeft + 34.0f * (float(i) + 0.5f);
    draw_text_centred(layer, kLabels[i], 8, centre, y - 1, context.font_bold);
    draw_text_centred(layer, signed_money(amounts[i], currency), 9, centre, y - 6, context.font);
  }
  draw_hline(layer, kLeft, kRight, y - 9);
  context.y -= 14;
}

}  // namespace statement_drawing
}  // namespace

// Used for the first page of the table and again after each break inside it. The x positions must
// match those of the rows in draw_customer_statement: left edges 20, 45 and 72, right edges 140,
// 165 and 190. It leaves the cursor on the first row's baseline.
void draw_statement_table_header(PdfContext& context) {
  const PdfLayer layer = current_layer(context);
  const float y = context.y;
  draw_hline(layer, statement_drawing::kLeft, statement_drawing::kRight, y + 2);
  draw_text(layer, "Date", 9, 20, y, context.font_bold);
  draw_text(layer, "Activity", 9, 45, y, context.font_bold);
  draw_text(layer, "Number", 9, 72, y, context.font_bold);
  draw_text_right(layer, "Charges", 9, 140, y, context.font_bold);
  draw_text_right(layer, "Payments", 9, 165, y, context.font_bold);
  draw_text_right(layer, "Balance", 9, 190, y, context.font_bold);
  draw_hline(layer, statement_drawing::kLeft, statement_drawing::kRight, y - 3);
  context.y -= 8;
}

void draw_customer_statement(PdfContext& context, const models::CompanySettings& company,
                             const customer_statement_service::CustomerStatement& statement) {
  const std::string_view currency = company.currency_code;
  context.y = draw_company_header(current_layer(context), context.font_bold, context.font, company,
                                  context.y);
  draw_title_block(context, "STATEMENT",
                   fmt::format("{} to {}", dates::display(statement.start_date), dates::display(statement.end_date)));

  const PdfLayer layer = current_layer(context);
  const float top = context.y;
  draw_text(layer, "To:", 10, 20, top, context.font_bold);
  // The address moves a local y, so context.y still stands at the top when draw_info_rows is
  // called and the two blocks sit side by side.
  float y = top - 5;
  std::vector<std::string> block{statement.customer_name};
  block.insert(block.end(), statement.address_lines.begin(), statement.address_lines.end());
  for (const auto& text : block)
    for (const auto& line : wrap_text_hard(text, 90)) {
      draw_text(layer, line, 10, 20, y, context.font);
      y -= 4.5f;
    }
  const double closing = statement.closing_balance;
  const std::string owed = format_money(std::fabs(closing), currency);
  const float info_bottom = draw_info_rows(
      context, {{"Statement date", dates::display(statement.end_date)}, {std::string(statement_drawing::balance_word(closing)), owed}});
  // The smaller y is the lower block: with the address ending at 200 and the info rows at 205, the
  // table starts from 194.
  context.y = std::min(y, info_bottom) - 6;
  // Table header and opening row take 14 of these 30, which leaves room for at least one activity
  // line, 9.5 at its tallest, so the heading is not stranded at the foot of a page.
  if (context.y - 30 < kBottomMargin) new_page(context);
  draw_statement_table_header(context);

  draw_text(current_layer(context), dates::display(statement.start_date), 9, 20, context.y, context.font);
  draw_text(current_layer(context), "Balance forward", 9, 45, context.y, context.font_bold);
  draw_text_right(current_layer(context), statement_drawing::signed_money(statement.opening_balance, currency), 9, 190,
                  context.y, context.font_bold);
  context.y -= 6;

  for (const auto& line : statement.lines) {
    // The break is decided for the whole row, so a detail text stays on the same page as its line.
    const float height = line.detail ? 9.5f : 6.0f;
    if (context.y - height < kBottomMargin) {
      new_page(context);
      draw_statement_table_header(context);
    }
    const PdfLayer page = current_layer(context);
    draw_text(page, dates::display(line.date), 9, 20, context.y, context.font);
    draw_text(page, line.kind, 9, 45, context.y, context.font);
    draw_text(page, line.number, 9, 72, context.y, context.font);
    // A charge or credit of half a cent or less leaves its column blank; the balance is printed on
    // every row.
    if (line.charge > money::kHalfCent)
      draw_text_right(page, format_money(line.charge, currency), 9, 140, context.y, context.font);
    if (line.credit > money::kHalfCent)
      draw_text_right(page, format_money(line.credit, currency), 9, 165, context.y, context.font);
    draw_text_right(page, statement_drawing::signed_money(line.balance, currency), 9, 190, context.y, context.font);
    if (line.detail) {
      // Only the first wrapped piece is drawn, since the row has height for one detail line.
      // Starting at 72 with a width of 46 it ends near 118, short of the Charges edge at 140.
      const auto wrapped = wrap_text(*line.detail, 7.5f, 46);
      if (!wrapped.empty()) draw_text(page, wrapped.front(), 7.5f, 72, context.y - 3.5f, context.font);
    }
    context.y -= height;
  }
  draw_hline(current_layer(context), statement_drawing::kLeft, statement_drawing::kRight, context.y + 2.5f);

  std::vector<TotalRow> totals{{std::string(statement_drawing::balance_word(closing)), owed, 11, true}};
  // The credit row appears only beside an amount due; a zero or credit balance leaves it out.
  if (money::is_positive(closing) && money::is_positive(statement.unapplied_credits))
    totals.push_back({"Credit on account", format_money(statement.unapplied_credits, currency), 9, false});
  draw_totals(context, std::move(totals));
  statement_drawing::draw_aging_row(context, statement, currency);
}

Result<std::string> build_customer_statement_pdf(db::Database& db, const customer_statement_service::CustomerStatement& statement) {
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(std::move(company.error()));
  PdfContext context = new_document(fmt::format("Statement \u2014 {}", statement.customer_name));
  draw_customer_statement(context, *company, statement);
  return finish_document(std::move(context));
}

Result<std::string> build_customer_statements_pdf(db::Database& db,
                                                  const std::vector<std::int64_t>& customer_ids,
                                                  std::string_view start_date,
                                                  std::string_view end_date) {
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(std::move(company.error()));
  if (customer_ids.empty()) return fail(AppError::validation("No customers to print statements for."));
  PdfContext context = new_document(fmt::format("Statements {} to {}", dates::display(start_date), dates::display(end_date)));
  bool first = true;
  // The first statement that cannot be built ends the whole document, so no partial PDF is
  // returned. An id given twice is printed twice.
  for (const auto id : customer_ids) {
    auto statement = customer_statement_service::build_customer_statement(db, id, start_date, end_date);
    if (!statement) return fail(std::move(statement.error()));
    // The new document already has its first page. Later statements open a page and set the cursor
    // to the first-page height, replacing the one new_page left.
    if (!first) {
      new_page(context);
      context.y = kFirstPageTop;
    }
    first = false;
    draw_customer_statement(context, *company, *statement);
  }
  auto bytes = document_bytes(std::move(context));
  // The writer's refusal already reads "Failed to save PDF: …".
  if (!bytes) return fail(AppError::validation(std::move(bytes.error().message)));
  return bytes;
}

}  // namespace velquorn::pdf_service
