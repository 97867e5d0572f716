// The one reader of remote arguments: its texts, the object and array forms, defaults, integer
// bounds and nested records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary/remote_args.h"
#include "boundary/wire.h"

namespace velquorn::test {
namespace {

namespace args = boundary::args;
using args::Field;
using args::Presence;
using args::Type;

struct Case {
  const char* input;
  json read;                 // the record read, when there is no refusal
  std::string refusal = {};  // the reader's text
};

void check(const args::Schema& schema, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto got = args::read(schema, json::parse(c.input));
    if (c.refusal.empty()) {
      ASSERT_TRUE(got) << c.input << ": " << got.error();
      EXPECT_EQ(*got, c.read) << c.input;
    } else {
      ASSERT_FALSE(got) << c.input << " read as " << got->dump();
      EXPECT_EQ(got.error(), c.refusal) << c.input;
    }
  }
}

TEST(RemoteArgs, IdArgsTexts) {
  check(args::kIdArgs,
        {
            {R"({"id":7})", json{{"id", 7}}},
            {R"({"id":7,"name":"x","other":[1]})", json{{"id", 7}}},
            {R"([7])", json{{"id", 7}}},
            {R"({"id":-3})", json{{"id", -3}}},
            {R"({"id":9223372036854775807})", json{{"id", 9223372036854775807LL}}},
            {R"({})", nullptr, "missing field `id`"},
            {R"({"ID":7})", nullptr, "missing field `id`"},
            {R"([])", nullptr, "invalid length 0, expected struct IdArgs with 1 element"},
            {R"([7,8])", nullptr, "invalid length 2, expected fewer elements in array"},
            {R"(7)", nullptr, "invalid type: integer `7`, expected struct IdArgs"},
            {R"(null)", nullptr, "invalid type: null, expected struct IdArgs"},
            {R"("7")", nullptr, "invalid type: string \"7\", expected struct IdArgs"},
            {R"({"id":"7"})", nullptr, "invalid type: string \"7\", expected i64"},
            {R"({"id":5.0})", nullptr, "invalid type: floating point `5.0`, expected i64"},
            {R"({"id":5e2})", nullptr, "invalid type: floating point `500.0`, expected i64"},
            {R"({"id":1.5})", nullptr, "invalid type: floating point `1.5`, expected i64"},
            {R"({"id":true})", nullptr, "invalid type: boolean `true`, expected i64"},
            {R"({"id":null})", nullptr, "invalid type: null, expected i64"},
            {R"({"id":[1]})", nullptr, "invalid type: sequence, expected i64"},
            {R"({"id":{}})", nullptr, "invalid type: map, expected i64"},
            {R"({"id":9223372036854775808})", nullptr,
             "invalid value: integer `9223372036854775808`, expected i64"},
        });
}

constexpr std::string_view kFrequencies[] = {"weekly", "monthly", "yearly"};
constexpr Field kLineFields[] = {{.name = "account_id", .type = Type::i64},
                                 {.name = "amount", .type = Type::f64}};
const args::Schema kLine{"Line", kLineFields};
constexpr Field kLineItem{.name = "line", .type = Type::record, .record = &kLine};
constexpr Field kScheduleFields[] = {
    {.name = "name", .type = Type::text},
    {.name = "count", .type = Type::i32},
    {.name = "memo", .type = Type::text, .presence = Presence::optional},
    {.name = "lines", .type = Type::list, .item = &kLineItem},
    {.name = "frequency", .type = Type::word, .presence = Presence::defaulted,
     .default_json = R"("monthly")", .words = kFrequencies},
    {.name = "active", .type = Type::boolean, .presence = Presence::defaulted, .default_json = "true"},
};
const args::Schema kSchedule{"ScheduleArgs", kScheduleFields};

constexpr Field kRefundFields[] = {
    {.name = "credit_id", .type = Type::i64},
    {.name = "amount", .type = Type::f64},
    {.name = "date", .type = Type::text},
    {.name = "memo", .type = Type::text, .presence = Presence::optional},
    {.name = "method", .type = Type::text, .presence = Presence::defaulted, .default_json = R"("check")"},
    {.name = "account_id", .type = Type::i64, .presence = Presence::optional},
};
const args::Schema kRefund{"RefundArgs", kRefundFields};

TEST(RemoteArgs, AnArrayMayLeaveOutTheTrailingMembersAnObjectMayLeaveOut) {
  const json bare = {{"credit_id", 1}, {"amount", 5}, {"date", "2026-12-01"}, {"memo", nullptr},
                     {"method", "check"}, {"account_id", nullptr}};
  json memo = bare;
  memo["memo"] = "m";
  json cash = memo;
  cash["method"] = "cash";
  check(kRefund,
        {
            {R"([1,5,"2026-12-01"])", bare},
            {R"([1,5,"2026-12-01",null])", bare},
            {R"([1,5,"2026-12-01","m"])", memo},
            {R"([1,5,"2026-12-01","m","cash"])", cash},
            {R"([1,5,"2026-12-01",null,"check",null])", bare},
            {R"({"credit_id":1,"amount":5,"date":"2026-12-01"})", bare},
            // The required members stay required in either form.
            {R"([1,5])", nullptr, "invalid length 2, expected struct RefundArgs with 6 elements"},
            {R"({"credit_id":1,"amount":5})", nullptr, "missing field `date`"},
            {R"([1,5,"2026-12-01",null,null])", nullptr, "invalid type: null, expected a string"},
        });
}

TEST(RemoteArgs, ARecordWithOptionalsDefaultsWordsListsAndNesting) {
  const json lines = json::array({json{{"account_id", 4}, {"amount", 12.5}}});
  const json full = {{"name", "Rent"}, {"count", 3}, {"memo", nullptr}, {"lines", lines},
                     {"frequency", "monthly"}, {"active", true}};
  json weekly = full;
  weekly["frequency"] = "weekly";
  weekly["memo"] = "m";
  weekly["active"] = false;
  json integral_amount = full;
  integral_amount["lines"][0]["amount"] = 12.0;
  check(kSchedule,
        {
            // Object form: optional and defaulted members may be left out.
            {R"({"name":"Rent","count":3,"lines":[{"account_id":4,"amount":12.5}]})", full},
            {R"({"name":"Rent","count":3,"memo":null,"lines":[[4,12.5]]})", full},
            {R"({"lines":[{"amount":12,"account_id":4}],"count":3,"name":"Rent"})", integral_amount},
            {R"({"name":"Rent","count":3,"memo":"m","lines":[[4,12.5]],"frequency":"weekly","active":false})",
             weekly},
            // Array form: every member in order, optional ones as null; trailing defaults may go.
            {R"(["Rent",3,null,[[4,12.5]]])", full},
            {R"(["Rent",3,null,[[4,12.5]],"monthly"])", full},
            {R"(["Rent",3,"m",[[4,12.5]],"weekly",false])", weekly},
            {R"(["Rent",3,[[4,12.5]]])", nullptr,
             "invalid length 3, expected struct ScheduleArgs with 6 elements"},
            {R"(["Rent",3,null,[],"weekly",true,1])", nullptr,
             "invalid length 7, expected fewer elements in array"},
            // A defaulted member given as null is a wrong type, not the default.
            {R"({"name":"Rent","count":3,"lines":[],"active":null})", nullptr,
             "invalid type: null, expected a boolean"},
            {R"({"name":"Rent","count":3,"lines":[],"frequency":"daily"})", nullptr,
             "unknown variant `daily`, expected one of `weekly`, `monthly`, `yearly`"},
            {R"({"name":"Rent","count":3,"lines":[],"frequency":7})", nullptr,
             "invalid type: integer `7`, expected a string"},
            {R"({"name":"Rent","count":2147483647,"lines":{}})", nullptr,
             "invalid type: map, expected a sequence"},
            {R"({"name":"Rent","count":3,"lines":[{"account_id":4}]})", nullptr,
             "missing field `amount`"},
            {R"({"name":"Rent","count":3,"lines":[{"account_id":4,"amount":"12"}]})", nullptr,
             "invalid type: string \"12\", expected f64"},
            {R"({"name":"Rent","count":3,"lines":[7]})", nullptr,
             "invalid type: integer `7`, expected struct Line"},
            // 32-bit bounds.
            {R"({"name":"Rent","count":2147483648,"lines":[]})", nullptr,
             "invalid value: integer `2147483648`, expected i32"},
            {R"({"name":"Rent","count":-2147483649,"lines":[]})", nullptr,
             "invalid value: integer `-2147483649`, expected i32"},
            {R"({"name":4,"count":3,"lines":[]})", nullptr, "invalid type: integer `4`, expected a string"},
        });
  auto low = args::read(kSchedule, json::parse(R"({"name":"a","count":-2147483648,"lines":[]})"));
  ASSERT_TRUE(low) << low.error();
  EXPECT_EQ((*low)["count"], -2147483648LL);
}

TEST(RemoteArgs, LongTextsAreCutInRefusals) {
  const std::string long_text(5000, 'z');
  auto got = args::read(args::kIdArgs, json{{"id", long_text}});
  ASSERT_FALSE(got);
  EXPECT_LT(got.error().size(), 100u);
  EXPECT_EQ(got.error(), "invalid type: string \"" + std::string(40, 'z') + "\u2026\", expected i64");
}

TEST(RemoteArgs, ARepeatedArgumentIsTheReadersRefusalNotAnUnreadableRequest) {
  // The request stays readable (its id is answered), and the operation refuses its arguments
  // with the reader's text.
  auto request = boundary::wire::read_boundary_request(R"({"id":4,"command":"get_vendor","args":{"id":1,"id":1}})");
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->id, 4u);
  EXPECT_EQ(request->command, "get_vendor");
  EXPECT_EQ(request->args_fault, "duplicate field `id`");
}

}  // namespace
}  // namespace velquorn::test
