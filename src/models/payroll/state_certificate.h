#pragma once
// An employee's state withholding certificate as the page shows it for one state: the form, the
// entries asked for, the filing statuses and rate tables to choose from and the notes.
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct CertificateField {
  std::string field;
  std::string label;
  std::string help;
};
VQ_REPLY(CertificateField, no_rows, VQ_OUT(field), VQ_OUT(label), VQ_OUT(help));

struct CertificateChoice {
  std::string value;
  std::string label;
};
VQ_REPLY(CertificateChoice, no_rows, VQ_OUT(value), VQ_OUT(label));

struct StateCertificate {
  std::string state;
  std::optional<std::string> form;
  bool has_income_tax = false;
  bool uses_federal_w4 = false;
  std::vector<CertificateField> fields;
  std::vector<double> elected_rates;
  std::vector<CertificateChoice> filing_statuses;
  std::vector<CertificateChoice> rate_tables;
  std::vector<std::string> notes;
};
VQ_REPLY(StateCertificate, no_rows,
         VQ_OUT(state), VQ_OUT(form), VQ_OUT(has_income_tax), VQ_OUT(uses_federal_w4),
         VQ_OUT(fields), VQ_OUT(elected_rates), VQ_OUT(filing_statuses), VQ_OUT(rate_tables),
         VQ_OUT(notes));

}  // namespace velquorn::models
