/*
 * Draws business documents through the libharu PDF writer and returns the finished file as a
 * string. A PdfContext owns the document, its pages and a cursor y in millimetres that the blocks
 * move down the page; ensure_room opens a new page when a block would cross the bottom margin. The
 * drawing helpers leave the writer's status codes unchecked, because record_error keeps the first
 * failure and document_bytes turns it into the returned error. The order is new_document or
 * new_letter_document, then drawing, then finish_document or document_bytes, either of which
 * consumes the context.
 */
#include "services/documents/pdf_service.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>
#include <hpdf.h>

#include "common/file_io.h"
#include "common/money.h"
#include "common/text.h"
#include "models/company/company_settings.h"
#include "models/sales/customer.h"
#include "services/company/logo_service.h"
#include "services/documents/document_image.h"
#include "services/sales/customer_service.h"

namespace velquorn::pdf_service {

// The writer reports failures through a callback; the first one is kept for the save's message.
struct PdfDocument {
  HPDF_Doc doc = nullptr;
  // HPDF_OK here means that nothing has failed yet; record_error and document_bytes both rely on
  // that.
  HPDF_STATUS error = HPDF_OK;
  HPDF_STATUS detail = 0;
  ~PdfDocument() {
    // Freeing the document also frees its pages, fonts and images, so every PdfLayer and PdfFont
    // taken from it dangles from here on.
    if (doc) HPDF_Free(doc);
  }
};

namespace {

void record_error(HPDF_STATUS error, HPDF_STATUS detail, void* user_data) {
  auto* document = static_cast<PdfDocument*>(user_data);
  // Later errors are mostly consequences of the first one, so they must not overwrite it.
  if (document->error == HPDF_OK) {
    document->error = error;
    document->detail = detail;
  }
}

HPDF_Page page_of(PdfLayer layer) { return static_cast<HPDF_Page>(layer.page); }
HPDF_Font font_of(PdfFont font) { return static_cast<HPDF_Font>(font.handle); }

PdfLayer add_a4_page(HPDF_Doc doc) {
  HPDF_Page page = HPDF_AddPage(doc);
  // The writer measures in points, so each millimetre value is converted at the call: 210 mm
  // becomes about 595.3 pt.
  HPDF_Page_SetWidth(page, kPageWidth * kPointsPerMm);
  HPDF_Page_SetHeight(page, kPageHeight * kPointsPerMm);
  return PdfLayer{doc, page};
}

// Rough advance of one character as a fraction of the font size, the same for regular and bold.
// Lower-case letters and everything not listed count as 0.5. Wrapping, right alignment and
// centring all rest on these numbers, so changing one moves line breaks and columns in every
// document.
float advance_em(char32_t c) {
  if ((c >= U'0' && c <= U'9') || c == U'$' || c == U'£' || c == U'€') return 0.5f;
  if (c == U' ' || c == U',' || c == U'.' || c == U':') return 0.28f;
  if (c == U'-') return 0.33f;
  if (c >= U'A' && c <= U'Z') return 0.72f;
  return 0.5f;
}

// The characters of WinAnsiEncoding between 0x80 and 0x9F; the rest of the set is Latin-1.
int win_ansi_byte(char32_t c) {
  // Printable ASCII and the Latin-1 range keep their code point as the byte. Control characters,
  // including NUL, tab and line feed, fall through to -1.
  if (c >= 0x20 && c <= 0x7E) return int(c);
  if (c >= 0xA0 && c <= 0xFF) return int(c);
  switch (c) {
    case U'€': return 0x80;
    case U'‚': return 0x82;
    case U'ƒ': return 0x83;
    case U'„': return 0x84;
    case U'…': return 0x85;
    case U'†': return 0x86;
    case U'‡': return 0x87;
    case U'ˆ': return 0x88;
    case U'‰': return 0x89;
    case U'Š': return 0x8A;
    case U'‹': return 0x8B;
    case U'Œ': return 0x8C;
    case U'Ž': return 0x8E;
    case U'\u2018': return 0x91;
    case U'\u2019': return 0x92;
    case U'\u201C': return 0x93;
    case U'\u201D': return 0x94;
    case U'•': return 0x95;
    case U'–': return 0x96;
    case U'—': return 0x97;
    case U'˜': return 0x98;
    case U'™': return 0x99;
    case U'š': return 0x9A;
    case U'›': return 0x9B;
    case U'œ': return 0x9C;
    case U'ž': return 0x9E;
    case U'Ÿ': return 0x9F;
    // to_win_ansi drops a character that gets -1, so it leaves no gap or placeholder in the text.
    default: return -1;
  }
}

bool present_not_empty(const std::optional<std::string>& value) {
  return value.has_value() && !value->empty();
}

bool blank(std::string_view text) { return unicode::trim_white_space(text).empty(); }

// Keeps a block together: a new page first when it would end below the margin.
void ensure_room(PdfContext& context, float height) {
  // With y at 40, a block of 24 mm would end at 16, below the 22 mm margin, and moves to a new
  // page; one ending exactly at 22 stays. The page may change here, so a layer fetched before the
  // call must not be used after it.
  if (context.y - height < kBottomMargin) new_page(context);
}

}  // namespace

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  unicode::Utf8Reader reader(text);
  while (const auto c = reader.next()) {
    if (unicode::is_white_space(*c)) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // collected.
      word.clear();
    } else {
      unicode::append_utf8(word, *c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// These members are defaulted here rather than in the header because the unique_ptr needs the
// complete PdfDocument to destroy it.
PdfContext::PdfContext() = default;
PdfContext::PdfContext(PdfContext&&) noexcept = default;
PdfContext& PdfContext::operator=(PdfContext&&) noexcept = default;
PdfContext::~PdfContext() = default;

PdfContext new_document(std::string_view title) {
  PdfContext context;
  context.document = std::make_unique<PdfDocument>();
  // The callback gets the address of the heap-allocated PdfDocument, not of the context, so it
  // stays valid when the context is moved.
  HPDF_Doc doc = HPDF_New(record_error, context.document.get());
  // Without a document nothing can be drawn at all: memory is exhausted.
  if (!doc) std::abort();
  context.document->doc = doc;
  HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
  // The writer refuses a text beyond its string limit and then refuses every later call, fonts
  // included. The title is only the document's label (and the page numbers' lead), often built
  // from what a user typed: a long one is cut well inside the limit.
  constexpr std::size_t kLongestTitle = 1024;
  // The cut counts bytes and can fall inside a multi-byte character, hence the pass through
  // repair_utf8.
  context.title = title.size() > kLongestTitle
                      ? unicode::repair_utf8(title.substr(0, kLongestTitle))
                      : std::string(title);
  const std::string encoded_title = to_win_ansi(context.title);
  HPDF_SetInfoAttr(doc, HPDF_INFO_TITLE, encoded_title.c_str());
  // The first page exists from the start, which is what lets current_layer call back() on the list
  // without checking it.
  context.pages.push_back(add_a4_page(doc));
  context.font.handle = HPDF_GetFont(doc, "Helvetica", "WinAnsiEncoding");
  context.font_bold.handle = HPDF_GetFont(doc, "Helvetica-Bold", "WinAnsiEncoding");
  // The two standard fonts are built into the writer; failing to register them is a broken
  // writer, not a condition a document can recover from.
  if (!context.font.handle || !context.font_bold.handle) std::abort();
  context.y = kFirstPageTop;
  context.repeat_table_header = false;
  return context;
}

PdfLayer current_layer(const PdfContext& context) { return context.pages.back(); }

void new_page(PdfContext& context) {
  context.pages.push_back(add_a4_page(context.document->doc));
  // The cursor has to be set before the header is drawn, because the header is placed at context.y
  // and then lowers it. Inside a table the rows of a new page therefore start at 274 instead of
  // 282.
  context.y = kNextPageTop;
  if (context.repeat_table_header) draw_line_table_header(context);
}

float text_width_em(std::string_view text) {
  float em = 0;
  unicode::Utf8Reader reader(text);
  while (const auto c = reader.next()) em += advance_em(*c);
  return em;
}

float text_width_mm(std::string_view text, float size_pt) {
  // For example, "100" is 1.5 em, which at 10 pt gives 1.5 × 10 × 0.352778, about 5.3 mm.
  return text_width_em(text) * size_pt * kMmPerPoint;
}

// Greedy wrapping: each line takes words until the next one would pass the width. Runs of white
// space, line breaks included, become single spaces, and a blank text gives no lines at all. A
// single word wider than the limit stays whole on its own line and sticks out; wrap_text_hard is
// the variant that splits it.
std::vector<std::string> wrap_text(std::string_view text, float size_pt, float width_mm) {
  std::vector<std::string> lines;
  std::string line;
  for (auto& word : words_of(text)) {
    std::string candidate = line.empty() ? word : line + " " + word;
    // The test for a non-empty line keeps an overlong first word from pushing an empty line ahead
    // of itself.
    if (text_width_mm(candidate, size_pt) > width_mm && !line.empty()) {
      lines.push_back(std::move(line));
      line = std::move(word);
    } else {
      line = std::move(candidate);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> wrap_text_hard(std::string_view text, float width_mm) {
  std::vector<std::string> out;
  for (auto& line : wrap_text(text, 10, width_mm)) {
    if (text_width_mm(line, 10) <= width_mm) {
      out.push_back(std::move(line));
      continue;
    }
    std::string chunk;
    unicode::Utf8Reader reader(line);
    while (const auto c = reader.next()) {
      std::string next = chunk;
      unicode::append_utf8(next, *c);
      // A chunk takes at least one character even when that character alone is wider than the
      // limit, so no empty piece is produced.
      if (!chunk.empty() && text_width_mm(next, 10) > width_mm) {
        out.push_back(std::move(chunk));
        chunk.clear();
        unicode::append_utf8(chunk, *c);
      } else {
        chunk = std::move(next);
      }
    }
    if (!chunk.empty()) out.push_back(std::move(chunk));
  }
  return out;
}

float draw_wrapped_lines(PdfLayer layer, PdfFont font, std::string_view text, float x, float y,
                         float width_mm) {
  for (const auto& line : wrap_text_hard(text, width_mm)) {
    draw_text(layer, line, 10, x, y, font);
    y -= 4.5f;
  }
  return y;
}

std::string to_win_ansi(std::string_view utf8, std::size_t most) {
  std::string out;
  // The default limit is npos, so the reservation takes the smaller of the two; no character
  // yields more bytes than it had in UTF-8.
  out.reserve(std::min(utf8.size(), most));
  unicode::Utf8Reader reader(utf8);
  // The limit counts bytes written, so characters that are left out do not use it up.
  while (out.size() < most) {
    const auto c = reader.next();
    if (!c) break;
    const int b = win_ansi_byte(*c);
    if (b >= 0) out.push_back(static_cast<char>(b));
  }
  return out;
}

void draw_text(PdfLayer layer, std::string_view text, float size_pt, float x, float y,
               PdfFont font) {
  // The writer refuses a text beyond its string limit, and then every later call of the
  // document: a save and its restore would no longer pair up and the page's graphics states would
  // outlive it. No line of a page shows more than a few hundred characters, so a longer text
  // (only ever typed or sent by hand) is cut well inside the limit.
  constexpr std::size_t kLongestShownText = 4096;
  // What is cut is not converted either: a text sent by hand can be a megabyte.
  const std::string bytes = to_win_ansi(text, kLongestShownText);
  HPDF_Page page = page_of(layer);
  HPDF_Page_BeginText(page);
  HPDF_Page_SetFontAndSize(page, font_of(font), size_pt);
  // A new text object starts at the page origin, so this relative move acts as an absolute
  // position; y is the baseline of the text.
  HPDF_Page_MoveTextPos(page, x * kPointsPerMm, y * kPointsPerMm);
  // The writer expects a NUL-terminated string; to_win_ansi never emits a NUL, so the text cannot
  // end early here.
  HPDF_Page_ShowText(page, bytes.c_str());
  HPDF_Page_EndText(page);
}

void draw_text_right(PdfLayer layer, std::string_view text, float size_pt, float right_x, float y,
                     PdfFont font) {
  // The left start is worked out from the estimated width: "100" at 10 pt with its right edge at
  // 190 starts at about 184.7.
  draw_text(layer, text, size_pt, right_x - text_width_mm(text, size_pt), y, font);
}

void draw_text_centred(PdfLayer layer, std::string_view text, float size_pt, float centre_x,
                       float y, PdfFont font) {
  draw_text(layer, text, size_pt, centre_x - text_width_mm(text, size_pt) * 0.5f, y, font);
}

void draw_hline(PdfLayer layer, float x1, float x2, float y) {
  HPDF_Page page = page_of(layer);
  // The grey stroke colour and the line width stay set on the page after the call. Text is filled
  // rather than stroked, so its colour does not change.
  HPDF_Page_SetRGBStroke(page, 0.6f, 0.6f, 0.6f);
  HPDF_Page_SetLineWidth(page, 0.5f);
  HPDF_Page_MoveTo(page, x1 * kPointsPerMm, y * kPointsPerMm);
  HPDF_Page_LineTo(page, x2 * kPointsPerMm, y * kPointsPerMm);
  HPDF_Page_Stroke(page);
}

void draw_rgb_image(PdfLayer layer, const RgbImage& image, float x, float y, float dpi) {
  // An empty image or a resolution that is not positive draws nothing, which also keeps the
  // divisions below away from zero.
  if (image.width == 0 || image.height == 0 || dpi <= 0) return;
  HPDF_Image pdf_image =
      HPDF_LoadRawImageFromMem(static_cast<HPDF_Doc>(layer.document), image.pixels.data(),
                               image.width, image.height, HPDF_CS_DEVICE_RGB, 8);
  if (!pdf_image) return;
  // There are 72 points to an inch, so 300 pixels at 150 dpi come out 144 pt wide.
  const float width_pt = float(image.width) * 72.0f / dpi;
  const float height_pt = float(image.height) * 72.0f / dpi;
  HPDF_Page_DrawImage(page_of(layer), pdf_image, x * kPointsPerMm, y * kPointsPerMm, width_pt,
                      height_pt);
}

Result<std::string> finish_document(PdfContext&& context, std::optional<std::string_view> footer) {
  // Moving the context into a local releases the document on every return path.
  PdfContext owned = std::move(context);
  const std::size_t count = owned.pages.size();
  // The page total is known only once drawing has ended, so the numbers are added to the pages
  // afterwards. They sit at 10 mm and the footer at 15 mm, both below the 22 mm margin where
  // ensure_room stops the blocks; 105 is the middle of an A4 page.
  if (count > 1) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::string number = fmt::format("{} — Page {} of {}", owned.title, i + 1, count);
      draw_text_centred(owned.pages[i], number, 8, 105, 10, owned.font);
    }
  }
  if (footer && !footer->empty()) draw_text_centred(owned.pages.back(), *footer, 8, 105, 15, owned.font);
  return document_bytes(std::move(owned));
}

Result<std::string> document_bytes(PdfContext&& context) {
  PdfContext owned = std::move(context);
  PdfDocument& document = *owned.document;
  // An error recorded at any point while drawing skips the save, so a partly drawn document is
  // never returned as a success.
  if (document.error == HPDF_OK && HPDF_SaveToStream(document.doc) == HPDF_OK) {
    std::string bytes(HPDF_GetStreamSize(document.doc), '\0');
    // The size goes in as the buffer's capacity and comes back as the number of bytes read.
    // Reaching the end of the stream counts as success, but only when the whole buffer was filled.
    HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
    const HPDF_STATUS read = HPDF_ReadFromStream(
        document.doc, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
    if ((read == HPDF_OK || read == HPDF_STREAM_EOF) && size == bytes.size() &&
        document.error == HPDF_OK)
      return bytes;
  }
  return fail(AppError::other(fmt::format("Failed to save PDF: the PDF writer stopped with error "
                                          "0x{:04X} (detail {})",
                                          static_cast<unsigned>(document.error),
                                          static_cast<unsigned>(document.detail))));
}

// --- the document blocks ----------------------------------------------------------------------

std::optional<RgbImage> load_logo_image(std::string_view path) {
  const std::string name(path);
  // stat would stop at an embedded NUL and examine a different, shorter path.
  if (name.find('\0') != std::string::npos) return std::nullopt;
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return std::nullopt;
  // The size is checked before anything is read, so an oversized file is never loaded. The same
  // limit goes to the read as well, since the file can change in between.
  if (static_cast<std::uintmax_t>(info.st_size) > logo_service::kMaxLogoBytes) return std::nullopt;
  auto bytes = file_io::read_whole_file(name, file_io::given_path(logo_service::kMaxLogoBytes));
  if (!bytes) return std::nullopt;
  const auto decoded = document_image::decode(*bytes);
  if (!decoded) return std::nullopt;
  return document_image::over_white(*decoded);
}

float draw_company_header(PdfLayer layer, PdfFont bold, PdfFont regular,
                          const models::CompanySettings& settings, float y) {
  if (settings.logo_path && !blank(*settings.logo_path)) {
    if (const auto logo = load_logo_image(*settings.logo_path)) {
      // Fits the logo into a box of 45 by 20 mm with its proportions kept. A higher resolution
      // means a smaller picture, so the larger of the two values satisfies both sides: 900 × 200
      // pixels give 508 and 254 dpi, and 508 prints it 45 mm wide and 10 mm high.
      const float dpi = std::max(float(logo->width) * 25.4f / 45.0f,
                                 float(logo->height) * 25.4f / 20.0f);
      const float drawn_width = float(logo->width) * 25.4f / dpi;
      const float drawn_height = float(logo->height) * 25.4f / dpi;
      // The logo's right edge sits at 190 mm and its top edge 4 mm above the baseline of the
      // company name, whatever its size.
      draw_rgb_image(layer, *logo, 190.0f - drawn_width, y + 4.0f - drawn_height, dpi);
    }
  }
  draw_text(layer, settings.company_name, 18, 20, y, bold);
  y -= 6;
  const auto line = [&](std::string_view text) {
    draw_text(layer, text, 10, 20, y, regular);
    y -= 4.5f;
  };
  if (settings.address_line1) line(*settings.address_line1);
  if (present_not_empty(settings.address_line2)) line(*settings.address_line2);
  const std::string place = place_line(settings.city, settings.state, settings.postal_code);
  if (!place.empty()) line(place);
  if (settings.phone) line("Phone: " + *settings.phone);
  if (settings.email) line("Email: " + *settings.email);
  if (present_not_empty(settings.tax_id)) line("Tax ID: " + *settings.tax_id);
  return y;
}

void draw_title_block(PdfContext& context, std::string_view title, std::string_view subtitle) {
  const PdfLayer layer = current_layer(context);
  draw_text_centred(layer, title, 24, 105, context.y - 15, context.font_bold);
  draw_text_centred(layer, subtitle, 12, 105, context.y - 25, context.font);
  // From the first page's 270, the title lands at 255, the subtitle at 245 and the cursor at 233.
  context.y -= 37;
}

// Reads context.y but does not move it; the y below the last row is only returned. The caller has
// to set the cursor itself, which allows another block to be drawn beside these rows.
float draw_info_rows(PdfContext& context, const std::vector<InfoRow>& rows) {
  const PdfLayer layer = current_layer(context);
  float y = context.y;
  for (const auto& row : rows) {
    const auto labels = wrap_text_hard(row.label, 28);
    const auto values = wrap_text_hard(row.value, 30);
    for (std::size_t i = 0; i < labels.size(); ++i)
      draw_text(layer, labels[i], 10, 130, y - 4.5f * float(i), context.font_bold);
    for (std::size_t i = 0; i < values.size(); ++i)
      draw_text(layer, values[i], 10, 160, y - 4.5f * float(i), context.font);
    // The row is as tall as its longer column, and at least one line even when both are empty. One
    // label line beside three value lines takes 2 × 4.5 + 5 = 14 mm.
    const std::size_t n = std::max<std::size_t>({labels.size(), values.size(), 1});
    y -= float(n - 1) * 4.5f + 5;
  }
  return y;
}

float draw_bill_to_block(db::Database& db, PdfLayer layer, PdfFont heading_font,
                         PdfFont body_font, std::string_view heading, const models::Customer& customer,
                         float y) {
  // Each call lowers y by the lines it drew; a text that wraps to nothing takes no space.
  const auto wrapped = [&](std::string_view text, PdfFont font) {
    y = draw_wrapped_lines(layer, font, text, 20, y, 52);
  };
  wrapped(heading, heading_font);
  y -= 0.5f;
  // The trim removes the joining space when either name is missing. The result is copied into a
  // string because the joined text is a temporary.
  const std::string personal(unicode::trim_white_space(
      customer.first_name.value_or("") + " " + customer.last_name.value_or("")));
  if (present_not_empty(customer.company_name)) {
    wrapped(*customer.company_name, body_font);
    std::optional<std::string> attention;
    bool from_contact = false;
    if (customer.id) {
      if (auto contacts = customer_service::load_customer_contacts(db, *customer.id)) {
        const auto primary = std::find_if(contacts->begin(), contacts->end(),
                                          [](const models::CustomerContact& c) { return c.is_primary; });
        if (primary != contacts->end()) {
          // A primary contact settles the attention line even when its name is blank: no line is
          // printed then. The customer's own name is used only if there is no id, the contacts
          // fail to load or none of them is primary.
          from_contact = true;
          if (!blank(primary->name)) attention = "Attn: " + primary->name;
        }
      }
    }
    if (!from_contact && !blank(personal)) attention = "Attn: " + personal;
    if (attention) wrapped(*attention, body_font);
  } else {
    wrapped(personal, body_font);
  }
  if (customer.billing_address_line1) wrapped(*customer.billing_address_line1, body_font);
  if (present_not_empty(customer.billing_address_line2))
    wrapped(*customer.billing_address_line2, body_font);
  const std::string place =
      place_line(customer.billing_city, customer.billing_state, customer.billing_postal_code);
  if (!place.empty()) wrapped(place, body_font);
  if (customer.phone && !blank(*customer.phone)) wrapped("Phone: " + *customer.phone, body_font);
  if (customer.email) wrapped(*customer.email, body_font);
  return y;
}

void begin_line_table(PdfContext& context) {
  // The room is checked before the repeat flag is set. The other way round, a page break here
  // would draw the header in new_page and again just below. The 24 mm cover the 8 mm header and
  // leave space for a first row.
  ensure_room(context, 24);
  context.repeat_table_header = true;
  draw_line_table_header(context);
}

void draw_line_table_header(PdfContext& context) {
  const PdfLayer layer = current_layer(context);
  const float y = context.y;
  draw_hline(layer, 20, 190, y + 2);
  draw_text(layer, "Description", 10, 20, y, context.font_bold);
  draw_text_right(layer, "Qty", 10, 130, y, context.font_bold);
  draw_text_right(layer, "Unit Price", 10, 158, y, context.font_bold);
  draw_text_right(layer, "Amount", 10, 190, y, context.font_bold);
  draw_hline(layer, 20, 190, y - 3);
  context.y = y - 8;
}

void draw_line_items(PdfContext& context, std::string_view description,
                     const std::vector<std::string>& attributes, double quantity,
                     double unit_price, double amount, std::string_view currency_code) {
  const auto lines = wrap_text(description, 9, 85);
  std::vector<std::string> attribute_lines;
  for (const auto& attribute : attributes)
    for (auto& line : wrap_text(attribute, 8, 82.5f)) attribute_lines.push_back(std::move(line));
  const float d = float(lines.size());
  const float a = float(attribute_lines.size());
  ensure_room(context, 5 + 4 * std::max(d - 1, 0.0f) + 4 * a);

  // Fetched only after ensure_room, which may have made another page the current one.
  const PdfLayer layer = current_layer(context);
  const float row = context.y;
  // An empty description still gets its row, so that the quantity and the amounts are printed.
  draw_text(layer, lines.empty() ? std::string_view() : std::string_view(lines[0]), 9, 20, row,
            context.font);
  draw_text_right(layer, quantity_text(quantity), 9, 130, row, context.font);
  draw_text_right(layer, format_money(unit_price, currency_code), 9, 158, row, context.font);
  draw_text_right(layer, format_money(amount, currency_code), 9, 190, row, context.font);
  context.y -= 5;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    draw_text(layer, lines[i], 9, 20, context.y, context.font);
    context.y -= 4;
  }
  for (const auto& line : attribute_lines) {
    draw_text(layer, line, 8, 22.5f, context.y, context.font);
    context.y -= 4;
  }
  if (!attribute_lines.empty()) context.y -= 1;
}

void end_line_table(PdfContext& context) {
  // Without this reset, every later page break would repeat the table header above totals or text
  // sections.
  context.repeat_table_header = false;
  draw_hline(current_layer(context), 20, 190, context.y - 1);
  context.y -= 2;
}

std::string quantity_text(double quantity) {
  // Formatting the absolute value leaves plain digits for group_thousands; the sign goes back on
  // at the end. There is always a decimal point, so removing zeros stops there at the latest: 100
  // goes from "100.0000" to "100." and then "100".
  std::string fixed = fmt::format("{:.4f}", std::fabs(quantity));
  // Trailing zeros of the fraction go, and the point with them when nothing is left after it.
  while (fixed.back() == '0') fixed.pop_back();
  if (fixed.back() == '.') fixed.pop_back();
  return (quantity < 0 ? "-" : "") + group_thousands(fixed);
}

std::string tax_label(double tax_amount, bool customer_tax_exempt) {
  // The exempt label appears only when no tax is charged; an exempt customer with a positive tax
  // amount gets the plain one.
  return !money::is_positive(tax_amount) && customer_tax_exempt ? "Tax (exempt):" : "Tax:";
}

void draw_totals(PdfContext& context, std::vector<TotalRow> rows) {
  float height = 6;
  // Mirrors the steps in the drawing loop: a large row uses 2 mm above and 6 below, a small one 5.
  // Two small rows and a large one reserve 6 + 10 + 8 = 24 mm, so the totals move to the next page
  // together.
  for (const auto& row : rows) height += row.size > 10.5f ? 8 : 5;
  ensure_room(context, height);
  context.y -= 4;
  const PdfLayer layer = current_layer(context);
  for (const auto& row : rows) {
    const bool large = row.size > 10.5f;
    const float line = large ? context.y - 2 : context.y;
    const PdfFont font = row.bold ? context.font_bold : context.font;
    draw_text(layer, row.label, row.size, 140, line, font);
    draw_text_right(layer, row.value, row.size, 190, line, font);
    context.y = line - (large ? 6.0f : 5.0f);
  }
}

void draw_text_section(PdfContext& context, std::string_view heading, std::string_view body) {
  // Reserving 12 mm keeps the heading with its first body line: after the 5 mm heading step at
  // least 7 mm remain, and the line needs 5.
  ensure_room(context, 12);
  draw_text(current_layer(context), heading, 10, 20, context.y, context.font_bold);
  context.y -= 5;
  for (const auto& line : wrap_text(body, 9, 165)) {
    ensure_room(context, 5);
    // The layer is fetched anew for each line because the body may run over several pages.
    draw_text(current_layer(context), line, 9, 20, context.y, context.font);
    context.y -= 4.5f;
  }
  context.y -= 3;
}

// --- check pages ------------------------------------------------------------------------------

namespace {
PdfLayer add_letter_layer(HPDF_Doc doc) {
  HPDF_Page page = HPDF_AddPage(doc);
  HPDF_Page_SetWidth(page, kLetterWidth * kPointsPerMm);
  HPDF_Page_SetHeight(page, kLetterHeight * kPointsPerMm);
  return PdfLayer{doc, page};
}
}  // namespace

PdfContext new_letter_document(std::string_view title) {
  PdfContext context = new_document(title);
  // The A4 page the writer started with is replaced by a Letter one of the same document.
  HPDF_Page page = page_of(context.pages.front());
  // Nothing has been drawn yet, so resizing the page in place is enough; the stored layer and both
  // fonts remain valid.
  HPDF_Page_SetWidth(page, kLetterWidth * kPointsPerMm);
  HPDF_Page_SetHeight(page, kLetterHeight * kPointsPerMm);
  return context;
}

// Unlike new_page, this leaves the cursor where it was and draws no table header.
void add_letter_page(PdfContext& context) {
  context.pages.push_back(add_letter_layer(context.document->doc));
}

void save_graphics_state(PdfLayer layer, float dx_pt, float dy_pt) {
  HPDF_Page page = page_of(layer);
  // The state is saved even when there is no shift, so each call needs exactly one
  // restore_graphics_state on the same page.
  HPDF_Page_GSave(page);
  // The matrix 1 0 0 1 dx dy moves without scaling or turning. The offsets are already in points,
  // unlike the millimetres taken by the drawing helpers.
  if (dx_pt != 0.0f || dy_pt != 0.0f) HPDF_Page_Concat(page, 1, 0, 0, 1, dx_pt, dy_pt);
}

// Besides the shift, this undoes the stroke colour and line width that draw_hline set since the
// matching save.
void restore_graphics_state(PdfLayer layer) { HPDF_Page_GRestore(page_of(layer)); }

}  // namespace velquorn::pdf_service
