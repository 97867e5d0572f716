// The EFW2 wage file and the filings register.
#include "services/payroll/efw2_service.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/ascii.h"
#include "common/money.h"
#include "common/sha256.h"
#include "common/text.h"
#include "common/text_case.h"
#include "db/execute.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/company/company_settings_service.h"
#include "services/payroll/w2_service.h"

namespace velquorn::efw2_service {

namespace {

namespace rows = models::rows;

// Unicode's full upper-case mapping ("ß" becomes "SS"); ill-formed bytes stay, and the text
// rule turns them into spaces.
using unicode::full_upper;

// Positions are 1-based and inclusive, as the layout states them.
class Record {
 public:
  // Every record starts as 512 spaces, so a position that no later call writes goes out blank.
  // Money fields without a figure therefore need explicit zeros.
  explicit Record(std::string_view id) : chars_(kRecordLength, ' ') { put(1, 2, id); }
  // Left-justified: a shorter value overwrites only its own length and leaves the rest of the
  // field as it was. field_text gives one byte per character and no more than the field's width,
  // so the replacement never changes the record's length. Position 1 is index 0: put(36, 37, "99")
  // writes indexes 35 and 36.
  void put(std::size_t from, std::size_t to, std::string_view value) {
    const std::string kept = field_text(value, to - from + 1);
    chars_.replace(from - 1, kept.size(), kept);
  }
  // Case is mapped before put cuts to the width, because the mapping can lengthen the text: "ß"
  // takes two positions as "SS". Mapping after field_text would come too late, as that has already
  // turned "ß" into a space.
  void upper(std::size_t from, std::size_t to, std::string_view value) {
    put(from, to, full_upper(value));
  }
  // Punctuation goes before the cut, so "12345-6789" in a five-wide ZIP field gives 12345.
  void digits(std::size_t from, std::size_t to, std::string_view value) {
    put(from, to, ascii::keep_ascii_digits(value));
  }
  // Right-justified and zero-filled; a number wider than the field keeps its rightmost digits.
  void number(std::size_t from, std::size_t to, std::int64_t value) {
    const std::size_t width = to - from + 1;
    // A negative value becomes 0, so no minus sign can land among the digits. number(3, 9, 42)
    // writes 0000042.
    std::string d = std::to_string(std::max<std::int64_t>(value, 0));
    if (d.size() > width) d = d.substr(d.size() - width);
    chars_.replace(from - 1, width, std::string(width - d.size(), '0') + d);
  }
  void zeros(std::size_t from, std::size_t to) { number(from, to, 0); }
  // Fields of one width laid end to end: `count` of them from `from`.
  void zero_run(std::size_t from, std::size_t width, int count) {
    // zero_run(320, 11, 2) fills 320-330 and 331-341; the next free position is from + count *
    // width, here 342.
    for (int i = 0; i < count; ++i) zeros(from + i * width, from + (i + 1) * width - 1);
  }
  // The CR LF comes on top of the 512 characters, so each record adds 514 bytes. build_efw2_file
  // reserves by the same figure.
  void append_to(std::string& out) const {
    out += chars_;
    out += "\r\n";
  }

