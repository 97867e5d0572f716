// A date field or argument takes only what the strict parser takes, an optional one reads "" as
// none, and a text is refused above its bound: the same words whether the value came in a record
// or as a command's argument, and rows already stored read back as the text they hold.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "common/field_words.h"
#include "db/database.h"
#include "models/record_io.h"
#include "support/company_fixture.h"

namespace velquorn::date_text_test {

// Holds one field for each rule under test: a required date, an optional date, a text bounded
// through its key, a text with the general bound, and a text that sets its own.
struct Booking {
  Date booked_date;
  std::optional<Date> until_date;
  std::string company_name;
  std::optional<std::string> memo;
  std::optional<std::string> picture;
};
// Without at_most, picture would have no limit of its own to show; the cases below pass 10,000
// characters through it, while memo, declared without one, already stops at 4,000.
VQ_RECORD(Booking, query_rows, VQ_REQ(booked_date), VQ_OPT(until_date), VQ_REQ(company_name),
          VQ_OPT(memo), VQ_OPT(picture).at_most(10000));
VQ_RECORD_DEFINE(Booking)

namespace {

// The smallest input that reads: just the two required fields, with a leap day that really exists.
// Each case overwrites or adds one key, so a refusal can come only from that key.
json booking() { return {{"booked_date", "2024-02-29"}, {"company_name", "Acme"}}; }

TEST(FieldWords, AKeyIsNamedByItsWords) {
  // Words are split at underscores and at inner capitals alike, and only the first keeps a
  // capital: "asOfDate" gives "As of date". A key with no letters or digits, such as "_", falls
  // back to "The value" so that a refusal still has a subject.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"company_name", "Company name"}, {"asOfDate", "As of date"},
      {"payPeriodStart", "Pay period start"}, {"date", "Date"},
      {"w9_received_date", "W9 received date"}, {"_", "The value"}};
  for (const auto& [key, words] : cases) EXPECT_EQ(field_words::label(key), words) << key;
}

TEST(DateFields, ARecordTakesOnlyRealDaysAndReadsAnEmptyOptionalOneAsNone) {
  // 1,048,576 nines, to show that a refusal doesn't grow with the value it refuses.
  const std::string huge(1 << 20, '9');
  struct Case {
    std::string key;
    json value;
    std::string refusal;  // empty: read
    bool exact = true;    // else the value's quote is only begun here
  };
  // The value with a NUL inside is built with an explicit length of 12, ten for the date, one for
  // the NUL and one for the "x". Without the length the string would end at the NUL and be the
  // valid "2024-01-01". For the huge value, only the quote's first 40 nines are required.
  const std::vector<Case> cases = {
      {"booked_date", "2024-02-30", "Booked date must be a date written YYYY-MM-DD, not \"2024-02-30\"."},
      {"booked_date", "0000-00-00", "Booked date must be a date written YYYY-MM-DD, not \"0000-00-00\"."},
      {"booked_date", "", "Booked date must be a date written YYYY-MM-DD, not \"\"."},
      {"booked_date", " 2024-01-01", "Booked date must be a date written YYYY-MM-DD, not \" 2024-01-01\"."},
      {"booked_date", "2024-1-1", "Booked date must be a date written YYYY-MM-DD, not \"2024-1-1\"."},
      {"booked_date", std::string("2024-01-01\0x", 12),
       "Booked date must be a date written YYYY-MM-DD, not \"2024-01-01", false},
      {"booked_date", huge,
       "Booked date must be a date written YYYY-MM-DD, not \"" + std::string(40, '9'), false},
      {"until_date", "banana", "Until date must be a date written YYYY-MM-DD, not \"banana\"."},
      {"until_date", "2024-12-31", ""},
      {"until_date", "", ""},
      {"until_date", " \t ", ""},  // only white space is no date either
      {"until_date", nullptr, ""},
      {"booked_date", "   ", "Booked date must be a date written YYYY-MM-DD, not \"   \"."},
  };
  for (const auto& c : cases) {
    json in = booking();
    in[c.key] = c.value;
    // A new record for each case, so that an until_date read by an earlier case can't make a later
    // one look present.
    Booking b;
    const auto r = read_input(in, b);
    if (c.refusal.empty()) {
      ASSERT_TRUE(r) << c.key << " = " << c.value.dump() << ": " << r.error().message;
      if (c.key == "until_date") {
        // Of the until_date values that are read, just "2024-12-31" may leave a date behind; "",
        // white space and null must all leave the optional empty.
        EXPECT_EQ(b.until_date.has_value(), c.value == "2024-12-31")
            << "an empty or blank optional date is none, never the text ''";
      }
    } else {
      ASSERT_FALSE(r) << c.key << " = " << c.value.dump() << " was read";
      const std::string& message = r.error().message;
      if (c.exact) EXPECT_EQ(message, c.refusal);
      else EXPECT_TRUE(message.starts_with(c.refusal)) << message;
      EXPECT_LT(message.size(), 200u) << "a refusal repeats at most the start of the value";
    }
  }
}

TEST(TextFields, ATextAboveItsBoundIsRefusedByTheFieldsName) {
  struct Case {
    std::string key;
    std::size_t chars;
    std::string refusal;
  };
  // A name's bound is its key's (100), a memo's 4,000, and a field may say it holds more.
  const std::vector<Case> cases = {
      {"company_name", 100, ""},
      {"company_name", 101, "Company name can be at most 100 characters."},
      {"memo", 4000, ""},
      {"memo", 4001, "Memo can be at most 4000 characters."},
      {"memo", 1 << 20, "Memo can be at most 4000 characters."},
      {"picture", 10000, ""},
      {"picture", 10001, "Picture can be at most 10000 characters."},
  };
  for (const auto& c : cases) {
    json in = booking();
    // Characters, not bytes: each "é" is two bytes.
    std::string text;
    // 100 of these make 200 bytes, so a bound of 100 that counted bytes would refuse a name that
    // must be read. Each bound is tried exactly at its limit and one above it.
    for (std::size_t i = 0; i < c.chars; ++i) text += "\u00e9";
    in[c.key] = text;
    Booking b;
    const auto r = read_input(in, b);
    if (c.refusal.empty()) {
      EXPECT_TRUE(r) << c.key << " of " << c.chars << ": " << r.error().message;
    } else {
      ASSERT_FALSE(r) << c.key << " of " << c.chars << " characters was read";
      EXPECT_EQ(r.error().message, c.refusal);
    }
  }
}

// check_fields applies the same rules, with the same words, to a record filled in by code, where
// read_input has had no chance to refuse anything.
TEST(CheckedValues, ARecordBuiltFromAFileIsHeldToItsFieldsTypes) {
  Booking b;
  b.booked_date = "2024-03-01";
  b.company_name = "Acme";
  EXPECT_TRUE(check_fields(b));
  // Constructing a Date doesn't check the day: it keeps "2024-02-30" as text, and the refusal
  // comes from check_fields.
  b.until_date = Date("2024-02-30");
  auto r = check_fields(b);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Until date must be a date written YYYY-MM-DD, not \"2024-02-30\".");
  // The bad date is taken away before the long name is set, so the second refusal can be due to
  // the name alone.
  b.until_date.reset();
  b.company_name = std::string(101, 'x');
  r = check_fields(b);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Company name can be at most 100 characters.");
}

