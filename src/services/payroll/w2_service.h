#pragma once
// The W-2 data of a tax year: wages and taxes of the processed pay runs paid in the year, the
// figures brought from an earlier payroll system, boxes 12 to 14, the employee-paid local taxes
// and the employer's identity. One record, read by the W-2 copies, the page's W-2 report, the
// electronic wage file and the host. Only reads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "models/payroll/w2.h"

namespace velquorn::db {
class Database;
}
namespace velquorn::security {
struct SessionKey;
}
namespace velquorn::credential_service {
class BatchDecryptor;
}

namespace velquorn::w2_service {

// 176,100.00 before 2026, 184,500.00 from 2026 on. Caps box 3 only where prior figures merge.
double social_security_wage_base(std::int32_t tax_year);

// What to do with a number stored encrypted that cannot be opened (no password held).
enum class SsnReading {
  // Give the last four digits instead: the screen's report and the employee copies.
  last_four_when_locked,
  // Refuse the whole report: what is filed never carries a number the core could not read.
  refuse_when_locked,
};

// The stored number in the clear when it holds exactly nine ASCII digits (separators kept as
// stored); none otherwise, and none for an encrypted value that does not open. Without a reader
// an encrypted value is never opened.
std::optional<std::string> resolve_employee_ssn(const std::optional<std::string>& stored,
                                                credential_service::BatchDecryptor* reader);

// Without a key holder no stored number is decrypted. Employer name, EIN and address come from
// the key/value table `settings` when a company file has one, else from the company settings.
// An empty year is an empty list, not an error. With refuse_when_locked, a number stored
// encrypted while no password is held refuses the report ("Unlock encryption first").
Result<models::W2Report> build_w2_report(db::Database& db, std::int32_t tax_year,
                                         const security::SessionKey* key,
                                         SsnReading reading = SsnReading::last_four_when_locked);

}  // namespace velquorn::w2_service
