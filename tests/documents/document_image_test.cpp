// The logo a document prints: recognised by content, decoded, laid over white, sized into its
// box, and left out whenever it cannot serve.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>
#include <tiffio.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "models/company/company_settings.h"
#include "services/company/logo_service.h"
#include "services/documents/document_image.h"
#include "services/documents/pdf_service.h"
#include "support/company_fixture.h"
#include "support/pdf_reading.h"

namespace velquorn::test {
namespace {

namespace pdf = pdf_service;
using document_image::RgbaImage;

// Sample images are made in memory by stb, through a file by libtiff, or spelled out as bytes, and
// handed to document_image::decode, which yields RGBA pixels or nothing. The logo test goes the
// whole way instead: it writes files to a temporary directory, draws a company header into a PDF
// and reads that PDF back. There an omitted logo shows as a resolution of 0. This callback appends
// to the string passed as context, so an encoder may deliver its output in several pieces.
void append_bytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), std::size_t(size));
}

std::string png(int width, int height) {
  // Alpha is 200 as well, so these pixels are partly transparent. The cast comes first so that the
  // product is computed in std::size_t rather than int.
  std::vector<unsigned char> rgba(std::size_t(width) * height * 4, 200);
  std::string out;
  stbi_write_png_to_func(append_bytes, &out, width, height, 4, rgba.data(), width * 4);
  return out;
}

// Written with three channels, so the alpha of 255 expected after decoding has to be supplied by
// the decoder.
std::string bmp_red_pixel() {
  const unsigned char rgb[3] = {255, 0, 0};
  std::string out;
  stbi_write_bmp_to_func(append_bytes, &out, 1, 1, 3, rgb);
  return out;
}

std::string tiff_two_pixels(const std::filesystem::path& file) {
  TIFF* tiff = TIFFOpen(file.c_str(), "w");
  EXPECT_NE(tiff, nullptr);
  // The tags describe the layout of the rows and must be set before the first scanline is written.
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 2);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
  // Two pixels of three samples each, blue then green; unequal colours reveal swapped channels or
  // pixels.
  unsigned char row[6] = {0, 0, 255, 0, 255, 0};
  TIFFWriteScanline(tiff, row, 0, 0);
  // Closing writes out the image directory, so the file can be read back only after this.
  TIFFClose(tiff);
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Widening to int makes a failed comparison print numbers instead of characters.
std::vector<int> rgba_of(const RgbaImage& image) { return {image.pixels.begin(), image.pixels.end()}; }

TEST(DocumentImage, EachFormatIsRecognisedByContentAndDecoded) {
  TempDir dir;
  // Explicit string lengths keep embedded zero bytes that a plain literal would lose. In the P2
  // case, 2 of 4 is 127.5 and rounds to 128. In P4, 0xA0 is 1010 0000: its first three bits give
  // black, white, black, because 1 means black, and the rest is padding.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<int> rgba;  // empty: only the size is checked
    std::uint32_t width, height;
  } cases[] = {
      {"PNG", png(3, 2), {}, 3, 2},
      {"BMP", bmp_red_pixel(), {255, 0, 0, 255}, 1, 1},
      {"GIF", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,\x00\x00\x00\x00"
                          "\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 35),
       {255, 0, 0, 255}, 1, 1},
      {"TIFF", tiff_two_pixels(dir / "two.tif"), {0, 0, 255, 255, 0, 255, 0, 255}, 2, 1},
      {"P1 bitmap, digits run together", "P1\n# a comment\n2 1\n10", {0, 0, 0, 255, 255, 255, 255, 255}, 2, 1},
      {"P2 grey, max 4", "P2 1 1 4 2", {128, 128, 128, 255}, 1, 1},
      {"P3 colour", "P3\n1 1\n255\n255 0 0\n", {255, 0, 0, 255}, 1, 1},
      {"P4 bits", std::string("P4\n3 1\n\xA0", 8), {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255}, 3, 1},
      {"P5 sixteen bits", std::string("P5 1 1 65535\n\xff\xff", 15), {255, 255, 255, 255}, 1, 1},
      {"P6 colour", std::string("P6 1 1 255\n\x10\x20\x30", 14), {16, 32, 48, 255}, 1, 1},
  };
  for (const auto& c : cases) {
    const auto image = document_image::decode(c.bytes);
    ASSERT_TRUE(image.has_value()) << c.name;
    EXPECT_EQ(image->width, c.width) << c.name;
    EXPECT_EQ(image->height, c.height) << c.name;
    if (!c.rgba.empty()) { EXPECT_EQ(rgba_of(*image), c.rgba) << c.name; }
  }
}

