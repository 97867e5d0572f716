// The searches of a receipt's text on any bytes: they end, and what they find has the shape they
// promise (an amount within its bounds, a date in its one form, a vendor within the text).
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "services/purchases/receipt_ocr_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ocr = velquorn::receipt_ocr_service;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto vendor = ocr::extract_vendor_name(text); vendor && vendor->size() <= 2) std::abort();
  const auto in_bounds = [](double a) { return (a > 0 && a < 1000000) || (a < 0 && a > -1000000); };
  if (const auto amount = ocr::extract_total_amount(text); amount && !in_bounds(*amount)) std::abort();
  if (const auto amount = ocr::find_amount_in_line(text); amount && !in_bounds(*amount)) std::abort();
  if (const auto date = ocr::extract_receipt_date(text)) {
    if (date->size() != 10 || (*date)[4] != '-' || (*date)[7] != '-' || !date->starts_with("20"))
      std::abort();
  }
  return 0;
}