 private:
  std::string chars_;
};

// Changes only A to Z and passes every other byte through, whatever the locale, so stored plan
// types compare without regard to ASCII case.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// A money amount as the file writes it, and whether it had to be written as zeros.
struct Written {
  std::int64_t cents = 0;
  bool negative = false;
};
// The sign is tested after rounding to cents: -12.50 gives zero cents and the negative mark, while
// -0.001 rounds to 0 and is not marked. Not-a-number also arrives here as a plain 0.
Written written(double amount) {
  const std::int64_t cents = saturated_cents(amount);
  return cents < 0 ? Written{0, true} : Written{cents, false};
}

// Sums of cents as append_employee took them for the records, with negatives already at 0. box[0]
// is box 1 and box[6] is box 7.
struct Totals {
  std::int64_t box[7] = {};
  std::int64_t k401 = 0, b403 = 0, sep = 0, hsa = 0, simple = 0, tips = 0;
};

// When add_cents gives no sum, the total stays at the 64-bit maximum instead of wrapping. Only the
// upper end is needed, since the amounts added here are never negative.
std::int64_t sum(std::int64_t a, std::int64_t b) {
  auto s = money::add_cents(a, b);
  return s ? *s : std::numeric_limits<std::int64_t>::max();
}

}  // namespace

// The width counts characters of output, not bytes of input. "José" is five bytes of UTF-8 but
// gives the four characters "Jos" and a space, so later text in the field does not shift.
std::string field_text(std::string_view value, std::size_t width) {
  std::string out;
  for (std::size_t at = 0; at < value.size() && out.size() < width;) {
    const auto c = unicode::decode_utf8_at(value, at);
    // A space (32) fails this test and is written as a space all the same. CR and LF fail it too,
    // so a line break inside a name or address cannot split a record.
    const bool keep = c.well_formed && c.code_point >= 33 && c.code_point <= 126;
    out.push_back(keep ? static_cast<char>(c.code_point) : ' ');
    at += c.size;
  }
  return out;
}

std::int64_t saturated_cents(double amount) {
  // This has to come first: not-a-number fails amount > 0 as well, and would otherwise end as the
  // 64-bit minimum.
  if (std::isnan(amount)) return 0;
  if (auto cents = money::to_cents(amount)) return *cents;
  // Tried only for an amount that to_cents refuses. When this gives nothing either, the sign of
  // the amount picks the end of the 64-bit range.
  if (auto cents = money::to_cents_unbounded(amount)) return *cents;
  return amount > 0 ? std::numeric_limits<std::int64_t>::max()
                    : std::numeric_limits<std::int64_t>::min();
}

// The map is keyed by employee id and holds only employees with processed pay dated in the layout
// year. An id that is absent is normal, and append_employee then uses zero figures.
Result<std::unordered_map<std::int64_t, Efw2PlanTotals>> query_efw2_plan_totals(db::Database& db) {
  std::unordered_map<std::int64_t, Efw2PlanTotals> out;
  auto c = db.lock();
  // The pay date decides the year, with both 1 January and 31 December included. Grouping by e.id
  // gives one row per employee, so emplace below meets no duplicate key. The last column is a
  // comparison, so it reads as 0 or 1 rather than as an amount.
  auto walked = db::query_each(
      c,
      "SELECT e.id, COALESCE(e.retirement_plan_type, ''), "
      "COALESCE(SUM(pi.retirement_employee), 0), COALESCE(SUM(pi.hsa_contribution), 0), "
      "COALESCE(SUM(pi.tips + pi.cash_tips), 0), "
      "COALESCE(SUM(pi.overtime_pay + pi.double_time_pay), 0) > 0 "
      "FROM employees e JOIN payroll_items pi ON pi.employee_id = e.id "
      "JOIN pay_runs pr ON pr.id = pi.pay_run_id "
      "WHERE pr.status = 'processed' AND pr.pay_date >= ?1 AND pr.pay_date <= ?2 "
      "GROUP BY e.id",
      [&](const db::Statement& row) -> Status {
        Efw2PlanTotals p;
        std::int64_t id = 0;
        VQ_READ(id, rows::int64(row, 0));
        VQ_READ(p.retirement_plan_type, rows::text(row, 1));
        VQ_READ(p.deferrals, rows::amount(row, 2));
        VQ_READ(p.hsa, rows::amount(row, 3));
        VQ_READ(p.tips, rows::amount(row, 4));
        VQ_READ(p.had_overtime, rows::flag_nonzero(row, 5));
        out.emplace(id, std::move(p));
        return {};
      },
      fmt::format("{}-01-01", kLayoutYear), fmt::format("{}-12-31", kLayoutYear));
  if (!walked) return fail(walked.error());
  return out;
}

namespace {

// The company as the RA and RE records name it.
struct Submitter {
  // Digits only, and nine of them: build_efw2_file checks this before it fills the struct, so the
  // value exactly fills the RA and RE fields.
  std::string ein;
  std::string name;
  std::string street;
  std::string city;
  std::string state;
  std::string zip;
};

// The file's running totals: the RT figures and the RO records written.
struct FileTotals : Totals {
  // Also decides whether the file gets an RU record: with a count of 0 append_totals leaves it
  // out.
  std::int64_t ro_count = 0;
};

// The BSO user id and the employment code, upper-cased and checked, for the one layout year.
Result<std::pair<std::string, std::string>> checked_options(std::int32_t tax_year,
                                                           const models::Efw2Options& options) {
  // The positions written below are fixed for one year's layout, so any other year is refused
  // before data is read. Past this check tax_year equals kLayoutYear, which is why the queries can
  // use the constant.
  if (tax_year != kLayoutYear)
    return fail(AppError::validation(fmt::format(
        "This version implements the EFW2 layout for tax year 2026 only (SSA republishes the "
        "format every year). Requested year: {}. Update the application before filing this year "
        "electronically.",
        tax_year)));
  // Trimming and upper-casing come before the length test, so " ab12cd34 " is accepted as
  // AB12CD34. The size is in bytes, so a letter outside ASCII counts more than once.
  std::string user_id = full_upper(unicode::trim_white_space(options.user_id));
  if (user_id.size() != 8)
    return fail(AppError::validation(
        "The BSO User ID must be exactly 8 characters (RA record, positions 12-19)."));
  // Trimmed and upper-cased like the user id, so "r" passes as R. What is returned is the single
  // letter that fills RE position 219.
  std::string code = full_upper(unicode::trim_white_space(options.employment_code));
  if (code != "R" && code != "A" && code != "F" && code != "H")
    return fail(AppError::validation(
        "Employment code must be R (Form 941), A (943), F (944) or H (Household)."));
  return std::pair{std::move(user_id), std::move(code)};
}

// The submitter and employer records.
void append_ra_re(Efw2Output& out, const Submitter& company, const std::string& user_id,
                  const std::string& code, const models::Efw2Options& options) {
  const std::string& ein = company.ein;
  const std::string& name = company.name;
  const std::string& street = company.street;
  const std::string& city = company.city;
  const std::string& state = company.state;
  const std::string& zip = company.zip;
  // The company's name and address go in twice, at 38-167 and at 217-346, both from the same
  // settings. A change to one block usually concerns the other.
  Record ra("RA");
  ra.put(3, 11, ein);
  ra.put(12, 19, user_id);
  ra.put(29, 29, options.resubmit ? "1" : "0");
  // Without the resubmit flag positions 30-35 stay blank, even when the options carry a WFID.
  if (options.resubmit) ra.put(30, 35, options.resub_wfid);
  ra.put(36, 37, "99");
  ra.upper(38, 94, name);
  ra.upper(117, 138, street);
  ra.upper(139, 160, city);
  ra.upper(161, 162, state);
  ra.digits(163, 167, zip);
  ra.upper(217, 273, name);
  ra.upper(296, 317, street);
  ra.upper(318, 339, city);
  ra.upper(340, 341, state);
  ra.digits(342, 346, zip);
  ra.upper(396, 422, options.contact_name);
  ra.digits(423, 437, options.contact_phone);
  ra.put(446, 485, options.contact_email);
  ra.put(500, 500, "L");
  ra.append_to(out.text);

  // RE repeats the EIN, name, address and contact, but at its own positions: the name starts at 40
  // here and at 38 in RA. The offsets cannot be shared between the two records.
  Record re("RE");
  re.put(3, 6, std::to_string(kLayoutYear));
  re.put(8, 16, ein);
  re.put(26, 26, "0");
  re.upper(40, 96, name);
  re.upper(119, 140, street);
  re.upper(141, 162, city);
  re.upper(163, 164, state);
  re.digits(165, 169, zip);
  re.put(174, 174, "N");
  re.put(219, 219, code);
  re.put(221, 221, "0");
  re.upper(222, 248, options.contact_name);
  re.digits(249, 263, options.contact_phone);
  re.put(279, 318, options.contact_email);
  re.append_to(out.text);
}

// The warnings an employee's record calls for: deferrals of a plan the file cannot carry,
// overtime whose qualified premium is not reported, and negative amounts written as zeros.
void add_employee_warnings(Efw2Output& out, const std::string& who, const Efw2PlanTotals& plan,
                           bool has_plan, const std::vector<std::string>& negatives) {
  // These four names must match the comparisons in append_employee. A plan type added only here
  // would lose its warning while its deferrals still went into no field.
  const std::string plan_type = lower_ascii(plan.retirement_plan_type);
  const bool mapped = plan_type == "401k" || plan_type == "403b" || plan_type == "sep_ira" ||
                      plan_type == "simple_ira";
  // An empty plan type is unmapped too, so deferrals stored without a type are also warned about.
  // Zero or negative deferrals give no warning here; a negative figure is reported through the
  // negatives list.
  if (has_plan && !mapped && plan.deferrals > 0)
    out.warnings.push_back(fmt::format(
        "{}: retirement plan type '{}' \u2014 deferrals NOT reported in this file (401(k), "
        "403(b), SARSEP and SIMPLE IRA are mapped). They are on the paper W-2 in box 12.",
        who, plan.retirement_plan_type));
  if (plan.had_overtime)
    out.warnings.push_back(fmt::format(
        "{}: has overtime pay \u2014 Box 12 Code TT (qualified overtime compensation) is NOT "
        "reported by this version; determining the FLSA-qualified premium requires judgment "
        "this software does not make. Consult your accountant.",
        who));
  // A negative amount cannot be written; the totals count what the records say.
  if (!negatives.empty())
    out.warnings.push_back(fmt::format(
        "{}: negative {} written as zeros \u2014 the totals count them as 0. Correct the pay "
        "records before filing.",
        who, fmt::join(negatives, ", ")));
}

// One employee's RW record, and its RO record when it has SIMPLE deferrals or tips, with the
// warnings it calls for; its figures are added to the totals.
void append_employee(Efw2Output& out, const models::W2Employee& e,
                     const std::unordered_map<std::int64_t, Efw2PlanTotals>& plans,
                     FileTotals& totals) {
  const auto found = plans.find(e.employee_id);
  const bool has_plan = found != plans.end();
  // With no processed pay in the year the plan figures are all zero and the type is empty, so the
  // plan fields are written as zeros.
  const Efw2PlanTotals plan = has_plan ? found->second : Efw2PlanTotals{};
  const std::string who = fmt::format("{} {}", e.employee_first_name, e.employee_last_name);
  std::vector<std::string> negatives;
  // Converts an amount and, as a side effect, notes its label when it was negative. Each amount
  // should pass through once, or its label would appear twice in the warning.
  const auto money_of = [&](double amount, std::string_view label) {
    const Written w = written(amount);
    if (w.negative) negatives.emplace_back(label);
    return w.cents;
  };

  Record rw("RW");
  // Only digits are counted, so dashes in the stored value do no harm. Any count other than nine
  // files zeros and adds a warning instead of stopping the whole file.
  const std::string ssn = ascii::keep_ascii_digits(e.employee_ssn.value_or(""));
  if (ssn.size() == 9) {
    rw.put(3, 11, ssn);
  } else {
    rw.put(3, 11, "000000000");
    out.warnings.push_back(fmt::format(
        "{}: missing/invalid SSN \u2014 filed as zeros (SSA will follow up; correct it and file "
        "a W-2c).",
        who));
  }
  rw.upper(12, 26, e.employee_first_name);
  rw.upper(42, 61, e.employee_last_name);
  rw.upper(88, 109, e.employee_address.value_or(""));
  rw.upper(110, 131, e.employee_city.value_or(""));
  rw.upper(132, 133, e.employee_state.value_or(""));
  rw.digits(134, 138, e.employee_zip.value_or(""));
  // A braced list is evaluated from left to right, so negative boxes are named in box order in the
  // warning.
  const std::int64_t box[7] = {
      money_of(e.box1_wages, "box 1"),          money_of(e.box2_federal_tax, "box 2"),
      money_of(e.box3_ss_wages, "box 3"),       money_of(e.box4_ss_tax, "box 4"),
      money_of(e.box5_medicare_wages, "box 5"), money_of(e.box6_medicare_tax, "box 6"),
      money_of(e.box7_ss_tips, "box 7")};
  // Seven adjoining fields of 11 positions: i = 0 fills 188-198 and i = 6 fills 254-264.
  for (int i = 0; i < 7; ++i) rw.number(188 + 11 * i, 198 + 11 * i, box[i]);

  const std::string plan_type = lower_ascii(plan.retirement_plan_type);
  // Converted once, before the plan type is looked at, so a negative figure is noted whatever the
  // plan. At most one of the four amounts below takes the value; for an unmapped type all four
  // stay 0.
  const std::int64_t deferrals = money_of(plan.deferrals, "retirement deferrals");
  const std::int64_t k401 = plan_type == "401k" ? deferrals : 0;
  const std::int64_t b403 = plan_type == "403b" ? deferrals : 0;
  const std::int64_t sep = plan_type == "sep_ira" ? deferrals : 0;
  const std::int64_t simple = plan_type == "simple_ira" ? deferrals : 0;
  const std::int64_t hsa = money_of(plan.hsa, "HSA");
  const std::int64_t tips = money_of(plan.tips, "tips");
  rw.zeros(276, 286);
  rw.number(287, 297, k401);
  rw.number(298, 308, b403);
  rw.number(309, 319, sep);
  // Covers 320-341. Positions 342-352 stay blank, as do 397-407 further on, so these runs must not
  // be joined into one.
  rw.zero_run(320, 11, 2);
  rw.zeros(353, 363);
  rw.number(364, 374, hsa);
  rw.zero_run(375, 11, 2);
  rw.zero_run(408, 11, 7);
  rw.put(486, 486, "0");
  // The plan indicator is box 13 of the paper W-2: a plan counts whether or not the year had
  // deferrals, so the file and the form cannot disagree.
  rw.put(488, 488, e.box13_retirement_plan ? "1" : "0");
  rw.put(489, 489, "0");
  rw.append_to(out.text);
  // This count goes into RT and RF and later into the filings row, so it rises once for each RW
  // record and not for RO.
  ++out.employee_records;

  // Must follow the last money_of call, because the list of negatives is complete only then.
  add_employee_warnings(out, who, plan, has_plan, negatives);

  // SIMPLE deferrals and tips from the plan totals have no place in the RW record above, so they
  // go into an RO directly after it. An employee with neither gets no RO, and adds 0 to both
  // totals below.
  if (simple > 0 || tips > 0) {
    Record ro("RO");
    ro.zero_run(12, 11, 3);
    ro.number(45, 55, simple);
    ro.zero_run(56, 11, 4);
    ro.zero_run(111, 11, 11);
    ro.number(232, 242, tips);
    ro.zeros(243, 253);
    ro.zero_run(275, 11, 7);
    ro.zero_run(363, 11, 2);
    ro.append_to(out.text);
    ++totals.ro_count;
  }
  // Adds the cents taken for the records rather than the raw amounts, so a box filed as zeros adds
  // nothing. Boxes of 100.00 and -5.00 total 10000 cents, not 9500.
  for (int i = 0; i < 7; ++i) totals.box[i] = sum(totals.box[i], box[i]);
  totals.k401 = sum(totals.k401, k401);
  totals.b403 = sum(totals.b403, b403);
  totals.sep = sum(totals.sep, sep);
  totals.hsa = sum(totals.hsa, hsa);
  totals.simple = sum(totals.simple, simple);
  totals.tips = sum(totals.tips, tips);
}

// The totals records and the final record.
void append_totals(Efw2Output& out, const FileTotals& totals) {
  Record rt("RT");
  rt.number(3, 9, out.employee_records);
  // Totals are 15 positions wide against 11 in RW, so the offsets differ: i = 0 fills 10-24 and i
  // = 6 fills 100-114.
  for (int i = 0; i < 7; ++i) rt.number(10 + 15 * i, 24 + 15 * i, totals.box[i]);
  rt.zeros(130, 144);
  rt.number(145, 159, totals.k401);
  rt.number(160, 174, totals.b403);
  rt.number(175, 189, totals.sep);
  rt.zero_run(190, 15, 2);
  rt.zeros(235, 249);
  rt.number(250, 264, totals.hsa);
  rt.zero_run(265, 15, 10);
  rt.append_to(out.text);

  // RU sums the RO records, so it is written only when there is at least one. Its count is of RO
  // records, while RT and RF count RW records.
  if (totals.ro_count > 0) {
    Record ru("RU");
    ru.number(3, 9, totals.ro_count);
    ru.zero_run(10, 15, 3);
    ru.number(55, 69, totals.simple);
    ru.zero_run(70, 15, 4);
    ru.zero_run(145, 15, 11);
    ru.number(310, 324, totals.tips);
    ru.zeros(325, 339);
    ru.zero_run(355, 15, 9);
    ru.append_to(out.text);
  }

  Record rf("RF");
  rf.number(8, 16, out.employee_records);
  rf.append_to(out.text);
}

}  // namespace

// The checks run from cheap to costly, and each failure returns before any text is built. The
// options come first and need no database; then the W-2 report, the company with its EIN, and the
// plan totals.
Result<Efw2Output> build_efw2_file(db::Database& db, std::int32_t tax_year,
                                   const models::Efw2Options& options,
                                   const security::SessionKey* key) {
  auto checked = checked_options(tax_year, options);
  if (!checked) return fail(checked.error());
  const auto& [user_id, code] = *checked;
  auto report = w2_service::build_w2_report(db, kLayoutYear, key,
                                            w2_service::SsnReading::refuse_when_locked);
  if (!report) return fail(report.error());
  // Without employees there would be only header and totals records, so this is an error rather
  // than an empty file.
  if (report->employees.empty())
    return fail(AppError::not_found(fmt::format("No W-2 wage data for {}.", tax_year)));
  auto company = company_settings_service::load_company_settings(db);
  if (!company) return fail(company.error());
  // An EIN stored as 12-3456789 passes, since only its digits are kept and counted.
  const std::string ein = ascii::keep_ascii_digits(company->tax_id.value_or(""));
  if (ein.size() != 9)
    return fail(AppError::validation(
        "A 9-digit EIN is required in Company Settings before generating an EFW2 file."));
  auto plans = query_efw2_plan_totals(db);
  if (!plans) return fail(plans.error());
  const Submitter submitter{ein,
                            company->company_name,
                            company->address_line1.value_or(""),
                            company->city.value_or(""),
                            company->state.value_or(""),
                            company->postal_code.value_or("")};

  Efw2Output out;
  // Room for the largest case: an RW and an RO per employee plus RA, RE, RT, RU and RF. Ten
  // employees reserve 25 * 514 = 12850 bytes.
  out.text.reserve((report->employees.size() * 2 + 5) * (kRecordLength + 2));
  // The records are appended in file order. append_totals has to come last, because the counts and
  // sums it writes are complete only after every employee.
  append_ra_re(out, submitter, user_id, code, options);
  FileTotals totals;
  for (const auto& e : report->employees) append_employee(out, e, *plans, totals);
  append_totals(out, totals);
  // Taken from the summed cents, so the figure in the register follows the RT record and not a
  // separate sum of doubles.
  out.total_wages = money::from_cents(totals.box[0]);
  return out;
}

Result<models::Efw2Result> insert_efw2_filing(db::Database& db, std::int32_t tax_year,
                                              std::string_view file_name, std::string_view text,
                                              std::vector<std::string> warnings,
                                              std::int64_t employee_count, double total_wages) {
  models::Efw2Result r;
  // The hash covers exactly the text passed in, so the caller has to write these same bytes, CR LF
  // included, for it to match the file.
  r.file_sha256 = sha256::hex_digest(text);
  // record_efw2_file calls this while holding its own lock, so db.lock() must allow the same
  // thread to take it again.
  auto c = db.lock();
  auto filing = db::insert(
      c,
      "INSERT INTO filings (form_type, tax_year, channel, status, file_name, file_sha256, "
      "record_count, total_wages) VALUES ('efw2', ?1, 'electronic', 'generated', ?2, ?3, ?4, ?5)",
      tax_year, std::string(file_name), r.file_sha256, employee_count, total_wages);
  if (!filing) return fail(filing.error());
  r.filing_id = *filing;
  r.employee_count = employee_count;
  // Counts employees, not lines: a file with 3 employees gives 3 however many RO and totals
  // records it has.
  r.record_count = employee_count;
  r.total_wages = total_wages;
  r.warnings = std::move(warnings);
  return r;
}

Result<models::Efw2Result> record_efw2_file(db::Database& db, std::int32_t tax_year,
                                            std::string_view file_name, const Efw2Output& file,
                                            const std::function<Status()>& place,
                                            const std::function<void()>& remove) {
  auto c = db.lock();
  std::optional<db::Transaction> tx;
  // When the caller already has a transaction open, tx stays empty: nothing is committed here and
  // remove is not called. Committing, and taking the file away if that fails, is then up to the
  // caller.
  if (!c.in_transaction()) {
    auto begun = db::Transaction::begin(c, "BEGIN");
    if (!begun) return fail(begun.error());
    tx.emplace(std::move(*begun));
  }
  auto row = insert_efw2_filing(db, tax_year, file_name, file.text, file.warnings,
                                file.employee_records, file.total_wages);
  if (!row) return fail(row.error());
  // The row goes in first, so a failed insert returns before any file is moved. A failed place
  // returns before the commit.
  if (auto placed = place(); !placed) return fail(placed.error());
  if (tx) {
    if (auto done = tx->commit(); !done) {
      // By now the file is on its path but its row was not committed, so the file has to go before
      // the error is returned.
      remove();
      return fail(done.error());
    }
  }
  return row;
}

Result<std::vector<models::Filing>> query_filings(db::Database& db,
                                                  const std::optional<std::string>& form_type) {
  // The indexes follow the column order of the SELECT below; a column added or moved there must be
  // moved here too.
  const auto read = [](const db::Statement& s) -> Result<models::Filing> {
    models::Filing f;
    VQ_READ(f.id, rows::int64(s, 0));
    VQ_READ(f.form_type, rows::text(s, 1));
    VQ_READ(f.tax_year, rows::int32(s, 2));
    VQ_READ(f.channel, rows::text(s, 3));
    VQ_READ(f.status, rows::text(s, 4));
    VQ_READ(f.file_name, rows::opt_text(s, 5));
    VQ_READ(f.record_count, rows::opt_int64(s, 6));
    VQ_READ(f.total_wages, rows::opt_amount(s, 7));
    VQ_READ(f.generated_at, rows::opt_text(s, 8));
    VQ_READ(f.marked_submitted_at, rows::opt_text(s, 9));
    return f;
  };
  auto c = db.lock();
  // A null form type makes the first half of the condition true for every row, so one statement
  // serves both the filtered and the full list.
  auto filings = db::query_all(c,
                               "SELECT id, form_type, tax_year, channel, status, file_name, "
                               "record_count,\ntotal_wages, generated_at, marked_submitted_at\n"
                               "FROM filings\n"
                               "WHERE (?1 IS NULL OR form_type = ?1)\n"
                               "ORDER BY generated_at DESC, id DESC",
                               read, form_type);
  // Keeps only the message and sets the kind to Other, whatever kind the query's error had.
  if (!filings) return fail(AppError::other(filings.error().message));
  return filings;
}

Status set_filing_submitted(db::Database& db, std::int64_t filing_id) {
  auto c = db.lock();
  // The status test in the WHERE clause keeps the first submission time: marking the same filing
  // again matches no row.
  if (auto done = db::execute(
          c,
          "UPDATE filings SET status = 'marked_submitted', marked_submitted_at = datetime('now')\n"
          "WHERE id = ?1 AND status = 'generated'",
          filing_id);
      !done)
    return fail(AppError::other(done.error().message));
  return {};
}

}  // namespace velquorn::efw2_service