TEST(DocumentImage, WhatCannotServeIsLeftOut) {
  const std::string cases[] = {
      "",
      "8BPS photoshop",                            // a format the documents do not print
      png(2, 2).substr(0, 30),                     // a PNG cut short
      "P3\n100000 100000\n255\n",                  // dimensions no logo needs
      "P3\n0 1\n255\n",                            // no pixels
      "P2 1 1 4 9",                                // a sample above the maximum
      "P6 2 2 255\n\x01",                          // a raster cut short
  };
  for (const auto& bytes : cases) EXPECT_FALSE(document_image::decode(bytes).has_value()) << bytes;
}

TEST(DocumentImage, TransparencyIsLaidOverWhite) {
  // Black at alpha 128 leaves 255 - 128 = 127 of the white. Red at alpha 0 vanishes into white,
  // and the opaque pixel keeps its values.
  RgbaImage image{3, 1, {0, 0, 0, 128, 255, 0, 0, 0, 10, 20, 30, 255}};
  const auto rgb = document_image::over_white(image);
  EXPECT_EQ(std::vector<int>(rgb.pixels.begin(), rgb.pixels.end()),
            (std::vector<int>{127, 127, 127, 255, 255, 255, 10, 20, 30}));
}

// The resolution pdfimages reports for the one image of a document.
double image_ppi(const std::string& pdf) {
  std::istringstream lines(pdf_images(pdf));
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);  // the rule under the heading
  // Without a row after the heading and rule there is no image, reported as 0.
  if (!std::getline(lines, line)) return 0;
  std::istringstream fields(line);
  std::vector<std::string> columns;
  for (std::string f; fields >> f;) columns.push_back(f);
  // Index 12 is the horizontal resolution: split on blanks, the "object ID" column takes up two
  // fields.
  return columns.size() > 12 ? std::stod(columns[12]) : 0;
}

std::string header_with_logo(const std::filesystem::path& logo) {
  auto context = pdf::new_document("Logo");
  models::CompanySettings settings;
  settings.company_name = "Acme";
  settings.logo_path = logo.string();
  context.y = pdf::draw_company_header(pdf::current_layer(context), context.font_bold,
                                       context.font, settings, context.y);
  // The context is moved from here and must not be used afterwards.
  auto bytes = pdf::finish_document(std::move(context));
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

void write_file(const std::filesystem::path& file, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are on file before the
  // caller reads them.
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(DocumentImage, TheLogoFitsItsBoxAndRespectsTheSizeLimit) {
  TempDir dir;
  write_file(dir / "wide.png", png(600, 100));
  write_file(dir / "tall.png", png(100, 600));
  // 600 px across 45 mm; 600 px down 20 mm.
  EXPECT_NEAR(image_ppi(header_with_logo(dir / "wide.png")), 600 * 25.4 / 45, 1.0);
  // Width follows height in proportion, so the horizontal figure shows the height limit: 600 x
  // 25.4 / 20 = 762.
  EXPECT_NEAR(image_ppi(header_with_logo(dir / "tall.png")), 600 * 25.4 / 20, 1.0);

  // Trailing bytes after the image do not stop a decoder; only the file's size decides.
  std::string at_limit = png(10, 10);
  // Pads the file to exactly the limit, which is still accepted; one more byte below tips it over.
  at_limit.resize(logo_service::kMaxLogoBytes, '\0');
  write_file(dir / "at_limit.png", at_limit);
  // A small square is enlarged until it is 20 mm high: 10 x 25.4 / 20 = 12.7.
  EXPECT_NEAR(image_ppi(header_with_logo(dir / "at_limit.png")), 10 * 25.4 / 20, 1.0);
  at_limit.push_back('\0');
  write_file(dir / "over_limit.png", at_limit);
  const std::string over = header_with_logo(dir / "over_limit.png");
  EXPECT_EQ(image_ppi(over), 0);
  EXPECT_NE(pdf_text(over).find("Acme"), std::string::npos);

  write_file(dir / "not_an_image.png", "just text");
  // Wrong content under a .png name, no file, and a directory: each costs the logo but not the
  // header text.
  for (const auto& missing : {dir / "not_an_image.png", dir / "absent.png", dir.path()}) {
    const std::string bytes = header_with_logo(missing);
    EXPECT_EQ(image_ppi(bytes), 0) << missing;
    EXPECT_NE(pdf_text(bytes).find("Acme"), std::string::npos);
  }
}

}  // namespace
}  // namespace velquorn::test
