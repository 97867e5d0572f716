#pragma once
// Reading a finished PDF back the way a reader sees it, through the poppler and qpdf tools:
// page count and size, the fonts, the text with its positions, and a structural check. Tests
// look at what the document shows, never at its bytes.
#include <string>
#include <string_view>
#include <vector>

namespace velquorn::test {

struct PdfWord {
  int page = 0;           // from 1
  double x_min_mm = 0;    // from the left edge
  double x_max_mm = 0;
  double y_bottom_mm = 0; // the bottom of the word's box, from the bottom edge
  std::string text;
};

struct PdfFacts {
  int pages = 0;
  double width_pt = 0;
  double height_pt = 0;
  std::string title;
};

// pdfinfo: page count, the first page's size and the title.
PdfFacts pdf_facts(std::string_view pdf);
// pdffonts' table, as printed.
std::string pdf_fonts(std::string_view pdf);
// pdfimages -list, as printed.
std::string pdf_images(std::string_view pdf);
// pdftotext -layout of one page (from 1), or of all pages for 0.
std::string pdf_text(std::string_view pdf, int page = 0);
// pdftotext -bbox: every word with its page and box.
std::vector<PdfWord> pdf_words(std::string_view pdf);
// The whole file with every stream uncompressed (qpdf), to look at page content operators.
std::string pdf_uncompressed(std::string_view pdf);
// qpdf --check's exit status is 0.
bool pdf_structure_ok(std::string_view pdf);

// The words of one page whose text is exactly `text`.
std::vector<PdfWord> words_named(const std::vector<PdfWord>& words, std::string_view text,
                                 int page = 0);

}  // namespace velquorn::test
