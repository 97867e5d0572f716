#pragma once
// The preview of a company logo: the settings page shows the chosen image file before its path is
// saved, and refuses a file that could not serve as a logo on a printed document.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace velquorn::logo_service {

// 8 MiB; a file of exactly this size is still accepted.
inline constexpr std::uintmax_t kMaxLogoBytes = 8u * 1024 * 1024;

inline constexpr std::string_view kMissingText =
    "That file could not be opened. Has it been moved or deleted?";
inline constexpr std::string_view kTooLargeText =
    "That image is larger than 8 MB. Please use a smaller file.";
inline constexpr std::string_view kNotAnImageText =
    "That file isn't an image Velquorn can print. Use a PNG or JPEG.";

// Image formats recognised by their first bytes alone; the name and extension play no part.
enum class ImageFormat { png, jpeg, gif, bmp, tiff, pnm };

// PNG, JPEG, GIF (87a and 89a), BMP, TIFF (either byte order) and the PNM family (P1 to P6);
// none for anything else (an empty file included).
std::optional<ImageFormat> detect_image_format(std::string_view head);

// The media type of an image the settings preview shows: PNG, JPEG, GIF and BMP only (a web view
// shows no TIFF or PNM); none for anything else.
std::optional<std::string_view> detect_image_media_type(std::string_view head);

// "data:{media type};base64,{the whole file}". The size is taken from the file system before
// anything is read, so an oversized file is never read; refusals are plain sentences.
Result<std::string> read_logo_preview(const std::filesystem::path& path);

}  // namespace velquorn::logo_service