class StoredDates : public test::CompanyDbTest {};

TEST_F(StoredDates, ARowKeptBeforeDatesWereCheckedReadsAsItsText) {
  auto c = db->lock();
  // The row is made of literals, so no table or constraint has a say in it; the aliases give each
  // value the name of the field it belongs to.
  auto st = c.prepare(
      "SELECT '2024-02-30' AS booked_date, '' AS until_date, 'Acme' AS company_name, "
      "NULL AS memo, NULL AS picture");
  ASSERT_TRUE(st);
  auto row = st->step();
  // Two things can go wrong: the step itself may fail, or it may succeed and find no row. Both
  // must be ruled out before the row is mapped.
  ASSERT_TRUE(row && *row);
  const auto b = models::map_row<Booking>(*st);
  ASSERT_TRUE(b) << b.error().message;
  EXPECT_EQ(b->booked_date, "2024-02-30");
  // Here a stored '' stays a present, empty text, whereas read_input turns "" into none. Mapping a
  // row neither refuses nor tidies what is stored.
  ASSERT_TRUE(b->until_date.has_value());
  EXPECT_EQ(*b->until_date, "");
  json out;
  to_json(out, *b);
  EXPECT_EQ(out["booked_date"], "2024-02-30");
}

// A command's date and text arguments, read by the table for the page and the host alike.
class DateArguments : public ::testing::Test {
 protected:
  // The handler takes plain strings although two arguments are declared as dates, so the day has
  // to be checked before the handler runs. The declarations stand in the order of the handler's
  // parameters: day, until, name.
  DateArguments() {
    table.add(
        "book", {Area::sales, Effect::read}, app::CommandKind::Sync,
        [](std::string day, std::optional<std::string> until, std::string name) -> json {
          return json{{"day", day}, {"until", until ? json(*until) : json(nullptr)}, {"name", name}};
        },
        app::arg<Date>("asOfDate"), app::opt<Date>("endDate"), app::arg<std::string>("displayName"));
    table.freeze();
  }
  // Runs the command found in the table instead of the lambda itself, so the payload goes through
  // the table's own reading of arguments. The lookup is dereferenced unchecked because the
  // constructor has registered "book".
  app::CommandReply call(json args) {
    app::CommandCall c;
    c.name = "book";
    c.payload = std::move(args);
    return table.find("book")->run(c, states);
  }
  app::CommandTable table;
  app::StateRegistry states;
};

