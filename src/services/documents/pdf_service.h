#pragma once
// The drawing layer of every printed business document: an A4 document with the two built-in
// Helvetica fonts, a vertical cursor, page breaks, the fixed text-width estimate, word wrapping,
// rules, the money format and the document blocks (company header, title, info rows, bill-to,
// line table, totals, text sections). Positions are millimetres from the bottom-left corner of
// the page; font sizes are points. Widths come from one fixed table, never from font metrics, so
// a layout never depends on which fonts a machine has.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/printed_text.h"

namespace velquorn {
namespace db {
class Database;
}
namespace models {
struct CompanySettings;
struct Customer;
}  // namespace models
}  // namespace velquorn

namespace velquorn::pdf_service {

inline constexpr float kPointsPerMm = 2.834646f;
inline constexpr float kMmPerPoint = 0.352778f;
inline constexpr float kPageWidth = 210.0f;
inline constexpr float kPageHeight = 297.0f;
// A block that would end below this line moves to a new page.
inline constexpr float kBottomMargin = 22.0f;
inline constexpr float kFirstPageTop = 270.0f;
inline constexpr float kNextPageTop = 282.0f;

// One page's drawing surface. The document handle travels with it because images are registered
// with the document, not the page.
struct PdfLayer {
  void* document = nullptr;
  void* page = nullptr;
};

// A font registered in one document; valid while that document lives.
struct PdfFont {
  void* handle = nullptr;
};

struct PdfDocument;  // the writer's document and its error record

struct PdfContext {
  std::vector<PdfLayer> pages;
  PdfFont font;
  PdfFont font_bold;
  std::string title;
  std::unique_ptr<PdfDocument> document;
  float y = kFirstPageTop;
  bool repeat_table_header = false;

  PdfContext();
  PdfContext(PdfContext&&) noexcept;
  PdfContext& operator=(PdfContext&&) noexcept;
  ~PdfContext();
};

// --- the drawing context ----------------------------------------------------------------------

PdfContext new_document(std::string_view title);
PdfLayer current_layer(const PdfContext& context);
void new_page(PdfContext& context);

// The estimated width of a text in em: the fixed advance of each character summed.
float text_width_em(std::string_view text);
// The same at a font size, in millimetres.
float text_width_mm(std::string_view text, float size_pt);

// The words of a text, split at runs of Unicode white space.
std::vector<std::string> words_of(std::string_view text);

std::vector<std::string> wrap_text(std::string_view text, float size_pt, float width_mm);
// wrap_text at 10 pt with words wider than the width broken character by character.
std::vector<std::string> wrap_text_hard(std::string_view text, float width_mm);
// Draws the hard-wrapped lines at 10 pt, 4.5 mm apart; answers the y below the last line.
float draw_wrapped_lines(PdfLayer layer, PdfFont font, std::string_view text, float x, float y,
                         float width_mm);

// One text object: UTF-8 in, characters outside WinAnsiEncoding left out.
void draw_text(PdfLayer layer, std::string_view text, float size_pt, float x, float y,
               PdfFont font);
void draw_text_right(PdfLayer layer, std::string_view text, float size_pt, float right_x, float y,
                     PdfFont font);
void draw_text_centred(PdfLayer layer, std::string_view text, float size_pt, float centre_x,
                       float y, PdfFont font);
void draw_hline(PdfLayer layer, float x1, float x2, float y);

// An 8-bit RGB image (rows top to bottom) placed with its lower-left corner at (x, y) mm and
// sized by its resolution in dots per inch.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width × height × 3
};
void draw_rgb_image(PdfLayer layer, const RgbImage& image, float x, float y, float dpi);

// The printed forms of money and of an address's place line (common/printed_text.h).
using printed_text::format_money;
using printed_text::group_thousands;
using printed_text::place_line;

// Page numbers (documents of more than one page), the footer on the last page, then the bytes.
// The context is released whatever happens.
Result<std::string> finish_document(PdfContext&& context,
                                    std::optional<std::string_view> footer = std::nullopt);

// UTF-8 to the bytes of WinAnsiEncoding, at most `most` of them; characters outside it are left
// out.
std::string to_win_ansi(std::string_view utf8, std::size_t most = std::string::npos);

// --- the document blocks ----------------------------------------------------------------------

struct InfoRow {
  std::string label;
  std::string value;
};

struct TotalRow {
  std::string label;
  std::string value;
  float size = 10.0f;
  bool bold = false;
};

// Logo (right), name, address and contact lines (left); answers the y below the block.
float draw_company_header(PdfLayer layer, PdfFont bold, PdfFont regular,
                          const models::CompanySettings& settings, float y);
void draw_title_block(PdfContext& context, std::string_view title, std::string_view subtitle);
float draw_info_rows(PdfContext& context, const std::vector<InfoRow>& rows);
float draw_bill_to_block(db::Database& db, PdfLayer layer, PdfFont heading_font,
                         PdfFont body_font, std::string_view heading, const models::Customer& customer,
                         float y);

void begin_line_table(PdfContext& context);
void draw_line_table_header(PdfContext& context);
void draw_line_items(PdfContext& context, std::string_view description,
                     const std::vector<std::string>& attributes, double quantity,
                     double unit_price, double amount, std::string_view currency_code);
void end_line_table(PdfContext& context);

// 2 → "2", 0.33333 → "0.3333", 1234.5 → "1,234.5", a negative that rounds to zero → "-0".
std::string quantity_text(double quantity);
std::string tax_label(double tax_amount, bool customer_tax_exempt);
void draw_totals(PdfContext& context, std::vector<TotalRow> rows);
void draw_text_section(PdfContext& context, std::string_view heading, std::string_view body);

// The logo as it is printed: read (at most 8 MiB), recognised by content, decoded and laid over
// white. None for anything that cannot serve; the document then goes on without it.
std::optional<RgbImage> load_logo_image(std::string_view path);

// --- check pages ------------------------------------------------------------------------------

// Check stock is US Letter, not A4.
inline constexpr float kLetterWidth = 215.9f;
inline constexpr float kLetterHeight = 279.4f;

// A document of one US Letter page with the two fonts registered.
PdfContext new_letter_document(std::string_view title);
// Appends a US Letter page; it becomes the current layer.
void add_letter_page(PdfContext& context);
// Saves the graphics state ("q") and, when either is not zero, shifts all later drawing by dx
// and dy points ("cm"); restore_graphics_state ("Q") ends the shift.
void save_graphics_state(PdfLayer layer, float dx_pt, float dy_pt);
void restore_graphics_state(PdfLayer layer);
// The bytes of the document as drawn, with no page numbers or footer added. The context is
// released whatever happens.
Result<std::string> document_bytes(PdfContext&& context);

}  // namespace velquorn::pdf_service
