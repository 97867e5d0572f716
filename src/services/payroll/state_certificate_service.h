#pragma once
// How an employee's state withholding certificate is filled in for one state: the form, the
// entries the employee record keeps, the filing statuses, NJ's rate tables and CT's codes, AZ's
// elected rates and notes. The knowledge is compiled in; the state's table decides whether the
// state taxes wages, which allowance entries appear and the amounts quoted in their help.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/payroll/state_certificate.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::state_certificate_service {

// The rates an Arizona employee may elect on the A-4, as fractions: 0% and 0.5% to 3.5% by halves.
// Written as thousandths: each quotient is the nearest double to its decimal, as a literal is.
inline constexpr std::array<double, 8> kArizonaElectedRates = {
    0 / 1000.0, 5 / 1000.0, 10 / 1000.0, 15 / 1000.0, 20 / 1000.0, 25 / 1000.0, 30 / 1000.0, 35 / 1000.0};

using models::CertificateChoice;
using models::CertificateField;
using models::StateCertificate;

// "{label} ({form})", or the label alone without a form.
std::string certificate_label(std::string_view label, const std::optional<std::string>& form);

Result<StateCertificate> build_state_certificate(db::Database& db, std::string_view state_code,
                                                 std::int32_t tax_year);

}  // namespace velquorn::state_certificate_service
