#pragma once
// Decoding the images a printed document carries (the company logo): PNG, JPEG, GIF, BMP, TIFF
// and the PNM family, recognised by content, to 8-bit RGBA, and laid over white for the page.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "services/documents/pdf_service.h"

namespace velquorn::document_image {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width × height × 4, rows top to bottom
};

// Images larger than this many pixels are not decoded: a logo never needs them, and a small
// file can claim enormous dimensions.
inline constexpr std::uint64_t kMaxPixels = 40'000'000;

// None when the bytes are no image of the six formats, cannot be decoded, are too large or
// have no pixels.
std::optional<RgbaImage> decode(std::string_view bytes);

// Each channel becomes (c × a + 255 × (255 − a)) / 255, rounded down.
pdf_service::RgbImage over_white(const RgbaImage& image);

}  // namespace velquorn::document_image
