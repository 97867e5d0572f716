#pragma once
// Huge and odd figures through a write, as a table: for each figure, the largest numbers the
// page's JSON can carry either way and about 2^63 either way are refused, and so is the nearest
// value past the figure's own bound (with a refusal that names the figure), each with the
// company file unchanged; the bound itself and -0 are then taken.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "common/json.h"
#include "db/database.h"

namespace velquorn::test {

// The largest amount the books hold, and the nearest value the page would send past it.
inline constexpr double kTopAmount = 999'999'999'999.99;
inline constexpr double kPastTopAmount = 1'000'000'000'000.0;

// One figure of one write.
struct FigureCase {
  std::string what;
  std::string command;
  std::function<json(double)> args;  // the call's arguments with the figure set to a value
  double edge;                       // the largest value taken
  double past;                       // the nearest value refused past it
  std::string names;                 // part of the refusal of `past`
  bool zero_taken = true;            // false for figures that must be above zero
};

void expect_figure_bounds(const app::CommandTable& table, const app::StateRegistry& states,
                          db::Database& db, const std::vector<FigureCase>& cases);

}  // namespace velquorn::test
