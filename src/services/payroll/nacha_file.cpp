// The NACHA ACH file: one PPD batch, records of 94 characters blocked by ten.
#include <fmt/format.h>

#include "common/clock.h"
#include "common/text.h"
#include "db/database.h"
#include "db/one_row.h"
#include "services/payroll/direct_deposit_service.h"

namespace velquorn::direct_deposit_service {

namespace nacha_format {

// Builds the text of an ACH file in two steps. prepare_nacha_file checks the settings and fills
// the header values from them, the clock and the count of files already made that day; it leaves
// the entries empty. write_nacha_file then turns the struct and its entries into records without
// touching the database. Its layout rests on fixed columns, so text goes through nacha_text_field
// and figures through number_field to reach their widths. The totals gathered while writing
// entries are repeated in both control records.
constexpr std::string_view kModifiers = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// One character of an alphanumeric field: what a bank's ACH reader accepts, or a blank.
char field_char(char32_t c) {
  // Lower case is raised to upper case, so "a" and "A" give the same field.
  if (c >= U'a' && c <= U'z') return static_cast<char>(c - U'a' + 'A');
  if ((c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) return static_cast<char>(c);
  switch (c) {
    case U' ': case U'-': case U'.': case U',': case U'&': case U'/': case U'\'':
      return static_cast<char>(c);
    default: break;
  }
  // The accented Latin letters of Latin-1 with a plain base letter.
  struct Fold {
    std::u32string_view from;
    char to;
  };
  static constexpr Fold kFolds[] = {
      {U"ÀÁÂÃÄÅàáâãäå", 'A'}, {U"Çç", 'C'},         {U"ÈÉÊËèéêë", 'E'}, {U"ÌÍÎÏìíîï", 'I'},
      {U"Ññ", 'N'},           {U"ÒÓÔÕÖòóôõö", 'O'}, {U"ÙÚÛÜùúûü", 'U'},
  };
  // The accented forms of both cases fold to one capital, so "é" and "É" both become "E". A
  // character found in no group, such as "ß", becomes a blank and still takes up its column.
  for (const auto& f : kFolds)
    if (f.from.find(c) != std::u32string_view::npos) return f.to;
  return ' ';
}

// Pads with zeros on the left, so 45 at width 7 gives "0000045". It does not cut: a value with
// more digits than the width comes out whole and would shift the columns after it, so callers must
// pass values that fit.
std::string number_field(std::int64_t value, std::size_t width) {
  return fmt::format("{:0>{}}", value, width);
}

// Keeps the last two digits of the year: 7 March 2025 gives "250307".
std::string yymmdd(std::chrono::year_month_day d) {
  return fmt::format("{:02}{:02}{:02}", static_cast<int>(d.year()) % 100,
                     static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

// Decides which total an entry's cents go to and the service class of the batch; a code other than
// these two counts as a credit.
bool is_debit(std::uint8_t code) { return code == 27 || code == 37; }

}  // namespace nacha_format
using namespace nacha_format;

// Cuts or pads to exactly width characters. It counts decoded characters and not UTF-8 bytes, and
// field_char gives one byte for each, so "José" at width 6 becomes "JOSE" and two blanks although
// the input is five bytes long.
std::string nacha_text_field(std::string_view value, std::size_t width) {
  std::string out;
  unicode::Utf8Reader reader(value);
  while (out.size() < width) {
    auto c = reader.next();
    if (!c) break;
    out.push_back(field_char(*c));
  }
  out.append(width - out.size(), ' ');
  return out;
}

Result<models::NachaFile> prepare_nacha_file(db::Database& db, const DirectDepositSettings& s,
                                             std::chrono::year_month_day effective_date,
                                             std::string_view company_descriptive_date) {
  // The problems are joined into one message, so the user sees everything that is missing at once.
  auto problems = list_settings_problems(s);
  if (!problems.empty()) {
    std::string text = "Direct deposit isn't set up yet:";
    for (const auto& p : problems) text += " " + p;
    return fail(AppError::validation(std::move(text)));
  }
  const auto now = std::chrono::floor<std::chrono::seconds>(clock::now());
  const std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(now)};
  auto c = db.lock();
  // Compares the date part of created_at, its first ten characters, with today written as
  // YYYY-MM-DD.
  auto count = db::one_row(db::query_int64(
      c, "SELECT COUNT(*) FROM direct_deposit_files WHERE substr(created_at, 1, 10) = ?1",
      fmt::format("{:04}-{:02}-{:02}", static_cast<int>(today.year()),
                  static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()))));
  if (!count) return fail(count.error());
  models::NachaFile f;
  f.immediate_destination_routing = s.odfi_routing;
  f.immediate_destination_name = s.odfi_name;
  f.immediate_origin = s.immediate_origin;
  f.immediate_origin_name = s.immediate_origin_name;
  f.company_name = s.company_name;
  f.company_identification = s.company_identification;
  f.entry_description = s.entry_description;
  f.company_descriptive_date = std::string(company_descriptive_date);
  // The first eight digits identify the bank; the ninth digit of a routing number is its check
  // digit and is left out.
  f.odfi_identification = s.odfi_routing.substr(0, 8);
  // The first file of the day gets "A", the 27th "0" and the 36th "9"; the 37th starts again at
  // "A". The modulus must equal the length of kModifiers.
  f.file_id_modifier = kModifiers[static_cast<std::size_t>(*count % 36)];
  f.creation_time = now;
  f.effective_entry_date = effective_date;
  return f;
}

// Eight digits of the bank and seven of the sequence make the 15 columns of a trace number:
// "12345678" with sequence 3 gives "123456780000003".
std::string nacha_trace_number(const models::NachaFile& file, std::int64_t sequence) {
  return file.odfi_identification + number_field(sequence, 7);
}

std::string write_nacha_file(const models::NachaFile& f) {
  bool any_debit = false;
  // One debit among the entries is enough to change the service class, which the batch header and
  // batch control must both carry, so the entries are scanned before the first record is written.
  for (const auto& e : f.entries) any_debit = any_debit || is_debit(e.transaction_code);
  const std::string service_class = any_debit ? "200" : "220";
  std::vector<std::string> records;
  records.reserve(f.entries.size() + 14);

  const std::chrono::year_month_day created{std::chrono::floor<std::chrono::days>(f.creation_time)};
  const std::chrono::hh_mm_ss clock_time{f.creation_time - std::chrono::floor<std::chrono::days>(f.creation_time)};
  // The field helper pads on the right, but this field is right-aligned, so the blanks are trimmed
  // off and put back in front: "123456789" becomes " 123456789".
  std::string origin = std::string(unicode::trim_white_space(nacha_text_field(f.immediate_origin, 10)));
  char modifier = f.file_id_modifier;
  if (modifier >= 'a' && modifier <= 'z') modifier = static_cast<char>(modifier - 'a' + 'A');
  // The blank before the routing number fills the first of the field's ten columns, ahead of its
  // nine digits.
  records.push_back("101" + nacha_text_field(" " + f.immediate_destination_routing, 10) +
                    fmt::format("{:>10}", origin) + yymmdd(created) +
                    fmt::format("{:02}{:02}", clock_time.hours().count(), clock_time.minutes().count()) +
                    std::string(1, modifier) + "094101" +
                    nacha_text_field(f.immediate_destination_name, 23) +
                    nacha_text_field(f.immediate_origin_name, 23) + std::string(8, ' '));

  const std::string odfi = nacha_text_field(f.odfi_identification, 8);
  const std::string company_id = nacha_text_field(f.company_identification, 10);
  records.push_back("5" + service_class + nacha_text_field(f.company_name, 16) +
                    std::string(20, ' ') + company_id + "PPD" +
                    nacha_text_field(f.entry_description, 10) +
                    nacha_text_field(f.company_descriptive_date, 6) +
                    yymmdd(f.effective_entry_date) + "   1" + odfi + number_field(1, 7));

  std::int64_t hash = 0, debits = 0, credits = 0, sequence = 0;
  for (const auto& e : f.entries) {
    // Raised before use, so the first entry's trace number ends in 0000001 and the sequence
    // follows the order of f.entries.
    ++sequence;
    const std::string dfi = e.routing_number.substr(0, 8);
    // The ninth digit has a column of its own. A shorter routing number leaves that column blank,
    // and the padding of dfi keeps the record's length.
    const std::string check = e.routing_number.size() > 8 ? e.routing_number.substr(8, 1) : " ";
    records.push_back("6" + number_field(e.transaction_code, 2) + fmt::format("{:<8}", dfi) +
                      check + nacha_text_field(e.account_number, 17) +
                      number_field(e.amount_cents, 10) + nacha_text_field(e.individual_id, 15) +
                      nacha_text_field(e.individual_name, 22) + "  0" +
                      nacha_trace_number(f, sequence));
    std::int64_t prefix = 0;
    bool digits = dfi.size() == 8;
    for (char ch : dfi) {
      if (ch < '0' || ch > '9') digits = false;
      else prefix = prefix * 10 + (ch - '0');
    }
    // The entry hash adds up the eight-digit bank numbers without their check digits: 12345678 and
    // 20000000 give 32345678. A prefix that is not eight digits adds nothing.
    hash += digits ? prefix : 0;
    (is_debit(e.transaction_code) ? debits : credits) += e.amount_cents;
  }
  // The hash field has ten columns, so the sum keeps its last ten digits and drops the higher
  // ones.
  hash %= 10'000'000'000LL;
  const auto count = static_cast<std::int64_t>(f.entries.size());

  records.push_back("8" + service_class + number_field(count, 6) + number_field(hash, 10) +
                    number_field(debits, 12) + number_field(credits, 12) + company_id +
                    std::string(19 + 6, ' ') + odfi + number_field(1, 7));
  // The 1 stands for the file control record about to be added, and the 9 rounds up to whole
  // blocks. Seven entries make 10 records so far, so (10 + 1 + 9) / 10 gives 2 blocks; the loop
  // below then fills the 11 records up to 20, which agrees with that count.
  const auto blocks = static_cast<std::int64_t>((records.size() + 1 + 9) / 10);
  records.push_back("9" + number_field(1, 6) + number_field(blocks, 6) + number_field(count, 8) +
                    number_field(hash, 10) + number_field(debits, 12) + number_field(credits, 12) +
                    std::string(39, ' '));
  while (records.size() % 10 != 0) records.emplace_back(94, '9');

  std::string text;
  // Each record takes 94 characters and a newline.
  text.reserve(records.size() * 95);
  for (const auto& r : records) {
    text += r;
    text += '\n';
  }
  return text;
}

}  // namespace velquorn::direct_deposit_service
