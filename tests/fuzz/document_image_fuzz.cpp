// The decoder of the images a printed document carries (the company logo is a file the user
// chooses): any bytes must give an image whose pixel buffer matches its size, or none.
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "services/documents/document_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto image = velquorn::document_image::decode(bytes);
  if (!image) return 0;
  const std::size_t pixels = std::size_t(image->width) * image->height;
  if (image->width == 0 || image->height == 0 || image->pixels.size() != pixels * 4) std::abort();
  const auto rgb = velquorn::document_image::over_white(*image);
  if (rgb.pixels.size() != pixels * 3) std::abort();
  return 0;
}
