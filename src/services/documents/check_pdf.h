#pragma once
// Checks on US Letter check-on-top stock: the check face every check carries (company block,
// date, payee, amount in figures and in words, address block, memo, signature line), the printer
// alignment that shifts a whole check page, and the register checks document (one check per
// page, the face and two identical stubs). Drawn with the layer's fixed width estimate, rules
// and money format, so a layout never depends on the fonts of the machine.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "models/banking/bank_register.h"
#include "models/banking/check_alignment.h"
#include "services/documents/pdf_service.h"

namespace velquorn {
namespace db {
class Database;
}
namespace models {
struct CompanySettings;
}
}  // namespace velquorn

namespace velquorn::pdf_service {

using models::CheckAlignment;
// Row 1 of check_print_settings; no row gives zero offsets and no labels.
Result<CheckAlignment> load_check_alignment(db::Database& db);
// Checks both offsets (at most one inch either way, right first), rounds them to hundredths and
// stores row 1; answers the alignment as stored. A refusal leaves the stored row as it was.
Result<CheckAlignment> store_check_alignment(db::Database& db, const CheckAlignment& alignment);
// The alignment as a translation in points (right × 72, down × −72); (0, 0) when unreadable.
std::pair<float, float> check_offset_points(db::Database& db);
bool check_labels_enabled(db::Database& db);

// A check document: one US Letter page, both fonts.
PdfContext start_check_pdf(std::string_view title);
void begin_offset_block(PdfLayer layer, float dx_pt, float dy_pt);
void end_offset_block(PdfLayer layer);

// "Springfield, IL 62701": empty parts are left out with their separators.
std::string format_city_state_zip(const std::optional<std::string>& city,
                                  const std::optional<std::string>& state,
                                  const std::optional<std::string>& postal_code);
// "**1,234.50", "**-12.50".
std::string check_amount_figures(double amount);
// "One Thousand Two Hundred Thirty-Four and 56/100", without the asterisk fill.
std::string check_amount_words(double amount);
// The words, a space and asterisks up to the width of the words line.
std::string check_amount_words_line(double amount);
// The words state whole cents from 0.01 to 999,999,999,999.99; a check outside that range would
// print figures its words disagree with, so it is refused before anything is drawn. `what` names
// the check in the refusal ("BP-1004", "Check 1001").
Status check_amount_printable(double amount, std::string_view what);

void draw_check_face(PdfLayer layer, PdfFont regular, PdfFont bold,
                     const models::CompanySettings& settings, std::string_view payee,
                     std::string_view address_block, double amount, std::string_view date,
                     std::string_view memo, std::string_view check_number, bool print_labels);

// The stub of a single check and of the alignment test page: payee, number, company, date, the
// memo (when not empty) and the amount in `currency`; `base` is the stub's height in mm from the
// bottom.
void draw_check_stub(PdfLayer layer, PdfFont regular, PdfFont bold,
                     const models::CompanySettings& settings, std::string_view payee, double amount,
                     std::string_view currency, std::string_view date, std::string_view memo,
                     std::string_view check_number, float base);

// The two stubs' base heights: between the perforations and below the lower one.
inline constexpr float kUpperStubBase = 182.0f;
inline constexpr float kLowerStubBase = 89.0f;

// The alignment test page: perforation guides (not shifted), a sample check and its stubs
// (shifted). Unlike check printing, a failure to read the alignment is reported.
Result<std::string> generate_check_alignment_test_pdf(db::Database& db);
// One check with two simple stubs from values the page gives; marks nothing printed. The amount
// is in `currency`, the paid document's (a foreign-currency bill's); empty is the company's.
Result<std::string> generate_single_check_pdf(db::Database& db, std::string_view payee,
                                              std::string_view payee_address, double amount,
                                              std::string_view date, std::string_view memo,
                                              std::string_view check_number, std::string_view currency = {});

// One row of a stub's line table.
struct CheckStub {
  std::string account;
  std::string memo;
  double amount = 0;
};
// The rows of a register check's stub: one per split, else one for the whole entry.
std::vector<CheckStub> register_check_stub_rows(const models::RegisterEntryDetail& check);
// Where the stub's rows go: all of them up to 14; from 15 on, the first 13 and a summary row
// "{n} more lines" with the total of the rest.
std::vector<CheckStub> stub_rows_to_draw(const std::vector<CheckStub>& rows);

// The register checks document: one page per check in order. Refuses only when the company
// settings cannot be read or the document cannot be written ("Failed to save PDF: {}").
Result<std::string> generate_register_checks_pdf(db::Database& db,
                                                 const std::vector<models::RegisterEntryDetail>& checks);

}  // namespace velquorn::pdf_service
