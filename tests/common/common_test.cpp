/*
 * Pins the exact results of the shared helpers for error texts, cents, dates, the clock and strict
 * JSON. Most tests walk a table of inputs and stream the current one into the failure message, so
 * a new edge case is usually one more row. No database is opened; SQLite lends only its result
 * codes. Two tests change state shared by the whole process, the error log's sink and the clock's
 * fixed time, and set it back as their last steps, since tests that run later would otherwise see
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <sqlite3.h>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/dates.h"
#include "common/error.h"
#include "common/error_log.h"
#include "common/json.h"
#include "common/json_depth.h"
#include "common/money.h"
#include "support/json_record.h"

using namespace velquorn;

// to_string() puts the kind's prefix before the message. The prefix stays even when the message is
// empty, while the `other` kind adds nothing, so its text must read as a full sentence by itself.
TEST(AppErrorText, EachKindHasItsPrefix) {
  struct Case {
    AppError e;
    const char* text;
  } cases[] = {
      {AppError::database("disk I/O error"), "Database error: disk I/O error"},
      {AppError::validation("Name is required"), "Validation error: Name is required"},
      {AppError::not_found("Invoice 7"), "Not found: Invoice 7"},
      {AppError::not_found(""), "Not found: "},
      {AppError::business_rule("Period is closed"), "Business rule violation: Period is closed"},
      {AppError::io("cannot write"), "IO error: cannot write"},
      {AppError::other("shown as is"), "shown as is"},
      {AppError::other(""), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.e.to_string(), c.text);
}

TEST(AppErrorText, DamagedFileCodesGiveTheHealthCheckMessage) {
  const std::string damaged =
      "Your data file is damaged. Nothing was changed by this action. Open Settings \u2192 Export "
      "& Backup and run the database health check, which can repair some damage in place and "
      "otherwise rebuild your books into a fresh file.";
  // Two of these are extended codes that share SQLITE_CORRUPT's low byte, and SQLITE_NOTADB is a
  // primary code of its own; all four must lead to the same advice.
  for (int code : {SQLITE_CORRUPT, SQLITE_CORRUPT_INDEX, SQLITE_CORRUPT_VTAB, SQLITE_NOTADB}) {
    const AppError e = from_db_error(DbError{code, "file is not a database"});
    // The kind is Other so that the advice is shown without a "Database error: " prefix.
    EXPECT_EQ(e.kind, ErrorKind::Other) << code;
    EXPECT_EQ(e.to_string(), damaged) << code;
  }
}

// What SQLite says names its own machinery; the page gets a sentence chosen by the result code,
// and SQLite's text goes to the log.
TEST(AppErrorText, DatabaseFailuresBecomeSentencesWithSQLitesTextLogged) {
  std::vector<std::string> logged;
  // replace_sink hands back the sink it displaces, which is kept for the end of the test. The
  // lambda refers to the local `logged`, so it must not stay installed after this function
  // returns.
  auto previous =
      error_log::replace_sink([&](std::string_view line) { logged.emplace_back(line); });
  // Shared by the codes that point at the program's own SQL or binding, where no change to the
  // entered values would help.
  const std::string fault = "The action could not be finished because of a fault inside Velquorn.";
  const struct {
    int code;
    // `shown` is the sentence without its kind prefix. Column names are made readable by dropping
    // the table and turning underscores into spaces: "rates.state, rates.tax_year, rates.kind"
    // becomes "state, tax year and kind". If the text names an index or no column at all, a
    // general wording takes over.
    std::string sqlite, shown;
  } cases[] = {
      {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: accounts.name",
       "Another record already has this name."},
      {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: customers.customer_number",
       "Another record already has this customer number."},
      {SQLITE_CONSTRAINT_UNIQUE,
       "UNIQUE constraint failed: rates.state, rates.tax_year, rates.kind",
       "Another record already has this state, tax year and kind."},
      {SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: services.id",
       "Another record already has this id."},
      {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: index 'by_name'",
       "Another record already has this value."},
      {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: invoices.balance_due",
       "A value for the balance due is required."},
      {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed", "A required value is missing."},
      {SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed",
       "The record this refers to does not exist, or other records still refer to this one."},
      {SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: amount >= 0",
       "A value is outside what this record allows."},
      {SQLITE_CONSTRAINT_TRIGGER, "a trigger refused it",
       "The change does not fit the records already kept, so it was not saved."},
      {SQLITE_MISMATCH, "datatype mismatch", "A value is not of the kind that is kept there."},
      {SQLITE_TOOBIG, "string or blob too big", "A value is too large to keep."},
      {SQLITE_BUSY, "database is locked",
       "The company file is busy with another task. Try again in a moment."},
      {SQLITE_LOCKED_SHAREDCACHE, "database table is locked",
       "The company file is busy with another task. Try again in a moment."},
      {SQLITE_READONLY, "attempt to write a readonly database",
       "The company file cannot be written to, so the change was not saved."},
      {SQLITE_FULL, "database or disk is full",
       "The disk is full, so the change was not saved. Free some space and try again."},
      {SQLITE_IOERR_WRITE, "disk I/O error",
       "The company file could not be read or written because of a disk error."},
      {SQLITE_CANTOPEN, "unable to open database file", "The company file could not be opened."},
      {SQLITE_ERROR, "no such table: invoices", fault},
      {SQLITE_RANGE, "cannot bind parameter 3: column index out of range", fault},
      {SQLITE_MISUSE, "bad parameter or other API misuse", fault},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sqlite);
    // Emptied for each row, so the count of one below belongs to this error alone.
    logged.clear();
    const AppError e = from_db_error(DbError{c.code, c.sqlite});
    // The values given broke a rule of the records: the one asking can mend them.
    const int constraint = c.code == SQLITE_CONSTRAINT_TRIGGER ? 0 : c.code & 0xff;
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and
    // 2067 & 0xff is 19, SQLITE_CONSTRAINT. The trigger code is set to 0 beforehand, so a
    // trigger's refusal is expected as a Database error although it is a constraint code too.
    if (constraint == SQLITE_CONSTRAINT) {
      EXPECT_EQ(e.kind, ErrorKind::Validation);
      EXPECT_EQ(e.to_string(), "Validation error: " + c.shown);
    } else {
      EXPECT_EQ(e.kind, ErrorKind::Database);
      EXPECT_EQ(e.to_string(), "Database error: " + c.shown);
    }
    // One error writes one log line, and that line keeps SQLite's wording, which the shown
    // sentence leaves out.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(c.sqlite), std::string::npos) << logged[0];
  }
  error_log::replace_sink(std::move(previous));
}

// The double nearest 1.005 lies slightly below it, and 1.005 * 100 gives 100.49999999999999, so a
// bare multiply and round would return 1.00. The rows demand the result a person expects from the
// decimal figure, 1.01, and the mirrored result for negatives.
TEST(Money, RoundsHalfAwayFromZero) {
  struct Case {
    double in, out;
  } cases[] = {{2.345, 2.35},   {-2.345, -2.35}, {1.005, 1.01},     {-1.005, -1.01},
               {0.125, 0.13},   {2.344, 2.34},   {0.0, 0.0},        {123456.785, 123456.79},
               {0.1 + 0.2, 0.3}, {10.0, 10.0},   {-0.004, -0.0},    {99.995, 100.0}};
  // EXPECT_DOUBLE_EQ treats 0.0 and -0.0 as equal, so the sign of a zero result is not pinned.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(money::round_cents(c.in), c.out) << c.in;
}

// A cap's fraction of a cent is dropped, never rounded up, but a figure that is whole cents in
// decimal keeps its last cent though the double holds a hair less (0.29 * 100 is 28.999...).
TEST(Money, TruncatingDropsTheFractionOfACentOnly) {
  // 0.25 * 300.28 must stay 75.07 while 75.069 drops to 75.06: the allowance for binary error has
  // to be far smaller than a tenth of a cent. 2.0 / 3 gives 0.66 here, where rounding would give
  // 0.67.
  struct Case {
    double in, out;
  } cases[] = {
      {1.159, 1.15},   {0.29, 0.29}, {0.25 * 1.16, 0.29},    {2.0 / 3, 0.66},
      {0.009, 0.0},    {0.0, 0.0},   {1234.5678, 1234.56},   {0.1 + 0.2, 0.3},
      {100.0, 100.0},  {1e-12, 0.0}, {0.25 * 300.28, 75.07}, {0.5 * 300.34, 150.17},
      {75.069, 75.06},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(money::truncate_cents(c.in), c.out) << c.in;
}

// 10.004 is 0.4 of a cent away and counts as equal; 10.006 is 0.6 away and does not.
TEST(Money, AmountsWithinHalfACentAreEqual) {
  EXPECT_TRUE(money::same_amount(10.0, 10.004));
  EXPECT_TRUE(money::same_amount(0.1 + 0.2, 0.3));
  EXPECT_FALSE(money::same_amount(10.0, 10.006));
  EXPECT_FALSE(money::same_amount(10.0, 9.99));
}

// Each test's edge is half a cent exactly; the table pins which side of it each one counts, on
// values a sum of doubles really produces.
TEST(Money, HalfCentTestsKeepTheirEdges) {
  // NaN fails all five tests. Code that negates one of them therefore lets NaN through:
  // !is_positive(nan) is true.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double a;
    // The columns differ at the edge itself. At 0.005, is_zero and is_positive are both false,
    // while within_half_cent and reaches_cent are true; at -0.005 is_negative is still false.
    // Swapping one test for another thus changes what happens to an exact half cent.
    bool zero, within, positive, reaches, negative;
  };
  const Case cases[] = {
      {0.0, true, true, false, false, false},
      {0.1 + 0.2 - 0.3, true, true, false, false, false},
      {1.005 - 1.0, true, true, false, false, false},  // 0.00499999...
      {0.005, false, true, false, true, false},
      {0.0051, false, false, true, true, false},
      {0.01, false, false, true, true, false},
      {-0.005, false, true, false, false, false},
      {-0.0051, false, false, false, false, true},
      {-1.0, false, false, false, false, true},
      {nan, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(money::is_zero(c.a), c.zero) << c.a;
    EXPECT_EQ(money::within_half_cent(c.a), c.within) << c.a;
    EXPECT_EQ(money::is_positive(c.a), c.positive) << c.a;
    EXPECT_EQ(money::reaches_cent(c.a), c.reaches) << c.a;
    EXPECT_EQ(money::is_negative(c.a), c.negative) << c.a;
  }
}

// The comparison is signed, not by size: -5.00 exceeds -5.01 because it is a cent higher. NaN
// exceeds nothing, so this test does not keep it out; check_amount does.
TEST(Money, AnAmountExceedsABalanceOnlyByMoreThanHalfACent) {
  struct Case {
    double amount, balance;
    bool exceeds;
  };
  const Case cases[] = {
      {100.0, 100.0, false},
      {100.004, 100.0, false},
      {100.01, 100.0, true},
      {0.1 + 0.2, 0.3, false},
      {-5.0, -5.01, true},
      {std::numeric_limits<double>::quiet_NaN(), 0.0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(money::exceeds(c.amount, c.balance), c.exceeds) << c.amount;
}

// Amounts are rounded to cents first and then held against the bound, which is why
// 999,999,999,999.991 is taken and .995 is not. The bound of 99,999,999,999,999 cents times 64 is
// about 6.4e15, still under 2^53 (about 9.0e15), up to which a double holds every whole number.
TEST(Money, TheBooksTakeFiniteAmountsUpToTheBoundInExactCents) {
  const double inf = std::numeric_limits<double>::infinity();
  // One column drives three functions: to_cents returns this value, and is_bookable and
  // check_amount accept exactly the inputs that have one. 9.2e16 would still fit in 64 bits as
  // cents, so it shows that the bound refuses it and not the integer type.
  struct Case {
    double in;
    std::optional<std::int64_t> cents;
  } cases[] = {
      {0.0, 0},
      {-2.345, -235},
      {999'999'999'999.99, 99'999'999'999'999},
      {-999'999'999'999.99, -99'999'999'999'999},
      {999'999'999'999.991, 99'999'999'999'999},  // rounds to the bound
      {999'999'999'999.995, std::nullopt},        // rounds past it
      {1'000'000'000'000.0, std::nullopt},
      {9.2e16, std::nullopt},
      {1e308, std::nullopt},
      {-1e308, std::nullopt},
      {inf, std::nullopt},
      {-inf, std::nullopt},
      {std::nan(""), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(money::to_cents(c.in), c.cents) << c.in;
    EXPECT_EQ(money::is_bookable(c.in), c.cents.has_value()) << c.in;
    const auto checked = money::check_amount(c.in, "Amount");
    EXPECT_EQ(checked.has_value(), c.cents.has_value()) << c.in;
    // The label passed in opens the message, so callers supply the field's name as the user knows
    // it.
    if (!checked) {
      EXPECT_EQ(checked.error().message,
                "Amount must be a number no larger than 999,999,999,999.99 either way");
    }
  }
  // The bound keeps cents exact in a double with room for many entries' worth of balance.
  EXPECT_LT(static_cast<double>(money::kMaxCents) * 64, 9007199254740992.0);
}

// Runs every checker through the same loop with its own accepted and refused values. The label is
// "Hours" throughout, which is why the messages for rates and quantities start with that word too.
TEST(Money, EachKindOfFigureHasItsOwnBound) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  using Check = Status (*)(double, std::string_view);
  struct Kind {
    const char* name;
    // A plain function pointer. check_percent takes a third argument for its upper bound, and a
    // default argument is not part of a pointer's type, so the table wraps it in a lambda without
    // captures, which converts to this type.
    Check check;
    std::vector<double> taken, refused;
    const char* refusal;
  };
  // `taken` includes the bound itself and `refused` a value just past it, so moving a limit or
  // changing <= to < fails a row. -0.0 must pass even where the range starts at 0. The limit on
  // hours is a leap year's: 366 × 24 = 8,784.
  const Kind kinds[] = {
      {"hours", money::check_hours,
       {0, -0.0, 40, 8'784, -8'784, 5e-324},
       {8'784.001, -8'784.001, 1e308, -1e308, 9.2e18, inf, -inf, nan},
       "Hours must be a number of hours no larger than 8,784 (a year's) either way"},
      {"pay rate", money::check_pay_rate,
       {0, -0.0, 25.5, 9'999'999.99, -9'999'999.99},
       {10'000'000, -10'000'000, 1e308, 9.2e18, inf, nan},
       "Hours must be a number no larger than 9,999,999.99 either way"},
      {"multiplier", money::check_multiplier,
       {0, -0.0, 1.5, 10},
       {-0.01, 10.01, 1e308, -1e308, inf, nan},
       "Hours must be a multiplier from 0 to 10"},
      {"percent", [](double v, std::string_view l) { return money::check_percent(v, l); },
       {0, -0.0, 12.5, 100},
       {-0.01, 100.01, 1e308, -1e308, inf, nan},
       "Hours must be between 0 and 100"},
      {"rate", money::check_rate,
       {0, -0.0, 0.062, 1},
       {-0.0001, 1.0001, 6.2, 1e308, -inf, nan},
       "Hours must be a rate from 0 to 1 (0% to 100%)"},
      {"quantity", money::check_quantity,
       {0, -0.0, 0.001, 999'999'999, -999'999'999},
       {999'999'999.01, -1e9, 1e308, 9.2e18, inf, nan},
       "Hours must be a number no larger than 999,999,999 either way"},
  };
  for (const auto& k : kinds) {
    for (double v : k.taken) EXPECT_TRUE(k.check(v, "Hours")) << k.name << " " << v;
    for (double v : k.refused) {
      auto r = k.check(v, "Hours");
      // Stops the test here if the value was accepted, as the next line reads an error that a
      // success does not hold.
      ASSERT_FALSE(r) << k.name << " " << v;
      EXPECT_EQ(r.error().message, k.refusal) << k.name << " " << v;
    }
  }
  // A bound of its own for a percentage that may pass 100.
  EXPECT_TRUE(money::check_percent(250, "Match", 1000));
  // The bound given replaces 100 in the message as well as in the check.
  EXPECT_EQ(money::check_percent(1000.5, "Match", 1000).error().message,
            "Match must be between 0 and 1000");
  // The bounds keep a year of hours at the top rate and multiplier, and the largest quantity at
  // a cent, within what the books hold.
  EXPECT_TRUE(money::is_bookable(money::kMaxHours * money::kMaxPayRate * money::kMaxMultiplier));
  // A cent each on 999,999,999 units is 9,999,999.99, and 8,784 hours at 9,999,999.99 times 10 is
  // 878,399,999,121.60. Both stay under 999,999,999,999.99, but the second uses most of that room,
  // so raising any of its three bounds can break it.
  EXPECT_TRUE(money::is_bookable(money::kMaxQuantity * 0.01));
}

TEST(Money, NumbersPastADoubleNeverReachAFigure) {
  // The page's JSON cannot carry an infinity or NaN: text that would parse to one is not JSON,
  // so only finite numbers, -0 and the tiniest fractions reach the checks above.
  for (const char* text : {R"({"bonus": 1e999})", R"({"bonus": -1e999})", R"({"bonus": NaN})",
                           R"({"bonus": Infinity})"})
    EXPECT_FALSE(parse_json_without_repeated_keys(text).value) << text;
  // The other side of the limit: the largest finite double, negative zero, the smallest fraction a
  // double can hold, and the largest unsigned 64-bit integer. All are valid JSON and must be read.
  for (const char* text : {R"({"bonus": 1.7976931348623157e308})", R"({"bonus": -0.0})",
                           R"({"bonus": 5e-324})", R"({"bonus": 18446744073709551615})"}) {
    const auto parsed = parse_json_without_repeated_keys(text);
    ASSERT_TRUE(parsed.value) << text;
    // The integer is converted to double here as well, and the result is still finite.
    EXPECT_TRUE(std::isfinite((*parsed.value)["bonus"].get<double>())) << text;
  }
}

// Signed overflow is undefined in C++, so add_cents answers nullopt when the sum would not fit.
// Operands of opposite sign cannot overflow, hence min + max is simply -1.
TEST(Money, SumsOfCentsAreChecked) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(money::add_cents(2, 3), 5);
  EXPECT_EQ(money::add_cents(max, 0), max);
  EXPECT_EQ(money::add_cents(max, 1), std::nullopt);
  EXPECT_EQ(money::add_cents(min, -1), std::nullopt);
  EXPECT_EQ(money::add_cents(min, max), -1);
}

// The strict check: four, two and two digits with dashes, no spaces around them, and a day the
// calendar has. 2000 is a leap year and 2100 is not, so the century rule counts.
TEST(Dates, OnlyZeroPaddedRealDaysParse) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"2024-02-29", true},  {"2023-02-29", false}, {"2024-3-5", false},
               {"2024-03-05", true},  {"2024-13-01", false}, {"2024-00-10", false},
               {"2024-01-32", false}, {" 2024-01-01", false}, {"2024-01-01 ", false},
               {"2024/01/01", false}, {"", false},           {"20240101", false},
               {"2100-02-29", false}, {"2000-02-29", true},  {"2024-1a-01", false}};
  for (const auto& c : cases) EXPECT_EQ(dates::is_valid(c.text), c.ok) << c.text;
  auto d = dates::parse("2024-03-05");
  // parse returns an empty optional for bad text, so it is checked before being dereferenced;
  // format then has to give the same text back.
  ASSERT_TRUE(d);
  EXPECT_EQ(dates::format(*d), "2024-03-05");
}

// A looser check than is_valid: "2025-02-30" and "2025-1-5" pass here, so an accepted text may
// still fail dates::parse. The message depends on how far the text gets. Blank text is empty, a
// wrong number of dash-separated parts is a format error, and three parts that are not numbers in
// range are an invalid date. "2025-01-" has three parts, the last one empty, so it gets the third
// message.
TEST(Dates, ValidateDateIsLooseAboutPaddingAndMonthLength) {
  // A null message means that the value is accepted.
  const std::pair<const char*, const char*> cases[] = {
      {"2025-02-30", nullptr},
      {"2025-1-5", nullptr},
      {"+2025-01-05", nullptr},
      {"2025-01-05", nullptr},
      {"   ", "Due cannot be empty"},
      {"2025/01/05", "Due must be in YYYY-MM-DD format"},
      {"2025-01-05-1", "Due must be in YYYY-MM-DD format"},
      {" 2025-01-05", "Due must be a valid date in YYYY-MM-DD format"},
      {"1899-01-01", "Due must be a valid date in YYYY-MM-DD format"},
      {"2101-01-01", "Due must be a valid date in YYYY-MM-DD format"},
      {"2025-00-10", "Due must be a valid date in YYYY-MM-DD format"},
      {"2025-01-32", "Due must be a valid date in YYYY-MM-DD format"},
      {"2025-01-", "Due must be a valid date in YYYY-MM-DD format"},
      {"2025-0x1-05", "Due must be a valid date in YYYY-MM-DD format"},
  };
  for (const auto& [value, message] : cases) {
    auto r = dates::validate_date(value, "Due");
    if (message) {
      ASSERT_FALSE(r) << value;
      EXPECT_EQ(r.error().to_string(), std::string("Validation error: ") + message);
    } else {
      EXPECT_TRUE(r) << value;
    }
  }
}

// Months 0 and 13 answer 28 and do not fail, so a caller that needs a real month has to check it
// separately.
TEST(Dates, DaysInMonthFollowTheCalendar) {
  struct Case {
    int year;
    unsigned month;
    unsigned days;
  } cases[] = {
      {2024, 2, 29}, {2023, 2, 28}, {2000, 2, 29}, {1900, 2, 28}, {2023, 12, 31},
      {2023, 4, 30}, {2023, 1, 31}, {2023, 0, 28}, {2023, 13, 28},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dates::days_in_month(c.year, c.month), c.days) << c.year << "-" << c.month;
}

// Results must stay within years 0001 to 9999, the range four digits can write; anything outside
// gives nullopt. 3,000,000 days is over 8,200 years, which takes 2024 past 9999.
TEST(Dates, DaysAreAddedWithinTheYearsADateIsWrittenWith) {
  struct Case {
    const char* from;
    // Wide on purpose: 5,000,000,000 does not fit in a 32-bit int, so add_days has to judge the
    // range before it narrows the count.
    long long days;
    std::optional<std::string> to;
  } cases[] = {
      {"2024-02-28", 1, "2024-02-29"},    {"2023-02-28", 1, "2023-03-01"},
      {"2024-12-31", 1, "2025-01-01"},    {"2024-03-01", -1, "2024-02-29"},
      {"2024-01-15", 0, "2024-01-15"},    {"9999-12-31", 0, "9999-12-31"},
      {"9999-12-31", 1, std::nullopt},    {"0001-01-01", -1, std::nullopt},
      {"2024-01-01", 3'000'000, std::nullopt}, {"2024-01-01", 5'000'000'000LL, std::nullopt},
      {"2024-01-01", -5'000'000'000LL, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto from = dates::parse(c.from);
    ASSERT_TRUE(from) << c.from;
    const auto to = dates::add_days(*from, c.days);
    // Both sides are compared as optional text, so a failure shows dates and a refusal compares
    // equal to nullopt.
    EXPECT_EQ(to ? std::optional(dates::format(*to)) : std::nullopt, c.to) << c.from << " + " << c.days;
  }
}

// Spaces around a stored date are ignored and the day loses its leading zero. Text that does not
// name a real day comes back unchanged, so "2023-02-29" is not shifted to March 1.
TEST(Dates, PrintedAsTheScreensShowThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"2025-03-07", "Mar 7, 2025"}, {" 2025-12-31 ", "Dec 31, 2025"}, {"2024-02-29", "Feb 29, 2024"},
      {"2026-01-10", "Jan 10, 2026"},
      // What is no calendar date is printed as it is stored, never as a guess.
      {"2025-13-07", "2025-13-07"}, {"2023-02-29", "2023-02-29"}, {"soon", "soon"}, {"", ""},
  };
  for (const auto& [stored, printed] : cases) EXPECT_EQ(dates::display(stored), printed) << stored;
}

TEST(Clock, CanBePinnedAndReleased) {
  using namespace std::chrono;
  // Noon UTC keeps the local date the same in every time zone the tests run in.
  clock::set_fixed(sys_days{2024y / March / 15} + 12h);
  EXPECT_EQ(clock::today_text(), "2024-03-15");
  // The pin applies to everything that asks this clock, so it has to be released before later
  // tests rely on today's date.
  clock::set_fixed(std::nullopt);
  EXPECT_NE(clock::today_text(), "2024-03-15");
}

namespace {
// One field of each sort that matters here: an integer, a text, an optional and a floating-point
// amount.
struct Sample {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> memo;
  double amount = 0;
};
// The JSON library finds a type's conversions through the type's own namespace, so this stands
// beside Sample in the unnamed one. The fields are listed in the order in which they are written.
VQ_TEST_JSON_RECORD(Sample, id, name, memo, amount)
}  // namespace

// Comparing the dumped text pins the key order and the null as well as the values; a check by key
// would miss a field written in the wrong place or an absent one left out.
TEST(JsonRecord, WritesEveryFieldInDeclarationOrderWithNullForAbsent) {
  const json j = Sample{7, "Widget", std::nullopt, 12.5};
  EXPECT_EQ(j.dump(), R"({"id":7,"name":"Widget","memo":null,"amount":12.5})");
  // The amount is a JSON integer here and must still load into the double.
  const Sample back = json::parse(R"({"id":1,"name":"x","memo":"m","amount":2})").get<Sample>();
  EXPECT_EQ(back.memo, "m");
  EXPECT_EQ(back.amount, 2.0);
}

namespace {
// `depth` lists in one another around a 1, or objects each holding the next under "a".
std::string nested_text(std::size_t depth, bool objects) {
  std::string text;
  // Two levels give [[1]] or {"a":{"a":1}}. The 1 is a plain value and adds no level, so `depth`
  // is exactly what the reader counts.
  for (std::size_t i = 0; i < depth; ++i) text += objects ? "{\"a\":" : "[";
  text += "1";
  for (std::size_t i = 0; i < depth; ++i) text += objects ? "}" : "]";
  return text;
}
}  // namespace

// The strict reader has to agree with the library's parser on ordinary input, including an integer
// of 64 unsigned bits, an escaped letter and empty containers. "z" coming before "a" shows that
// keys are not sorted.
TEST(StrictJson, ReadsADocumentAsTheLibraryDoesKeepingKeyOrder) {
  const std::string text =
      R"({"z":1,"a":[true,null,-2,18446744073709551615,1.5e3,"caf\u00e9",{}],"m":{"k":[[]]}})";
  const auto parsed = parse_json_without_repeated_keys(text);
  ASSERT_TRUE(parsed.value) << parsed.problem;
  EXPECT_EQ(*parsed.value, json::parse(text));
  EXPECT_EQ(parsed.value->dump(), json::parse(text).dump());
  EXPECT_EQ(parsed.value->begin().key(), "z");
  EXPECT_TRUE(parsed.problem.empty());
}

TEST(StrictJson, RefusesWhatIsNotOneUnambiguousShallowDocument) {
  const std::string too_deep = "the text holds lists or objects nested more than 64 levels deep";
  struct Case {
    std::string text;
    // Also decides the other expectations: a value is present exactly when this is empty.
    std::string problem;  // empty: read
  };
  // Positions count from 1. {"id":1, has 8 characters, so the text ends where character 9 should
  // be; in "[1] 2" the stray 2 is character 5. The million opening brackets are never closed, yet
  // the answer is "too deep" and not "not valid", because the limit is applied during reading and
  // not after a full parse.
  const std::vector<Case> cases = {
      {"", "the text is empty"},
      {" \n\t", "the text is empty"},
      {R"({"id":1,)", "the text is not valid JSON (at character 9)"},
      {"[1] 2", "the text is not valid JSON (at character 5)"},
      {R"({"id":1,"id":2})", R"(the text repeats the key "id" in one object)"},
      // The same key in two objects is no repetition.
      {R"([{"id":1},{"id":2}])", ""},
      {R"({"a":{"id":1},"b":{"id":2}})", ""},
      {R"({"a":{"b":1,"b":2}})", R"(the text repeats the key "b" in one object)"},
      {nested_text(kMaxJsonDepth, false), ""},
      {nested_text(kMaxJsonDepth, true), ""},
      {nested_text(kMaxJsonDepth + 1, false), too_deep},
      {nested_text(kMaxJsonDepth + 1, true), too_deep},
      // Far past the limit: refused as soon as the limit is passed, nothing deeper is read.
      {nested_text(5000, false), too_deep},
      {nested_text(5000, true), too_deep},
      {std::string(1000000, '['), too_deep},
      // Depth is nesting, not the number of lists side by side.
      {"[" + std::string(10000, ' ') + nested_text(10, false) + ",[],[[]],{}]", ""},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_json_without_repeated_keys(c.text);
    EXPECT_EQ(parsed.problem, c.problem) << c.text.substr(0, 60);
    EXPECT_EQ(parsed.value.has_value(), c.problem.empty()) << c.text.substr(0, 60);
    // Callers can tell this refusal from the others without comparing message text; repeated_key
    // below does the same for repeated keys.
    EXPECT_EQ(refused_as_too_deep(parsed, kMaxJsonDepth), c.problem == too_deep) << c.text.substr(0, 60);
    EXPECT_EQ(parsed.repeated_key, c.problem.find("repeats") != std::string::npos);
  }
  // A reader may allow one level more, for a message that wraps the arguments in an object.
  EXPECT_TRUE(parse_json_nested_at_most(nested_text(kMaxJsonDepth + 1, true), kMaxJsonDepth + 1).value);
  // The message quotes the limit that was passed in, not the default of 64.
  EXPECT_EQ(parse_json_nested_at_most(nested_text(3, false), 2).problem,
            "the text holds lists or objects nested more than 2 levels deep");
}

// The size matters: comparing each new key with all earlier ones would take about 20 billion
// comparisons for 200,000 keys, so the search for repeats needs a faster lookup.
TEST(StrictJson, AnObjectOfManyKeysIsReadWhole) {
  std::string text = "{";
  // The comma goes before every entry except the first, so none trails at the end.
  for (int i = 0; i < 200000; ++i) text += fmt::format("{}\"k{}\":{}", i ? "," : "", i, i);
  text += "}";
  const auto parsed = parse_json_without_repeated_keys(text);
  ASSERT_TRUE(parsed.value) << parsed.problem;
  ASSERT_EQ(parsed.value->size(), 200000u);
  EXPECT_EQ((*parsed.value)["k199999"], 199999);
  EXPECT_EQ(parsed.value->begin().key(), "k0");
}

TEST(StrictJson, NestedDeeperThanCountsListsAndObjects) {
  // Builds from the inside out, wrapping the value in a list on even steps and an object on odd
  // ones: deep(2) is {"k":["leaf"]}. Moving the inner value avoids copying the whole tree at each
  // step, which matters at 100,000 levels.
  const auto deep = [](std::size_t depth) {
    json v = "leaf";
    for (std::size_t i = 0; i < depth; ++i) {
      json outer = i % 2 ? json::object() : json::array();
      if (i % 2)
        outer["k"] = std::move(v);
      else
        outer.push_back(std::move(v));
      v = std::move(outer);
    }
    return v;
  };
  // A plain value has depth 0 and an empty list depth 1. The limit is inclusive, so a list is
  // within 1 but deeper than 0.
  EXPECT_FALSE(nested_deeper_than(json(5), 0));
  EXPECT_FALSE(nested_deeper_than(json::array(), 1));
  EXPECT_TRUE(nested_deeper_than(json::array(), 0));
  EXPECT_FALSE(nested_deeper_than(deep(64), 64));
  EXPECT_TRUE(nested_deeper_than(deep(65), 64));
  // The answer is settled at level 65, so the check has no need to go down the rest.
  EXPECT_TRUE(nested_deeper_than(deep(100000), 64));
  // The deep branch is found beside shallow ones, wherever it sits.
  json wide = json::array({1, json::object({{"a", 2}}), json::array()});
  // The surrounding list is a level of its own: 1 + 64 = 65, which is over 64 but not over 65.
  wide.push_back(deep(64));
  EXPECT_TRUE(nested_deeper_than(wide, 64));
  EXPECT_FALSE(nested_deeper_than(wide, 65));
}
