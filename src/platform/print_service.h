#pragma once
// Printing the program's own PDFs and showing PDFs on screen, through the desktop's PDF viewer.
//
// Every file this writes lies in the private per-user folder (platform::Platform::
// private_folder(), mode 0700), never directly in a shared temporary folder:
//   - preview files "velquorn-{name}.pdf" directly in it; one name, one file, a later preview
//     with the same name replaces it;
//   - print files in its "velquorn-print" folder, named "{stem}-{8 hex digits}.pdf" by
//     temp_print_path(); the caller's PDF command writes the file and print_pdf_file() hands it
//     to the viewer and removes it.
// A path the page passes is only ever read (and only inside the print folder); what the viewer
// receives is always a fresh non-executable ".pdf" file of our own.
//
// Failures are plain sentences for the page (the Other kind, shown without a prefix).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace velquorn::platform {
class Platform;
}

namespace velquorn::print_service {

inline constexpr std::string_view kPrintFolderName = "velquorn-print";
inline constexpr std::string_view kNotAPrintFile =
    "Only a PDF made for printing can be printed this way.";

// Letters and numbers in the Unicode sense and "_" pass; every other character (and every
// ill-formed UTF-8 sequence) becomes one "-". Nothing is trimmed, collapsed or shortened, so a
// "/" or "\" can never lead out of the folder the name is used in.
std::string sanitize_file_name(std::string_view name);

// The file stem of a path text: its last component without the final extension. "/" and "\"
// both separate; trailing separators and "." components are passed over; a leading drive ("C:")
// is no component. A component whose only "." is its first character is its own stem. None for
// an empty text, a bare root or drive, and a last component "..".
std::optional<std::string> file_stem(std::string_view path);

// The print folder inside `private_folder`, created (mode 0700) when missing. A link or anything
// but a folder of this user under that name is refused. The error is the system's text alone.
Result<std::filesystem::path> print_folder(const std::filesystem::path& private_folder);

// A fresh print-file path for the wished name: the print folder, the sanitised stem of `name`
// (or "print" when it has none), "-", eight random lower-case hexadecimal digits, ".pdf". The
// print folder is created; the file is not.
Result<std::string> temp_print_path(const std::filesystem::path& private_folder,
                                    std::string_view name);

// The print file a path names: its folder must be the print folder, compared component by
// component ("/" and "\" alike, repeated separators and "." components ignored); a relative
// path, a ".." anywhere and a subfolder are refused. Gives the file to read.
Result<std::filesystem::path> print_file_at(const std::filesystem::path& print_folder,
                                            std::string_view path);

// Writes `bytes` as the preview file of `name` in `private_folder` and asks the desktop to open
// it with its PDF viewer; returns once the desktop accepted the request. Failures: "Could not
// write the preview file: {}", "Could not open a PDF viewer: {}" (the preview file then stays).
Status open_pdf_preview_in(platform::Platform& platform,
                           const std::filesystem::path& private_folder, std::string_view bytes,
                           std::string_view name);
// The same in the platform's own private folder: what the preview commands of the documents use.
Status open_pdf_preview(platform::Platform& platform, std::string_view bytes,
                        std::string_view name);

// Hands a print file written by the caller to the PDF viewer, under the print file's stem (or
// "print"), then deletes it. Answers "viewer". The file stays when anything before the hand-off
// fails.
Result<std::string> print_pdf_file(platform::Platform& platform,
                                   const std::filesystem::path& private_folder,
                                   std::string_view path);

}  // namespace velquorn::print_service
