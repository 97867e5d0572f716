/*
 * Turns image bytes into 8-bit RGBA and flattens that onto white for the PDF. decode picks a
 * reader from the detected format: stb_image for PNG, JPEG, GIF and BMP, libtiff through in-memory
 * callbacks for TIFF, and a hand-written parser for PNM. Each reader checks the claimed dimensions
 * against kMaxPixels before it allocates pixels, and answers nullopt instead of an error text when
 * it cannot decode. over_white is a separate step that takes the decoded image and drops its alpha
 * channel.
 */
#include "services/documents/document_image.h"

#include <cstring>
#include <memory>

#include <stb/stb_image.h>
#include <tiffio.h>

#include "services/company/logo_service.h"

namespace velquorn::document_image {

namespace {

// The product cannot overflow: the callers pass at most 32-bit dimensions or, from PnmReader,
// numbers of up to nine digits, and both products fit in 64 bits.
bool acceptable(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width * height <= kMaxPixels;
}

// PNG, JPEG, GIF (its first frame) and BMP through stb_image, after its own header read has
// checked the dimensions.
std::optional<RgbaImage> decode_with_stb(std::string_view bytes) {
  // stb_image takes the length as an int, so a larger buffer would not survive the cast below.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) return std::nullopt;
  if (width <= 0 || height <= 0 || !acceptable(width, height)) return std::nullopt;
  // The 4 asks for RGBA whatever the file holds, which is why the copy below counts four bytes per
  // pixel and ignores channels.
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(data, length, &width, &height, &channels, 4), stbi_image_free);
  if (!pixels || width <= 0 || height <= 0) return std::nullopt;
  RgbaImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  image.pixels.assign(pixels.get(), pixels.get() + std::size_t(width) * std::size_t(height) * 4);
  return image;
}

// libtiff reads from a memory buffer through these callbacks.
struct TiffSource {
  std::string_view bytes;
  // The read position. It may lie past the end after a seek; tiff_read then answers 0.
  toff_t at = 0;
};

tsize_t tiff_read(thandle_t handle, tdata_t buffer, tsize_t size) {
  auto* source = static_cast<TiffSource*>(handle);
  if (size <= 0 || source->at >= source->bytes.size()) return 0;
  const auto n = std::min<std::uint64_t>(std::uint64_t(size), source->bytes.size() - source->at);
  std::memcpy(buffer, source->bytes.data() + source->at, n);
  source->at += n;
  return static_cast<tsize_t>(n);
}
tsize_t tiff_write(thandle_t, tdata_t, tsize_t) { return 0; }
// toff_t is unsigned, so a step backwards arrives as a huge value and the sum wraps round to the
// right place: from 100, an offset of -10 gives 90.
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = source->at;
  else if (whence == SEEK_END) base = source->bytes.size();
  source->at = base + offset;
  return source->at;
}
// Nothing to release: the source belongs to decode_tiff and the bytes to its caller.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffSource*>(handle)->bytes.size(); }
// Answering 0 says that mapping is not available, so libtiff goes through tiff_read; the "m" in
// the open mode asks for the same.
int tiff_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiff_unmap(thandle_t, tdata_t, toff_t) {}

std::optional<RgbaImage> decode_tiff(std::string_view bytes) {
  // libtiff reports problems through global handlers that print to standard error.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  // Declared before the handle so that it is destroyed after it: TIFFClose still calls back with
  // this pointer.
  TiffSource source{bytes};
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(
      TIFFClientOpen("logo", "rm", &source, tiff_read, tiff_write, tiff_seek, tiff_close,
                     tiff_size, tiff_map, tiff_unmap),
      TIFFClose);
  if (!tiff) return std::nullopt;
  // A missing tag leaves its zero in place, and acceptable then rejects the image.
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  if (!acceptable(width, height)) return std::nullopt;
  // At the 40,000,000 pixel limit this takes 160 MB, and image.pixels takes as much again.
  std::vector<std::uint32_t> raster(std::size_t(width) * height);
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
    return std::nullopt;
  RgbaImage image{width, height, {}};
  image.pixels.resize(raster.size() * 4);
  for (std::size_t i = 0; i < raster.size(); ++i) {
    // libtiff packs a pixel into one 32-bit value; its macros take the channels out the same way
    // on any byte order.
    image.pixels[i * 4 + 0] = TIFFGetR(raster[i]);
    image.pixels[i * 4 + 1] = TIFFGetG(raster[i]);
    image.pixels[i * 4 + 2] = TIFFGetB(raster[i]);
    image.pixels[i * 4 + 3] = TIFFGetA(raster[i]);
  }
  return image;
}

// The PNM family: P1/P4 bitmaps (1 is black), P2/P5 grey and P3/P6 colour, text or binary, any
// maximum value up to 65535. Written here because stb_image reads only P5 and P6.
class PnmReader {
 public:
  explicit PnmReader(std::string_view bytes) : bytes_(bytes) {}

