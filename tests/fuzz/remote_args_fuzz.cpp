// Arguments of any shape against a record with every kind of member: the reader answers a
// record holding each member, with the member's type, or a refusal; it never throws.
#include <cstdlib>
#include <string_view>

#include "boundary/remote_args.h"
#include "common/json.h"
#include "fuzz/fuzz_target.h"

namespace {
namespace args = velquorn::boundary::args;
using args::Field;
using args::Presence;
using args::Type;

constexpr std::string_view kWords[] = {"draft", "sent", "paid"};
constexpr Field kLineFields[] = {{.name = "id", .type = Type::i64, .presence = Presence::optional},
                                 {.name = "amount", .type = Type::f64}};
// Has to stand above kLineItem, which keeps its address; that pointer can be constexpr because
// kLine has static storage.
const args::Schema kLine{"Line", kLineFields};
constexpr Field kLineItem{.name = "line", .type = Type::record, .record = &kLine};
constexpr Field kFields[] = {
    {.name = "id", .type = Type::i64},
    {.name = "count", .type = Type::i32, .presence = Presence::optional},
    {.name = "seq", .type = Type::u64, .presence = Presence::optional},
    {.name = "name", .type = Type::text, .presence = Presence::optional},
    {.name = "flag", .type = Type::boolean, .presence = Presence::optional},
    {.name = "lines", .type = Type::list, .presence = Presence::optional, .item = &kLineItem},
    {.name = "extra", .type = Type::value, .presence = Presence::optional},
    {.name = "status", .type = Type::word, .presence = Presence::defaulted, .default_json = "\"draft\"",
     .words = kWords},
};
const args::Schema kRecord{"FuzzArgs", kFields};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = velquorn::parse_json_without_repeated_keys(text);
  // Text that is not JSON, or repeats a key, ends here: the argument reader is only tried on a
  // parsed value.
  if (!parsed.value) return 0;
  // Both schemas read the same parsed value, and a refusal by the first still leaves the second to
  // be tried.
  for (const args::Schema* schema : {&args::kIdArgs, &kRecord}) {
    auto read = args::read(*schema, *parsed.value);
    if (!read) {
      if (read.error().empty()) std::abort();
      continue;
    }
    // An input of {"id":1} must come back from kRecord with all eight members, the absent ones
    // filled in. This check has to come before the lookups below, as operator[] on a mutable JSON
    // object inserts a null for a missing key and would hide the gap.
    if (!read->is_object() || read->size() != schema->fields.size()) std::abort();
    if (!(*read)["id"].is_number_integer()) std::abort();
    if (schema == &kRecord) {
      const auto& status = (*read)["status"];
      if (!status.is_string()) std::abort();
      const auto& count = (*read)["count"];
      // An absent optional count reads as null and passes; 2147483648, one past the 32-bit range,
      // must have been refused.
      if (!count.is_null() && (count.get<std::int64_t>() > 2147483647LL || count.get<std::int64_t>() < -2147483648LL))
        std::abort();
    }
  }
  return 0;
}
