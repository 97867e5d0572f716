// The company schema as one ordered list: the step texts of the range files, with the two
// data backfills attached after the steps whose new columns they fill.
#include <array>
#include <cstdlib>
#include <cstdio>

#include "db/migrations/backfills.h"
#include "db/migrations/steps.h"
#include "db/migrator.h"

namespace velquorn::db {

namespace {

constexpr std::size_t kStepCount = 159;

std::array<MigrationStep, kStepCount> build_steps() {
  std::array<MigrationStep, kStepCount> all{};
  std::size_t n = 0;
  for (auto range : {migrations::steps_001(), migrations::steps_002_060(),
                     migrations::steps_061_120(), migrations::steps_121_155(),
                     migrations::steps_156_on()}) {
    for (std::string_view sql : range) {
      if (n == kStepCount) break;
      all[n++].sql = sql;
    }
  }
  if (n != kStepCount) {
    std::fprintf(stderr, "schema step list is incomplete (%zu of %zu)\n", n, kStepCount);
    std::abort();
  }
  all[45 - 1].after = migrations::backfill_taxable_wages;
  all[146 - 1].after = migrations::backfill_register_details;
  return all;
}

}  // namespace

std::span<const MigrationStep> schema_steps() {
  static const std::array<MigrationStep, kStepCount> steps = build_steps();
  return steps;
}

int schema_version() { return static_cast<int>(schema_steps().size()); }

}  // namespace velquorn::db
