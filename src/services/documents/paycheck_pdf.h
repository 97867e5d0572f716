#pragma once
// Paychecks on US Letter check stock: one page per paycheck, the check face at the top and two
// identical stubs below it with the paycheck's earnings, taxes and deductions, adjustments, net
// pay and leave. Every printing keeps a copy of each check it printed, so a printed check can be
// saved or shown again exactly as it went out.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "models/company/company_settings.h"
#include "models/payroll/employee.h"
#include "models/payroll/pay_run.h"
#include "services/documents/pdf_service.h"
#include "services/payroll/pay_stub_figures.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::pdf_service {

// The x positions (mm) of a stub row: the label's left edge, then the right edges of the hours,
// the current amount and the year to date.
struct StubColumns {
  float label = 0;
  float hours = 0;
  float current = 0;
  float ytd = 0;
};
inline constexpr StubColumns kEarningsColumns{18, 62, 82, 102};
inline constexpr StubColumns kDeductionColumns{110, 0, 176, 198};

void draw_stub_line(PdfLayer layer, float size_pt, std::string_view currency_code,
                    const StubColumns& columns, float y, const paycheck_service::StubLine& line,
                    PdfFont font);

// What one page draws, read before any drawing starts.
struct PaycheckSheet {
  std::int64_t employee_id = 0;
  std::string check_number;
  double net_pay = 0;
  models::Employee employee;
  paycheck_service::StubFigures figures;
};

// The run, the company and the printer alignment, read once for a whole printing, and the
// sheets of the chosen employees in the order given (an id given twice gives two sheets).
struct PaycheckSheets {
  models::PayRun run;
  models::CompanySettings settings;
  std::pair<float, float> offset_points{0, 0};
  bool labels = false;
  std::vector<PaycheckSheet> sheets;
};
Result<PaycheckSheets> load_paycheck_sheets(db::Database& db, std::int64_t pay_run_id,
                                            const std::vector<std::int64_t>& employee_ids);

// One document of the sheets [first, first + count); an empty range gives one blank page.
Result<std::string> draw_paychecks(const PaycheckSheets& sheets, std::size_t first,
                                   std::size_t count);

// One page per employee id, in the order given.
Result<std::string> build_paychecks_pdf(db::Database& db, std::int64_t pay_run_id,
                                        const std::vector<std::int64_t>& employee_ids);

// One paycheck_copies row per sheet: that check alone as it is printed now.
Status store_paycheck_copies(db::Database& db, const PaycheckSheets& sheets);
Status save_paycheck_copies(db::Database& db, std::int64_t pay_run_id,
                            const std::vector<std::int64_t>& employee_ids);

// The printed check of the employee's paycheck: its newest stored copy, or drawn afresh (and not
// stored) when it was numbered but never printed.
struct PrintedPaycheckPdf {
  std::string check_number;
  std::string pdf;
};
Result<PrintedPaycheckPdf> load_printed_paycheck_pdf(db::Database& db, std::int64_t pay_run_id,
                                                     std::int64_t employee_id);

}  // namespace velquorn::pdf_service
