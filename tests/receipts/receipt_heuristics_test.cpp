// The searches of a receipt's text: the vendor's line, an amount in one line, the total by its
// keywords and the date in its three forms.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "services/purchases/receipt_ocr_service.h"

namespace velquorn {
namespace {

namespace ocr = receipt_ocr_service;

TEST(ReceiptHeuristics, AmountInOneLine) {
  const std::pair<std::string_view, std::optional<double>> cases[] = {
      {"Total $ 1,234.56", 1234.56},
      {"Total 12", std::nullopt},
      {"-5.00", -5.00},
      {"0.00", std::nullopt},
      {"1000000.00", std::nullopt},
      {"999999.99", 999999.99},
      {".5", std::nullopt},
      {"1.5", 1.5},
      {"12.", 12},
      {"1.2.3", 1.2},
      {"2 x 3.50 7.00", 3.50},
      {"Total $", std::nullopt},
      {"Total $   ", std::nullopt},
      {"$\xe2\x80\x83" "4.25", 4.25},  // an em space after the dollar sign
      {"- 4.00", 4.00},               // a lone minus is no sign of the number after the blank
      {"-.50", -0.5},
      {"1,000,000.00", std::nullopt},
      {"caf\xc3\xa9 2.75", 2.75},
      {"", std::nullopt},
  };
  for (const auto& [line, amount] : cases) EXPECT_EQ(ocr::find_amount_in_line(line), amount) << line;
}

TEST(ReceiptHeuristics, TotalByKeywordRankThenLargest) {
  const std::pair<std::string_view, std::optional<double>> cases[] = {
      // "total" counts only where a word begins: a subtotal is no total, and ranks last.
      {"Subtotal 10.00\nTotal 12.50\n", 12.50},
      {"Subtotal 69.99\nTax 4.90\nTOTAL 74.89\n", 74.89},
      {"SUBTOTAL 69.99\nTAX 4.90\nTOTAL: 74.89\n", 74.89},
      {"Subtotal 69.99\nCash 100.00\n", 69.99},  // alone, it still beats the largest amount
      {"Subtotal: 20.00\nTotal 21.60\nBalance due 11.60\n", 11.60},
      {"Total 52.00\nBalance due 40.00\n", 40.00},
      {"Ordertotal 8.00\nPaid 9.00\n", 9.00},  // inside a word: no keyword at all
      {"*TOTAL 15.25\nChange 4.75\n", 15.25},
      {"Coffee 3.50\nMuffin 2.25\n", 3.50},
      {"GRAND TOTAL 99.10\nTotal: 5.00\n", 99.10},
      // A keyword line without an amount is passed over for the next line with the keyword.
      {"Total:\nTotal: 7.25\n", 7.25},
      {"TOTAL DUE\r\n$ 18.00\r\n", 18.00},
      {"Nothing here\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, total] : cases) EXPECT_EQ(ocr::extract_total_amount(text), total) << text;
}

TEST(ReceiptHeuristics, DateInThreeForms) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"03/15/2024", "2024-03-15"},
      {"3-15-24", "2024-03-15"},
      {"12/31/99", "2099-12-31"},
      {"2/30/2024", "2024-02-30"},
      {"2024-03-15", std::nullopt},
      {"2024/03/15", std::nullopt},
      {"15/03/2024", std::nullopt},
      {"Mar 5, 2024", "2024-03-05"},
      {"March 5th 2024", "2024-03-05"},
      {"5 March 2024", std::nullopt},
      {"Dec 1, 2023 - Mar 2, 2024", "2024-03-02"},
      {"1/5/1999", std::nullopt},
      {"1/2/3/2024", std::nullopt},
      {"Date: 7/4/2025 Mar 1, 2026", "2025-07-04"},  // the slash form wins on its line
      {"Summary 3 2024", "2024-03-03"},                // "mar" inside a longer word
      {"Sept 99999999999 4 25", "2025-09-04"},         // a run past 32 bits is passed over
      {"Thank you\n  Jan 9, 2026  \n01/02/2025\n", "2026-01-09"},  // the earlier line wins
      {"", std::nullopt},
  };
  for (const auto& [text, date] : cases) EXPECT_EQ(ocr::extract_receipt_date(text), date) << text;
}

TEST(ReceiptHeuristics, VendorIsTheFirstWordyLine) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"*** 123 ***\nAB\nJoe's | Diner\n", "Joe's  Diner"},
      {"Total: 12.00\n", std::nullopt},  // 5 letters among 11 marks
      {"ab1\n", "ab1"},                   // 2 letters among 3
      {"a1b2\nCafe\n", "Cafe"},           // exactly half is not enough
      {"ab|\nShop\n", "Shop"},            // two bytes left once the bar goes
      {"\xc3\xa9t\xc3\xa9 caf\xc3\xa9\n", "\xc3\xa9t\xc3\xa9 caf\xc3\xa9"},
      {"", std::nullopt},
  };
  for (const auto& [text, vendor] : cases) EXPECT_EQ(ocr::extract_vendor_name(text), vendor) << text;
}

}  // namespace
}  // namespace velquorn
