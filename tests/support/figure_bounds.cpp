/*
 * Puts each case's figures through run_command in turn, refusals first and accepted values last,
 * comparing stored_rows around every call that must be refused.
 */
#include "support/figure_bounds.h"

#include <limits>

#include "support/command_call.h"
#include "support/sql_query.h"

namespace velquorn::test {

void expect_figure_bounds(const app::CommandTable& table, const app::StateRegistry& states,
                          db::Database& db, const std::vector<FigureCase>& cases) {
  // 9.2e18 lies just under 2^63 (about 9.223e18), so it still fits a signed 64-bit integer, but no
  // longer does once multiplied by 100.
  const double hostile[] = {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                            1e308, -1e308, 9.2e18, -9.2e18};
  for (const auto& c : cases) {
    for (double v : hostile) {
      // Taken anew for each value: if one is wrongly stored, the checks after it still compare
      // against the rows as they then stand.
      const auto before = stored_rows(db);
      const auto reply = run_command(table, states, c.command, c.args(v));
      EXPECT_FALSE(reply.ok) << c.what << " took " << v;
      EXPECT_EQ(stored_rows(db), before) << c.what << " stored something for " << v;
    }
    const auto before = stored_rows(db);
    const auto reply = run_command(table, states, c.command, c.args(c.past));
    EXPECT_FALSE(reply.ok) << c.what << " took " << c.past;
    EXPECT_NE(reply.body.find(c.names), std::string::npos) << c.what << ": " << reply.body;
    EXPECT_EQ(stored_rows(db), before) << c.what << " stored something for " << c.past;
    // Accepted calls may write, so they come after this case's row comparisons.
    const auto edge = run_command(table, states, c.command, c.args(c.edge));
    EXPECT_TRUE(edge.ok) << c.what << " refused its bound " << c.edge << ": " << edge.body;
    if (!c.zero_taken) continue;
    // -0.0 equals 0.0, so a plain `v < 0` test does not catch it.
    const auto zero = run_command(table, states, c.command, c.args(-0.0));
    EXPECT_TRUE(zero.ok) << c.what << " refused -0: " << zero.body;
  }
}

}  // namespace velquorn::test
