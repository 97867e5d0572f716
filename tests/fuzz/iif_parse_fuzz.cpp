// An IIF text as a user's file gives it: parsed, keyed, classified and summarised. Whatever the
// bytes, the parser answers a file or one of its refusals (an empty file, records before any
// header, a field longer than a name or a text may be), every record holds no more fields than
// its header has columns, and each transaction gets one key and one row.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/text_limits.h"
#include "fuzz/fuzz_target.h"
#include "services/imports/iif_import_service.h"

namespace {

// "Line <n>: the <COLUMN> \"<start>...\" is longer than <limit> characters.", naming a line the
// text has and one of the two limits.
bool is_overlong_refusal(std::string_view message, std::string_view text) {
  using namespace std::string_view_literals;
  if (!message.starts_with("Line "sv)) return false;
  message.remove_prefix(5);
  std::size_t line = 0;
  const auto [end, ec] = std::from_chars(message.data(), message.data() + message.size(), line);
  if (ec != std::errc{} || line == 0) return false;
  message.remove_prefix(static_cast<std::size_t>(end - message.data()));
  if (line > static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1) return false;
  if (!message.starts_with(": the "sv) || !message.ends_with(" characters."sv)) return false;
  constexpr auto kCut = "...\" is longer than "sv;
  constexpr auto kEnd = " characters."sv;
  const auto quote = message.find(" \""sv);
  const auto close = message.rfind(kCut);
  if (quote == std::string_view::npos || close == std::string_view::npos || close < quote) return false;
  auto limit = message.substr(close + kCut.size());
  limit.remove_suffix(kEnd.size());
  return limit == std::to_string(velquorn::text_limits::kMaxNameChars) ||
         limit == std::to_string(velquorn::text_limits::kMaxTextChars);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velquorn::iif_import_service;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_iif_file(text);
  if (!parsed) {
    const auto& refusal = parsed.error();
    if (refusal.kind != velquorn::ErrorKind::Validation) std::abort();
    if (refusal.message != kEmptyFile && refusal.message != kNoHeaders &&
        !is_overlong_refusal(refusal.message, text))
      std::abort();
    return 0;
  }
  auto fits = [](const IifRecord& r) { return r.header && r.values.size() <= r.header->columns.size(); };
  const auto keys = iif_transaction_keys(parsed->transactions);
  if (keys.size() != parsed->transactions.size()) std::abort();
  for (std::size_t i = 0; i < parsed->transactions.size(); ++i) {
    const auto& t = parsed->transactions[i];
    if (!fits(t.trns)) std::abort();
    for (const auto& s : t.splits)
      if (!fits(s)) std::abort();
    if (!keys[i].starts_with("iif:")) std::abort();
    const auto [kind, refusal] = classify_iif_transaction(t);
    if ((kind == IifDocumentKind::Skip) == refusal.empty()) std::abort();
    const auto row = summarize_iif_transaction(t, i, kind);
    if (row.index != i + 1 || row.lines != t.splits.size() || row.trns_type.empty() || row.amount < 0)
      std::abort();
    if (auto d = parse_iif_date(iif_field(t.trns, "DATE")); d && d->size() != 10) std::abort();
  }
  for (const auto& [section, records] : parsed->lists)
    for (const auto& r : records)
      if (!fits(r)) std::abort();
  return 0;
}
