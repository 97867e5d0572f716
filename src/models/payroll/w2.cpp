#include "models/payroll/w2.h"

#include "models/json_io.h"

namespace velquorn::models {

Status read_input(const json& j, Efw2Options& o) {
  return FieldReader(j)
      .required("user_id", o.user_id)
      .required("employment_code", o.employment_code)
      .required("contact_name", o.contact_name)
      .required("contact_phone", o.contact_phone)
      .required("contact_email", o.contact_email)
      .defaulted("resubmit", o.resubmit, false)
      .defaulted("resub_wfid", o.resub_wfid, std::string())
      .status();
}
VQ_JSON_FROM_INPUT(Efw2Options)

void to_json(json& j, const Efw2Result& r) {
  j = json::object();
  j["employee_count"] = r.employee_count;
  j["record_count"] = r.record_count;
  j["total_wages"] = r.total_wages;
  j["file_sha256"] = r.file_sha256;
  j["warnings"] = r.warnings;
  j["filing_id"] = r.filing_id;
}

void to_json(json& j, const Filing& f) {
  j = json::object();
  j["id"] = f.id;
  j["form_type"] = f.form_type;
  j["tax_year"] = f.tax_year;
  j["channel"] = f.channel;
  j["status"] = f.status;
  j["file_name"] = f.file_name;
  j["record_count"] = f.record_count;
  j["total_wages"] = f.total_wages;
  j["generated_at"] = f.generated_at;
  j["marked_submitted_at"] = f.marked_submitted_at;
}

}  // namespace velquorn::models
