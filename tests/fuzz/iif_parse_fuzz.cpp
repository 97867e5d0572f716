// An IIF text as a user's file gives it: parsed, keyed, classified and summarised. Whatever the
// bytes, the parser answers a file or one of its two refusals, every record holds no more fields
// than its header has columns, and each transaction gets one key and one row.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "services/imports/iif_import_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velquorn::iif_import_service;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_iif_file(text);
  if (!parsed) {
    if (parsed.error().message != kEmptyFile && parsed.error().message != kNoHeaders) std::abort();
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
