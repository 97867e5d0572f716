/*
 * Lays out giving statements and receipts from top to bottom on a PdfContext whose y is the shared
 * cursor: drawing lowers it, and new_page is called when the next block would pass kBottomMargin.
 * draw_giving_statement draws one donor's document; build_giving_pdf makes a file of it, and
 * build_giving_batch_pdf repeats it for a period's donors in a single file. A layer belongs to one
 * page, so it is fetched again with current_layer wherever the page may have turned.
 */
#include "services/giving/giving_pdf.h"

#include <fmt/format.h>

#include "common/dates.h"
#include "common/json.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "models/company/company_settings.h"
#include "services/company/company_settings_service.h"
#include "services/company/document_label_service.h"

namespace velquorn::pdf_service {

namespace {
namespace giving_drawing {

constexpr float kLeft = 20;
constexpr float kRight = 190;
constexpr float kSentenceWidth = 170;
// From x 85 this ends at 160, leaving 30 mm for the amount set flush right at 190.
constexpr float kDescriptionWidth = 75;

// Makes no page test, so callers must ensure the room first. Leaves y 8 mm lower, at the baseline
// of the next row.
void table_header(PdfContext& context) {
  const PdfLayer layer = current_layer(context);
  const float y = context.y;
  draw_hline(layer, kLeft, kRight, y + 2);
  draw_text(layer, "Date", 10, 20, y, context.font_bold);
  draw_text(layer, "Ref", 10, 55, y, context.font_bold);
  draw_text(layer, "Description", 10, 85, y, context.font_bold);
  draw_text_right(layer, "Amount", 10, kRight, y, context.font_bold);
  draw_hline(layer, kLeft, kRight, y - 3);
  context.y -= 8;
}

// A sentence wrapped to the page's width, each line moving to a new page when it would not fit.
void sentence(PdfContext& context, std::string_view text, float gap_after) {
  for (const auto& line : wrap_text(text, 10, kSentenceWidth)) {
    if (context.y - 6 < kBottomMargin) new_page(context);
    draw_text(current_layer(context), line, 10, kLeft, context.y, context.font);
    context.y -= 5;
  }
  // The gap is taken without a page test; whatever is drawn next tests for its own room.
  context.y -= gap_after;
}

std::string document_title(const giving::GivingLabels& labels,
                           const giving::GivingStatement& statement, bool receipt) {
  return fmt::format("{} \u2014 {}",
                     document_label_service::title_case(receipt ? labels.receipt_title
                                                                : labels.statement_title),
                     statement.customer_name);
}

}  // namespace giving_drawing
}  // namespace

// Starts at the context's current y, so the caller must have it at the top of a page.
void draw_giving_statement(PdfContext& context, const models::CompanySettings& company,
                           const giving::GivingLabels& labels,
                           const giving::GivingStatement& statement, bool receipt) {
  namespace gd = giving_drawing;
  const std::string_view currency = company.currency_code;
  context.y =
      draw_company_header(current_layer(context), context.font_bold, context.font, company, context.y);
  std::string subtitle;
  if (!receipt) subtitle = fmt::format("{} to {}", dates::display(statement.start_date), dates::display(statement.end_date));
  else if (!statement.gifts.empty()) subtitle = dates::display(statement.gifts.front().date);
  draw_title_block(context, receipt ? labels.receipt_title : labels.statement_title, subtitle);

  // The donor block stays whole on the page the title is on.
  const PdfLayer layer = current_layer(context);
  const float top = context.y;
  draw_text(layer, labels.donor + ":", 10, gd::kLeft, top, context.font_bold);
  draw_text(layer, statement.customer_name, 10, gd::kLeft, top - 5, context.font);
  float line_y = top - 9.5f;
  for (const auto& line : statement.address_lines) {
    draw_text(layer, line, 10, gd::kLeft, line_y, context.font);
    line_y -= 4.5f;
  }
  // Leaves 10.5 mm under the last printed line whatever the number of address lines: with three,
  // the last stands at top - 18.5 and y becomes top - 29.
  context.y = top - 15.5f - 4.5f * float(statement.address_lines.size());

  if (!labels.intro.empty()) gd::sentence(context, labels.intro, 3);
  // 24 mm holds the 8 mm header and two 6 mm rows, so the header is not left alone at the foot of
  // a page.
  if (context.y - 24 < kBottomMargin) new_page(context);
  gd::table_header(context);

  for (const auto& gift : statement.gifts) {
    // A table that runs on to another page repeats its header there, above the row that did not
    // fit.
    if (context.y - 6 < kBottomMargin) {
      new_page(context);
      gd::table_header(context);
    }
    const PdfLayer page = current_layer(context);
    draw_text(page, dates::display(gift.date), 9, 20, context.y, context.font);
    draw_text(page, gift.reference ? *gift.reference : gift.document_number, 9, 55, context.y,
              context.font);
    std::string_view description;
    // An empty description counts as missing and gives way to the income account; with neither,
    // the column stays blank.
    if (gift.description && !gift.description->empty()) description = *gift.description;
    else if (gift.income_account) description = *gift.income_account;
    if (!description.empty()) {
      const auto lines = wrap_text(description, 9, gd::kDescriptionWidth);
      // Only the first wrapped line is drawn, which keeps each row at its fixed 6 mm.
      if (!lines.empty()) draw_text(page, lines.front(), 9, 85, context.y, context.font);
    }
    draw_text_right(page, format_money(gift.amount, currency), 9, gd::kRight, context.y, context.font);
    context.y -= 6;
  }

  // Keeps the rule, the count and the total on one page. The total printed is the statement's own,
  // not a sum made here.
  if (context.y - 14 < kBottomMargin) new_page(context);
  const PdfLayer totals = current_layer(context);
  draw_hline(totals, gd::kLeft, gd::kRight, context.y + 2);
  context.y -= 4;
  const std::size_t count = statement.gifts.size();
  draw_text(totals, fmt::format("{} gift{}", count, count == 1 ? "" : "s"), 10, gd::kLeft, context.y,
            context.font);
  draw_text(totals, "Total:", 12, 125, context.y, context.font_bold);
  draw_text_right(totals, format_money(statement.total, currency), 12, gd::kRight, context.y,
                  context.font_bold);
  context.y -= 12;

  if (!labels.acknowledgment.empty()) gd::sentence(context, labels.acknowledgment, 4);
  if (!labels.closing.empty()) {
    // Testing room for both lines at once keeps the closing and the company name together; an
    // empty closing drops both.
    if (context.y - 12 < kBottomMargin) new_page(context);
    const PdfLayer closing = current_layer(context);
    draw_text(closing, labels.closing, 10, gd::kLeft, context.y, context.font);
    context.y -= 5;
    draw_text(closing, company.company_name, 10, gd::kLeft, context.y, context.font_bold);
    context.y -= 5;
  }
}

Result<std::string> build_giving_pdf(db::Database& db, const giving::GivingStatement& statement,
                                     bool receipt) {
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(std::move(company.error()));
  auto labels = giving::load_giving_labels(db);
  if (!labels) return fail(std::move(labels.error()));
  PdfContext context = new_document(giving_drawing::document_title(*labels, statement, receipt));
  draw_giving_statement(context, *company, *labels, statement, receipt);
  return finish_document(std::move(context));
}

Result<GivingBatch> build_giving_batch_pdf(db::Database& db, std::string_view start,
                                           std::string_view end) {
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(std::move(company.error()));
  auto labels = giving::load_giving_labels(db);
  if (!labels) return fail(std::move(labels.error()));
  auto donors = giving::query_giving_donors(db, start, end);
  if (!donors) return fail(std::move(donors.error()));
  // A period without donors is an error here, not a PDF without statements.
  if (donors->empty())
    return fail(AppError::validation(
        fmt::format("Nobody gave between {} and {}.", unicode::echoed(start),
                    unicode::echoed(end))));
  PdfContext context = new_document(fmt::format("Statements of giving {} to {}", dates::display(start), dates::display(end)));
  bool first = true;
  for (const auto& donor : *donors) {
    // Read afresh: the statement's name, address and rounded total are what it prints.
    auto statement = giving::load_giving_statement(db, donor.customer_id, start, end);
    // One statement that cannot be loaded fails the whole batch, unlike the e-mail run, which goes
    // on to the next donor.
    if (!statement) return fail(std::move(statement.error()));
    // The first donor uses the page the document starts with. Later ones begin on a fresh page,
    // with y set to kFirstPageTop so the company header starts at first-page height.
    if (!first) {
      new_page(context);
      context.y = kFirstPageTop;
    }
    first = false;
    draw_giving_statement(context, *company, *labels, *statement, false);
  }
  auto bytes = document_bytes(std::move(context));
  // The writer's refusal already reads "Failed to save PDF: …".
  if (!bytes) return fail(AppError::validation(std::move(bytes.error().message)));
  // Any failure has returned by now, so the size of the donor list is the number of statements
  // drawn.
  return GivingBatch{std::move(*bytes), std::int64_t(donors->size())};
}

}  // namespace velquorn::pdf_service
