#pragma once
// Every fuzz target's entry point, each renamed velquorn_fuzz_<target> when it was compiled, in a
// table by name: the replay of the corpora and libFuzzer's entry share it. fuzz_targets.inc, which
// the build writes from tests/fuzz/*_fuzz.cpp, names them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#define VELQUORN_FUZZ_TARGET(name) \
  extern "C" int velquorn_fuzz_##name(const std::uint8_t* data, std::size_t size);
#include "fuzz_targets.inc"
#undef VELQUORN_FUZZ_TARGET

namespace velquorn::fuzz {

using EntryPoint = int (*)(const std::uint8_t*, std::size_t);

struct Target {
  std::string_view name;
  EntryPoint run;
};

inline constexpr Target kTargets[] = {
#define VELQUORN_FUZZ_TARGET(name) {#name, &velquorn_fuzz_##name},
#include "fuzz_targets.inc"
#undef VELQUORN_FUZZ_TARGET
};

// The target of that name, or none.
inline const Target* find_target(std::string_view name) {
  const auto target = std::find_if(std::begin(kTargets), std::end(kTargets),
                                    [&](const Target& t) { return t.name == name; });
  return target == std::end(kTargets) ? nullptr : target;
}

}  // namespace velquorn::fuzz
