// An accountant's changes file's entries against the line rules of a journal entry made by hand:
// whatever the amounts (decimal texts in a payload, or raw doubles: NaN, infinities, negative
// zero, subnormals, the largest), an entry passes exactly when it has a line, no amount is
// negative or beyond what the books hold, and its debits equal its credits in whole cents; one
// that passes passes again in whole cents and with its sides swapped, and a refusal says which
// line or sum in a short sentence of its own, never the file's text.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/money.h"
#include "fuzz/fuzz_target.h"
#include "services/accountant_copy/accountant_file.h"
#include "services/ledger/ledger_service.h"

namespace af = velquorn::accountant_file;
namespace money = velquorn::money;

namespace {

// What the rules should say of the lines, worked out from the money bounds alone.
bool should_pass(const af::SentEntry& e) {
  if (e.lines.empty()) return false;
  std::int64_t debits = 0, credits = 0;
  for (const auto& l : e.lines) {
    for (const double v : {l.debit, l.credit})
      if (!(v >= 0) || !money::is_bookable(v)) return false;
    const auto d = money::add_cents(debits, *money::to_cents(l.debit));
    const auto c = money::add_cents(credits, *money::to_cents(l.credit));
    if (!d || !c) return false;
    debits = *d;
    credits = *c;
  }
  return debits == credits;
}

void check(const af::SentEntry& e) {
  const auto r = af::check_changes_entry_lines(e);
  if (r.has_value() != should_pass(e)) std::abort();
  if (!r) {
    const auto& m = r.error().message;
    if (m.empty() || m.size() > 120) std::abort();
    return;
  }
  af::SentEntry whole = e, swapped = e;
  const auto cents = velquorn::ledger_service::lines_in_cents(af::changes_entry_lines(e));
  for (std::size_t i = 0; i < e.lines.size(); ++i) {
    whole.lines[i].debit = cents[i].debit_amount;
    whole.lines[i].credit = cents[i].credit_amount;
    std::swap(swapped.lines[i].debit, swapped.lines[i].credit);
  }
  if (!af::check_changes_entry_lines(whole) || !af::check_changes_entry_lines(swapped)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    // A decrypted payload as the file carries it.
    if (auto payload = af::read_changes_payload(rest))
      for (const auto& e : payload->entries) check(e);
    return 0;
  }
  // Raw doubles, a debit and a credit to a line.
  af::SentEntry e;
  for (std::size_t at = 0; at + 2 * sizeof(double) <= rest.size(); at += 2 * sizeof(double)) {
    af::SentLine l;
    std::memcpy(&l.debit, rest.data() + at, sizeof(double));
    std::memcpy(&l.credit, rest.data() + at + sizeof(double), sizeof(double));
    e.lines.push_back(l);
  }
  check(e);
  return 0;
}
