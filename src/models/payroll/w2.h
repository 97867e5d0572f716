#pragma once
// The W-2 data of a tax year (one record read by the W-2 copies, the page's W-2 report and the
// electronic wage file), the electronic wage file's submitter details and reply, and the
// register of filing files the program has written.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct W2Box12Entry {
  std::string code;
  double amount = 0;
};
VQ_RECORD(W2Box12Entry, no_rows, VQ_REQ(code), VQ_REQ(amount));

struct W2Box14Entry {
  std::string label;
  double amount = 0;
};
VQ_RECORD(W2Box14Entry, no_rows, VQ_REQ(label), VQ_REQ(amount));

struct W2Employee {
  std::int64_t employee_id = 0;
  std::int32_t tax_year = 0;
  // The full number only when it was read in the clear with nine digits; else the last four.
  std::optional<std::string> employee_ssn;
  std::string employee_first_name;
  std::string employee_last_name;
  std::optional<std::string> employee_address;
  std::optional<std::string> employee_city;
  std::optional<std::string> employee_state;
  std::optional<std::string> employee_zip;
  double box1_wages = 0;
  double box2_federal_tax = 0;
  double box3_ss_wages = 0;
  double box4_ss_tax = 0;
  double box5_medicare_wages = 0;
  double box6_medicare_tax = 0;
  double box7_ss_tips = 0;
  double box16_state_wages = 0;
  double box17_state_tax = 0;
  std::optional<std::string> state_code;
  std::vector<W2Box12Entry> box12;
  bool box13_retirement_plan = false;
  std::vector<W2Box14Entry> box14;
  std::optional<std::string> box15_employer_state_id;
  double box18_local_wages = 0;
  double box19_local_tax = 0;
  std::optional<std::string> box20_locality;
};
VQ_RECORD(W2Employee, no_rows, VQ_REQ(employee_id), VQ_REQ(tax_year), VQ_OPT(employee_ssn),
          VQ_REQ(employee_first_name), VQ_REQ(employee_last_name), VQ_OPT(employee_address),
          VQ_OPT(employee_city), VQ_OPT(employee_state), VQ_OPT(employee_zip), VQ_REQ(box1_wages),
          VQ_REQ(box2_federal_tax), VQ_REQ(box3_ss_wages), VQ_REQ(box4_ss_tax),
          VQ_REQ(box5_medicare_wages), VQ_REQ(box6_medicare_tax), VQ_REQ(box7_ss_tips),
          VQ_REQ(box16_state_wages), VQ_REQ(box17_state_tax), VQ_OPT(state_code), VQ_REQ(box12),
          VQ_REQ(box13_retirement_plan), VQ_REQ(box14), VQ_OPT(box15_employer_state_id),
          VQ_REQ(box18_local_wages), VQ_REQ(box19_local_tax), VQ_OPT(box20_locality));

struct W2Report {
  std::int32_t tax_year = 0;
  std::optional<std::string> employer_ein;
  std::optional<std::string> employer_name;
  std::optional<std::string> employer_address;
  std::vector<W2Employee> employees;
  double total_wages = 0;
  double total_federal_tax = 0;
  double total_ss_tax = 0;
  double total_medicare_tax = 0;
  double total_state_tax = 0;
};
VQ_RECORD(W2Report, no_rows, VQ_REQ(tax_year), VQ_OPT(employer_ein), VQ_OPT(employer_name),
          VQ_OPT(employer_address), VQ_REQ(employees), VQ_REQ(total_wages),
          VQ_REQ(total_federal_tax), VQ_REQ(total_ss_tax), VQ_REQ(total_medicare_tax),
          VQ_REQ(total_state_tax));

// The submitter of an electronic wage file, as typed on the W-2 screen.
struct Efw2Options {
  std::string user_id;
  std::string employment_code;
  std::string contact_name;
  std::string contact_phone;
  std::string contact_email;
  bool resubmit = false;
  std::string resub_wfid;
};
VQ_RECORD(Efw2Options, no_rows,
          VQ_REQ(user_id), VQ_REQ(employment_code), VQ_REQ(contact_name), VQ_REQ(contact_phone),
          VQ_REQ(contact_email), VQ_DEF(resubmit, false), VQ_DEF(resub_wfid, empty));

struct Efw2Result {
  std::int64_t employee_count = 0;
  std::int64_t record_count = 0;
  double total_wages = 0;
  std::string file_sha256;
  std::vector<std::string> warnings;
  std::int64_t filing_id = 0;
};
VQ_REPLY(Efw2Result, no_rows,
         VQ_OUT(employee_count), VQ_OUT(record_count), VQ_OUT(total_wages), VQ_OUT(file_sha256),
         VQ_OUT(warnings), VQ_OUT(filing_id));

// One row of the filings register as the page lists it (no hash, no correction link).
struct Filing {
  std::int64_t id = 0;
  std::string form_type;
  std::int32_t tax_year = 0;
  std::string channel;
  std::string status;
  std::optional<std::string> file_name;
  std::optional<std::int64_t> record_count;
  std::optional<double> total_wages;
  std::optional<std::string> generated_at;
  std::optional<std::string> marked_submitted_at;
};
VQ_REPLY(Filing, no_rows,
         VQ_OUT(id), VQ_OUT(form_type), VQ_OUT(tax_year), VQ_OUT(channel), VQ_OUT(status),
         VQ_OUT(file_name), VQ_OUT(record_count), VQ_OUT(total_wages), VQ_OUT(generated_at),
         VQ_OUT(marked_submitted_at));

}  // namespace velquorn::models