TEST_F(DateArguments, AnArgumentIsReadAsARecordsFieldIs) {
  struct Case {
    json args;
    std::string answer;  // the reply's body, or the refusal's reason after the frame
    bool ok;
  };
  // A refusal is checked at both ends, this opening and the reason that closes it; what stands
  // between them is left open.
  const std::string frame = "invalid args `";
  const std::vector<Case> cases = {
      {{{"asOfDate", "2024-12-31"}, {"displayName", "A"}},
       R"({"day":"2024-12-31","until":null,"name":"A"})", true},
      {{{"asOfDate", "2024-12-31"}, {"endDate", ""}, {"displayName", "A"}},
       R"({"day":"2024-12-31","until":null,"name":"A"})", true},
      {{{"asOfDate", "2024-12-31"}, {"endDate", "  "}, {"displayName", "A"}},
       R"({"day":"2024-12-31","until":null,"name":"A"})", true},
      {{{"asOfDate", "  "}, {"displayName", "A"}},
       "As of date must be a date written YYYY-MM-DD, not \"  \".", false},
      {{{"asOfDate", "banana"}, {"displayName", "A"}},
       "As of date must be a date written YYYY-MM-DD, not \"banana\".", false},
      {{{"asOfDate", ""}, {"displayName", "A"}},
       "As of date must be a date written YYYY-MM-DD, not \"\".", false},
      {{{"asOfDate", "2024-12-31"}, {"endDate", "2024-99-99"}, {"displayName", "A"}},
       "End date must be a date written YYYY-MM-DD, not \"2024-99-99\".", false},
      {{{"asOfDate", "2024-12-31"}, {"displayName", std::string(101, 'n')}},
       "Display name can be at most 100 characters.", false},
  };
  for (const auto& c : cases) {
    const auto reply = call(c.args);
    EXPECT_EQ(reply.ok, c.ok) << c.args.dump().substr(0, 200) << ": " << reply.body.substr(0, 200);
    if (c.ok) {
      // Compared as text, so the order of the keys counts too: day, until, name, as the handler
      // lists them.
      EXPECT_EQ(reply.body, c.answer);
    } else {
      EXPECT_TRUE(reply.body.starts_with(frame)) << reply.body;
      EXPECT_TRUE(reply.body.ends_with(c.answer)) << reply.body;
    }
  }
}

TEST_F(DateArguments, TheTableDescribesADateAndATextsBound) {
  const auto& args = table.find("book")->args;
  ASSERT_EQ(args.size(), 3u);
  // A date is still described as text in shape, with the flag telling it apart. The optional date
  // carries the flag as well, and the display name shows a bound of 100 though its declaration
  // states none.
  EXPECT_TRUE(args[0].date);
  EXPECT_EQ(args[0].shape, app::ArgShape::Text);
  EXPECT_TRUE(args[1].date);
  EXPECT_FALSE(args[2].date);
  EXPECT_EQ(args[2].max_chars, 100u);
}

}  // namespace
}  // namespace velquorn::date_text_test
