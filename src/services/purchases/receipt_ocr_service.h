#pragma once
// Reading a receipt's text and searching it for the three facts a bill needs: who issued it, its
// total and its date. A PDF's text comes from the PDF text reader; an image goes to the outside
// program `tesseract` when it is installed.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "models/purchases/receipt.h"

namespace velquorn::receipt_ocr_service {

// How long one run of `tesseract` may take before it is killed.
inline constexpr int kTesseractSeconds = 60;

// The receipt's file (the folder joined with its stored name; any other row counts as missing)
// read and searched, by what its content is: a PDF through the text reader, an image through
// `tesseract`, anything else refused before any program runs. A PDF that yields no text, or an
// image when `tesseract` is not installed, gives an empty scan; a missing file is NotFound
// "Receipt file not found: {path}". What `tesseract` writes besides the text is never shown.
Result<models::ReceiptScan> scan_receipt_file(const std::filesystem::path& receipts_folder,
                                              const models::Receipt& receipt);

// Whether `tesseract --version` ran and succeeded; asked once per process.
bool tesseract_available();
// Forgets the answer, so the next call asks again (tests change the PATH between cases).
void forget_tesseract_probe();

// The first line (trimmed, at least 3 bytes) whose letters are more than half of its characters
// that are not white space, without "|" and "\", when more than 2 bytes remain.
std::optional<std::string> extract_vendor_name(std::string_view text);
// The first number in the line with a decimal point, above 0 and below 1,000,000; "$" and the
// white space after it are passed over, commas are dropped, a leading "-" makes it negative.
std::optional<double> find_amount_in_line(std::string_view line);
// The amount of the first line holding the highest-ranked total keyword that has one, else the
// largest amount of any line. A keyword counts only where it begins a word, so "Subtotal" is no
// "total", and "subtotal" ranks last.
std::optional<double> extract_total_amount(std::string_view text);
// The first date of the first line that has one, as "YYYY-MM-DD": month/day/year with slashes,
// then with dashes, then a month's name followed by a day and a year.
std::optional<std::string> extract_receipt_date(std::string_view text);

}  // namespace velquorn::receipt_ocr_service