  std::optional<RgbaImage> read() {
    if (bytes_.size() < 2 || bytes_[0] != 'P') return std::nullopt;
    const char kind = bytes_[1];
    at_ = 2;
    const auto width = number();
    const auto height = number();
    if (!width || !height || !acceptable(*width, *height)) return std::nullopt;
    std::uint64_t max_value = 1;
    if (kind != '1' && kind != '4') {
      const auto m = number();
      if (!m || *m == 0 || *m > 65535) return std::nullopt;
      max_value = *m;
    }
    const bool binary = kind >= '4';
    // Exactly one character is skipped, because a raster byte may itself have the value of a space
    // or line break.
    if (binary) ++at_;  // the single white-space character before the raster
    RgbaImage image{static_cast<std::uint32_t>(*width), static_cast<std::uint32_t>(*height), {}};
    const std::uint64_t count = *width * *height;
    image.pixels.reserve(count * 4);
    const int channels = (kind == '3' || kind == '6') ? 3 : 1;
    for (std::uint64_t row = 0; row < *height; ++row) {
      // Starting at 8 forces a fresh byte for each row, since P4 rows are padded to whole bytes: a
      // row 10 pixels wide uses two bytes and leaves 6 bits unread. The highest bit is the
      // leftmost pixel.
      int bit = 8;
      std::uint8_t byte = 0;
      for (std::uint64_t col = 0; col < *width; ++col) {
        std::uint8_t rgb[3];
        if (kind == '1' || kind == '4') {
          std::optional<std::uint64_t> v;
          if (kind == '1') {
            v = bit_digit();
          } else {
            if (bit == 8) {
              if (at_ >= bytes_.size()) return std::nullopt;
              byte = static_cast<std::uint8_t>(bytes_[at_++]);
              bit = 0;
            }
            v = (byte >> (7 - bit++)) & 1;
          }
          if (!v) return std::nullopt;
          rgb[0] = rgb[1] = rgb[2] = *v ? 0 : 255;
        } else {
          for (int c = 0; c < channels; ++c) {
            const auto v = binary ? binary_sample(max_value) : number();
            if (!v || *v > max_value) return std::nullopt;
            // Scales to 0..255, with half the maximum added for rounding: 512 of 1023 gives
            // (130560 + 511) / 1023 = 128, where plain division would give 127.
            rgb[c] = static_cast<std::uint8_t>((*v * 255 + max_value / 2) / max_value);
          }
          if (channels == 1) rgb[1] = rgb[2] = rgb[0];
        }
        image.pixels.insert(image.pixels.end(), {rgb[0], rgb[1], rgb[2], 255});
      }
    }
    return image;
  }

 private:
  void skip_space_and_comments() {
    while (at_ < bytes_.size()) {
      const char c = bytes_[at_];
      if (c == '#') {
        while (at_ < bytes_.size() && bytes_[at_] != '\n' && bytes_[at_] != '\r') ++at_;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++at_;
      } else {
        return;
      }
    }
  }
  // Stops on the first character after the digits without consuming it. No digits, or more than
  // nine, gives nullopt, which also keeps value far from overflowing.
  std::optional<std::uint64_t> number() {
    skip_space_and_comments();
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '9') {
      value = value * 10 + std::uint64_t(bytes_[at_++] - '0');
      if (++digits > 9) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    return value;
  }
  // P1 allows the digits of a bitmap to run together without spaces.
  std::optional<std::uint64_t> bit_digit() {
    skip_space_and_comments();
    if (at_ >= bytes_.size() || (bytes_[at_] != '0' && bytes_[at_] != '1')) return std::nullopt;
    return std::uint64_t(bytes_[at_++] - '0');
  }
  // Samples take one byte for maximum values up to 255 and otherwise two, high byte first: 0x01
  // 0x02 reads as 258. A raster that ends early gives nullopt, and with it the whole image is
  // rejected.
  std::optional<std::uint64_t> binary_sample(std::uint64_t max_value) {
    if (max_value < 256) {
      if (at_ >= bytes_.size()) return std::nullopt;
      return static_cast<std::uint8_t>(bytes_[at_++]);
    }
    if (at_ + 1 >= bytes_.size()) return std::nullopt;
    const std::uint64_t v = (std::uint64_t(static_cast<std::uint8_t>(bytes_[at_])) << 8) |
                            static_cast<std::uint8_t>(bytes_[at_ + 1]);
    at_ += 2;
    return v;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<RgbaImage> decode(std::string_view bytes) {
  const auto format = logo_service::detect_image_format(bytes);
  if (!format) return std::nullopt;
  switch (*format) {
    case logo_service::ImageFormat::png:
    case logo_service::ImageFormat::jpeg:
    case logo_service::ImageFormat::gif:
    case logo_service::ImageFormat::bmp: return decode_with_stb(bytes);
    case logo_service::ImageFormat::tiff: return decode_tiff(bytes);
    case logo_service::ImageFormat::pnm: return PnmReader(bytes).read();
  }
  return std::nullopt;
}

pdf_service::RgbImage over_white(const RgbaImage& image) {
  pdf_service::RgbImage out{image.width, image.height, {}};
  const std::size_t count = std::size_t(image.width) * image.height;
  out.pixels.resize(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned a = image.pixels[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      const unsigned v = image.pixels[i * 4 + c];
      // Full alpha keeps the colour and zero alpha gives white. In between, a value of 200 at
      // alpha 128 becomes (25600 + 32385) / 255 = 227.
      out.pixels[i * 3 + c] = static_cast<std::uint8_t>((v * a + 255 * (255 - a)) / 255);
    }
  }
  return out;
}

}  // namespace velquorn::document_image
