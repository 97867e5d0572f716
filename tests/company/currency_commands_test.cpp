// The currency, exchange-rate, class and location commands: what they answer, what they store,
// their audit rows, and what they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "commands/currency/currency_commands.h"
#include "common/text.h"
#include "commands/tracking/tracking_commands.h"
#include "company_test_support.h"
#include "services/currency/currency_service.h"
#include "services/tracking/tracking_service.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"

namespace velquorn::test {
namespace {

// The tests drive the commands by name through the table, with JSON arguments, then check up to
// three places: the reply, the stored rows and audit_log. Setup data mostly goes through the same
// commands, so it leaves audit rows of its own; tests that count history therefore take a baseline
// or allow for those rows. Raw SQL is used where a row must exist that no command here would
// create.
class CurrencyCommandsTest : public CommandDbTest {
 protected:
  // The base fixture is set up first, then both command families are registered, and freeze()
  // comes last. A further family belongs above the freeze() call.
  void SetUp() override {
    CommandDbTest::SetUp();
    register_currency_commands(table);
    register_tracking_commands(table);
    table.freeze();
  }

  // Builds the object the two rate-writing commands take under "rate". Codes go in exactly as
  // given, so a test can send lower-case ones, and there is no "id": tests of update_exchange_rate
  // add it themselves.
  json rate(std::string from, std::string to, double value, std::string date,
            std::string source = "manual") {
    return {{"from_currency_code", from}, {"to_currency_code", to}, {"rate", value},
            {"effective_date", date},     {"source", source}};
  }
  // Saves through the command rather than by SQL, so each call also writes one audit row for
  // exchange_rates.
  std::int64_t save_rate(json r) { return ok("create_exchange_rate", {{"rate", std::move(r)}})["id"].get<std::int64_t>(); }

  // Counts rows of every action for one table. The name is pasted into the SQL text, so pass plain
  // literals only.
  std::int64_t audit_rows(std::string_view table_name) {
    return integer(fmt::format("SELECT COUNT(*) FROM audit_log WHERE table_name = '{}'", table_name));
  }
};

// --- exchange rates ------------------------------------------------------------------------------

TEST_F(CurrencyCommandsTest, LookUpsAnswerTheRateOfTheDay) {
  // The two rows are deliberately not reciprocals: 1 / 1.25 is 0.8, while the stored USD to EUR
  // rate is 0.9. The number in an answer therefore tells which row it came from.
  const auto eur_usd = save_rate(rate("EUR", "USD", 1.25, "2024-01-01"));
  save_rate(rate("USD", "EUR", 0.9, "2024-06-01", "api"));
  struct Case {
    const char* from;
    const char* to;
    const char* date;
    double rate;
    const char* effective;
    const char* source;
  } cases[] = {
      // The direct row wins over the newer reverse one.
      {"EUR", "USD", "2024-07-01", 1.25, "2024-01-01", "manual"},
      // No USD→EUR row yet: the EUR→USD row inverted, with the codes as asked.
      {"USD", "EUR", "2024-03-01", 0.8, "2024-01-01", "inverse:manual"},
      // A rate applies from its own day, not the day before.
      {"USD", "EUR", "2024-06-01", 0.9, "2024-06-01", "api"},
      {"USD", "EUR", "2024-05-31", 0.8, "2024-01-01", "inverse:manual"},
      {"GBP", "GBP", "1999-01-01", 1.0, "1999-01-01", "identity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "->" + c.to + " " + c.date);
    auto r = call("get_exchange_rate_for_date", {{"fromCode", c.from}, {"toCode", c.to}, {"date", c.date}});
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.value["from_currency_code"], c.from);
    EXPECT_EQ(r.value["to_currency_code"], c.to);
    EXPECT_DOUBLE_EQ(r.value["rate"].get<double>(), c.rate);
    EXPECT_EQ(r.value["effective_date"], c.effective);
    EXPECT_EQ(r.value["source"], c.source);
  }
  // An inverted answer carries the id of the row it was computed from, so this id names a EUR to
  // USD row although the codes in the reply read USD to EUR.
  auto inverse = ok("get_exchange_rate_for_date", {{"fromCode", "USD"}, {"toCode", "EUR"}, {"date", "2024-03-01"}});
  EXPECT_EQ(inverse["id"], eur_usd);

  // Codes are compared as passed: "usd" is neither USD's identity nor a stored code.
  EXPECT_EQ(refused("get_exchange_rate_for_date", {{"fromCode", "usd"}, {"toCode", "USD"}, {"date", "2024-07-01"}}),
            "Not found: No exchange rate found for usd to USD on or before 2024-07-01");
  // One day before the earliest row in either direction. A look-up reaches back in time but never
  // forward, so the rate of 2024-01-01 does not help.
  EXPECT_EQ(refused("get_exchange_rate_for_date", {{"fromCode", "EUR"}, {"toCode", "USD"}, {"date", "2023-12-31"}}),
            "Not found: No exchange rate found for EUR to USD on or before 2023-12-31");
}

TEST_F(CurrencyCommandsTest, ConversionIsTheUnroundedProduct) {
  save_rate(rate("EUR", "USD", 1.23456, "2024-01-01"));
  // 2 × 1.23456 = 2.46912 keeps all its decimals; rounding to cents is left to the caller.
  // Comparing the dumped text also fixes the field order, and shows that the integer 2 comes back
  // as 2.0.
  auto r = ok("convert_currency", {{"fromCode", "EUR"}, {"toCode", "USD"}, {"amount", 2}, {"date", "2024-02-01"}});
  EXPECT_EQ(r.dump(), R"({"from_currency":"EUR","to_currency":"USD","original_amount":2.0,)"
                      R"("converted_amount":2.46912,"rate":1.23456,"effective_date":"2024-01-01"})");
  // Only a EUR to USD rate is stored, so this passes only because a currency converts to itself
  // without a row. The effective date is then the date asked for.
  auto same = ok("convert_currency", {{"fromCode", "USD"}, {"toCode", "USD"}, {"amount", 100}, {"date", "2024-02-01"}});
  EXPECT_EQ(same["converted_amount"], 100.0);
  EXPECT_EQ(same["effective_date"], "2024-02-01");
  EXPECT_EQ(refused("convert_currency", {{"fromCode", "CAD"}, {"toCode", "USD"}, {"amount", 2}, {"date", "2024-02-01"}}),
            "Not found: No exchange rate found for CAD to USD on or before 2024-02-01");
}

TEST_F(CurrencyCommandsTest, SavingARateUpperCasesAndReplacesTheDay) {
  auto first = ok("create_exchange_rate", {{"rate", rate("eur", "usd", 1.1, "2024-01-01")}});
  EXPECT_EQ(first["from_currency_code"], "EUR");
  EXPECT_EQ(first["to_currency_code"], "USD");
  EXPECT_FALSE(first["created_at"].is_null());
  // The audit row keeps what was asked for.
  EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE table_name = 'exchange_rates' AND action = 'INSERT'"),
            R"({"from_currency_code":"eur","rate":1.1,"to_currency_code":"usd"})");
  // The row was saved under EUR and USD, so the very codes that created it do not find it. Writing
  // upper-cases codes; reading does not.
  EXPECT_EQ(refused("get_exchange_rate_for_date", {{"fromCode", "eur"}, {"toCode", "usd"}, {"date", "2024-02-01"}}),
            "Not found: No exchange rate found for eur to usd on or before 2024-02-01");
  // The list filter is just as exact, but no match is an empty list here, not an error.
  EXPECT_EQ(ok("get_exchange_rates", {{"filter", {{"from_currency_code", "eur"}}}}).size(), 0u);

  // Same pair and day as the lower-case save, so both count as one key once upper-cased. The table
  // still holds one row, with 1.2 in place of 1.1, but under a new id: an id kept from before a
  // repeated save no longer names a rate.
  auto second = ok("create_exchange_rate", {{"rate", rate("EUR", "USD", 1.2, "2024-01-01")}});
  EXPECT_NE(second["id"], first["id"]);
  EXPECT_EQ(count("exchange_rates"), 1);
  EXPECT_EQ(real("SELECT rate FROM exchange_rates"), 1.2);
  EXPECT_TRUE(books_invariants(*db));
}

TEST_F(CurrencyCommandsTest, TheListIsNewestFirstWithinItsDates) {
  // Saved in neither date nor code order, so insertion order cannot pass for the sort: newest date
  // first, then codes ascending within a day.
  save_rate(rate("GBP", "USD", 1.3, "2024-02-01"));
  save_rate(rate("EUR", "USD", 1.1, "2024-02-01"));
  save_rate(rate("EUR", "CAD", 1.4, "2024-02-01"));
  save_rate(rate("EUR", "USD", 1.2, "2024-03-01"));
  save_rate(rate("EUR", "USD", 1.0, "2024-01-01"));
  auto keys = [](const json& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
      out.push_back(r["effective_date"].get<std::string>() + " " + r["from_currency_code"].get<std::string>() +
                    r["to_currency_code"].get<std::string>());
    return out;
  };
  auto all = ok("get_exchange_rates", {{"filter", json::object()}});
  EXPECT_EQ(keys(all), (std::vector<std::string>{"2024-03-01 EURUSD", "2024-02-01 EURCAD", "2024-02-01 EURUSD",
                                                 "2024-02-01 GBPUSD", "2024-01-01 EURUSD"}));
  // List rows are leaner than the reply to a save, which does carry created_at.
  EXPECT_FALSE(all[0].contains("created_at"));
  // Both bounds are inclusive: with the same day as start and end, that day's rows are returned.
  // EURCAD shares the day and is left out by the target currency alone.
  auto bounded = ok("get_exchange_rates",
                    {{"filter", {{"to_currency_code", "USD"}, {"date_from", "2024-02-01"}, {"date_to", "2024-02-01"}}}});
  EXPECT_EQ(keys(bounded), (std::vector<std::string>{"2024-02-01 EURUSD", "2024-02-01 GBPUSD"}));
}

// A rate converts amounts both ways, so only a finite number above zero is one: a 0 has no
// inverse (1/0 would post at infinity), a negative one turns every amount's sign.
TEST_F(CurrencyCommandsTest, ARateThatCannotConvertIsNeverStored) {
  const auto kept = save_rate(rate("EUR", "USD", 1.1, "2024-01-01"));
  // Taken after the one good save, so the final comparison shows that no refused write left
  // history.
  const auto audits = audit_rows("exchange_rates");
  // -0.0 compares equal to 0.0, so a check for values above zero must turn both away.
  for (double bad : {0.0, -1.5, -0.0}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(refused("create_exchange_rate", {{"rate", rate("USD", "EUR", bad, "2024-02-01")}}),
              fmt::format("Validation error: The exchange rate must be a number above zero (got {}).",
                          unicode::plain_number(bad)));
    auto change = rate("EUR", "USD", bad, "2024-01-01");
    // The id names an existing row, so the refusal can only be about the rate and not about a
    // missing or unknown id.
    change["id"] = kept;
    EXPECT_TRUE(refused("update_exchange_rate", {{"rate", change}}).starts_with("Validation error: The exchange rate"));
  }
  // Values JSON cannot carry, through the service the host's operations share.
  for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e-320}) {
    // 1e-320 is finite and above zero, yet its inverse, 1e320, is beyond the largest double (about
    // 1.8e308) and would become infinity. So a rate must also have a finite inverse.
    currency_service::ExchangeRate r{std::nullopt, "USD", "EUR", bad, "2024-02-01", "manual", std::nullopt};
    EXPECT_FALSE(currency_service::upsert_exchange_rate(*db, r)) << bad;
    r.id = kept;
    EXPECT_FALSE(currency_service::update_exchange_rate_row(*db, r)) << bad;
  }
  EXPECT_EQ(count("exchange_rates"), 1);
  EXPECT_EQ(real("SELECT rate FROM exchange_rates"), 1.1);
  EXPECT_EQ(audit_rows("exchange_rates"), audits);
}

TEST_F(CurrencyCommandsTest, ChangingAndDeletingARate) {
  const auto id = save_rate(rate("EUR", "USD", 1.1, "2024-01-01"));
  auto changed = rate("gbp", "usd", 1.3, "2024-01-05", "bank");
  EXPECT_EQ(call("update_exchange_rate", {{"rate", changed}}).text, "Exchange rate ID required");
  // An id no row has. This is a different refusal from leaving the id out, which the line above
  // covers.
  changed["id"] = id + 100;
  EXPECT_EQ(refused("update_exchange_rate", {{"rate", changed}}),
            fmt::format("Not found: Exchange rate {} not found", id + 100));
  // The single row is from the save; neither failed update was recorded.
  EXPECT_EQ(audit_rows("exchange_rates"), 1);

  changed["id"] = id;
  // An update rewrites the whole row, pair and date included, and upper-cases codes as a save
  // does. Unlike a repeated save, it keeps the id and raises row_version.
  auto stored = ok("update_exchange_rate", {{"rate", changed}});
  EXPECT_EQ(stored["id"], id);
  EXPECT_EQ(stored["from_currency_code"], "GBP");
  EXPECT_EQ(stored["source"], "bank");
  EXPECT_EQ(integer("SELECT row_version FROM exchange_rates WHERE id = ?1", id), 1);
  // The old values come from the stored row, hence upper-case; the new ones are what the caller
  // sent, hence "gbp".
  EXPECT_EQ(text("SELECT old_values || ' ' || new_values FROM audit_log WHERE action = 'UPDATE'"),
            R"({"from_currency_code":"EUR","rate":1.1,"to_currency_code":"USD"} )"
            R"({"from_currency_code":"gbp","rate":1.3,"to_currency_code":"usd"})");

  // Deleting twice answers null both times; the second removes nothing, so it leaves no history.
  EXPECT_TRUE(ok("delete_exchange_rate", {{"id", id}}).is_null());
  EXPECT_TRUE(ok("delete_exchange_rate", {{"id", id}}).is_null());
  EXPECT_EQ(count("exchange_rates"), 0);
  // quote() turns a NULL into the text NULL. Without it the || would yield NULL and group_concat
  // would skip the row, so a stray second audit row could go unnoticed.
  EXPECT_EQ(text("SELECT group_concat(quote(old_values) || '/' || quote(new_values), ' ') FROM "
                 "(SELECT * FROM audit_log WHERE action = 'DELETE' ORDER BY id)"),
            R"('{"from_currency_code":"GBP","to_currency_code":"USD"}'/NULL)");
}

TEST_F(CurrencyCommandsTest, TheBooksNameAStoredRateThatCannotConvert) {
  // Plain SQL gets these rows past the checks in the commands. SQLite reads 9e999 as infinity. The
  // gbp row has a valid rate and breaks only the rule on upper-case codes.
  exec("INSERT INTO exchange_rates (from_currency_code, to_currency_code, rate, effective_date) VALUES "
       "('EUR', 'USD', 0, '2024-01-01'), ('gbp', 'USD', 1.3, '2024-01-01'), ('CHF', 'USD', 9e999, '2024-01-01')");
  const auto result = books_invariants(*db);
  ASSERT_FALSE(result);
  // One run must name all three rows, so the check may not stop at the first problem it finds.
  const std::string message = result.message();
  for (const char* named : {"(EUR to USD) is not a finite number above zero", "holds the code \"gbp\", not upper-case",
                            "(CHF to USD) is not a finite number above zero"})
    EXPECT_NE(message.find(named), std::string::npos) << named << "\n" << message;
}

// --- currencies ----------------------------------------------------------------------------------

TEST_F(CurrencyCommandsTest, ANewCompanyListsItsFifteenCurrencies) {
  auto all = ok("get_currencies", {{"filter", json::object()}});
  std::string codes;
  // A 0 after the code marks a currency without decimal places, so JPY0 and KRW0 are checked in
  // the same string as the order by code.
  for (const auto& c : all) codes += c["code"].get<std::string>() + (c["decimal_places"] == 0 ? "0 " : " ");
  EXPECT_EQ(codes, "AUD BRL CAD CHF CNY EUR GBP HKD INR JPY0 KRW0 MXN NZD SGD USD ");
  // The id is taken from the reply itself because its value is not part of what is promised; every
  // other field is fixed.
  EXPECT_EQ(all[0].dump(), R"({"id":)" + std::to_string(all[0]["id"].get<std::int64_t>()) +
                               R"(,"code":"AUD","name":"Australian Dollar","symbol":"A$","decimal_places":2,"is_active":true})");
  struct Case {
    json filter;
    std::size_t rows;
  } cases[] = {
      {{{"is_active", false}}, 0},
      {{{"search", "%"}}, 15},
      {{{"search", "yen"}}, 1},
      // The six Dollars, British Pound and Indian Rupee.
      {{{"search", "d"}, {"is_active", true}}, 8},
  };
  // No currency contains a percent sign, so "%" finding all 15 shows that the search text acts as
  // a LIKE pattern with its wildcards live.
  for (const auto& c : cases) EXPECT_EQ(ok("get_currencies", {{"filter", c.filter}}).size(), c.rows) << c.filter.dump();
}

TEST_F(CurrencyCommandsTest, CurrencyWritesAndTheirAuditRows) {
  auto sek = ok("create_currency", {{"currency", {{"code", "sek"}, {"name", "Swedish Krona"}, {"symbol", "kr"},
                                                  {"decimal_places", 2}, {"is_active", true}}}});
  EXPECT_EQ(sek["code"], "SEK");
  EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE table_name = 'currencies'"),
            R"({"code":"sek","name":"Swedish Krona"})");
  EXPECT_EQ(ok("get_currency_by_code", {{"code", "SEK"}})["id"], sek["id"]);
  EXPECT_EQ(refused("get_currency_by_code", {{"code", "sek"}}), "Not found: Currency sek not found");
  // EUR is already in the list, so "eur" must be recognised as the same code despite its case.
  EXPECT_TRUE(refused("create_currency", {{"currency", {{"code", "eur"}, {"name", "Again"}, {"symbol", "E"},
                                                        {"decimal_places", 2}, {"is_active", true}}}})
                  .starts_with("Validation error: "));

  // Starts from the reply of the create command, which shows that a returned currency can be
  // edited and sent straight back.
  json change = sek;
  change["is_active"] = false;
  change["name"] = "Krona";
  change.erase("id");
  EXPECT_EQ(call("update_currency", {{"currency", change}}).text, "Currency ID required");
  change["id"] = sek["id"];
  auto stored = ok("update_currency", {{"currency", change}});
  EXPECT_EQ(stored["is_active"], false);
  EXPECT_EQ(ok("get_currencies", {{"filter", {{"is_active", false}}}}).size(), 1u);
  // The new values read SEK here, not sek, only because the change was copied from the stored
  // currency; the audit row again holds what was sent.
  EXPECT_EQ(text("SELECT old_values || ' ' || new_values FROM audit_log WHERE table_name = 'currencies' AND action = 'UPDATE'"),
            R"({"code":"SEK","name":"Swedish Krona"} {"code":"SEK","name":"Krona"})");

  // A currency only rates name can go; the rates stay.
  save_rate(rate("SEK", "USD", 0.095, "2024-01-01"));
  EXPECT_TRUE(ok("delete_currency", {{"id", sek["id"]}}).is_null());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM currencies WHERE code = 'SEK'"), 0);
  EXPECT_EQ(count("exchange_rates"), 1);
}

TEST_F(CurrencyCommandsTest, ACurrencyInUseIsKept) {
  const auto usd = ok("get_currency_by_code", {{"code", "USD"}})["id"];
  const auto cad = ok("get_currency_by_code", {{"code", "CAD"}})["id"];
  // Every customer and vendor holds USD by the column's default.
  struct Case {
    const char* use;
    json id;
  } cases[] = {
      {"INSERT INTO customers (company_name) VALUES ('Alder')", usd},
      {"INSERT INTO vendors (company_name, default_currency_code) VALUES ('Birch', 'CAD')", cad},
  };
  // Each statement puts the currency in use just before the attempt. The audit count is read after
  // it, so it covers the refused delete alone.
  for (const auto& c : cases) {
    exec(c.use);
    const auto audits = audit_rows("currencies");
    EXPECT_EQ(refused("delete_currency", {{"id", c.id}}),
              "Validation error: Cannot delete currency that is in use. Deactivate it instead.");
    EXPECT_EQ(integer("SELECT COUNT(*) FROM currencies WHERE id = ?1", c.id.get<std::int64_t>()), 1);
    EXPECT_EQ(audit_rows("currencies"), audits);
  }
}

// --- an accountant's copy ------------------------------------------------------------------------

TEST_F(CurrencyCommandsTest, AnAccountantsCopyRefusesEveryWrite) {
  // The rate and the id have to be obtained before the company is marked, because the save would
  // be refused afterwards.
  const auto id = save_rate(rate("EUR", "USD", 1.1, "2024-01-01"));
  const auto usd = ok("get_currency_by_code", {{"code", "USD"}})["id"];
  mark_as_accountant_copy(*db);
  const auto audits = count("audit_log");
  json changed = rate("EUR", "USD", 1.3, "2024-01-01");
  changed["id"] = id;
  // The arguments are well formed and the ids exist, so being a copy is the only ground for
  // refusal.
  const json currency = {{"code", "SEK"}, {"name", "Krona"}, {"symbol", "kr"}, {"decimal_places", 2}, {"is_active", true}};
  json renamed = currency;
  renamed["id"] = usd;
  struct Case {
    const char* command;
    json args;
  } cases[] = {
      {"create_exchange_rate", {{"rate", rate("GBP", "USD", 1.3, "2024-01-01")}}},
      {"update_exchange_rate", {{"rate", changed}}},
      {"delete_exchange_rate", {{"id", id}}},
      {"create_currency", {{"currency", currency}}},
      {"update_currency", {{"currency", renamed}}},
      {"delete_currency", {{"id", usd}}},
  };
  // The full text is compared, so all six commands must give the same refusal, whatever they would
  // otherwise check first.
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args).text, kCopyRefusal) << c.command;
  EXPECT_EQ(count("audit_log"), audits);
  EXPECT_EQ(count("exchange_rates"), 1);
  EXPECT_EQ(real("SELECT rate FROM exchange_rates"), 1.1);
  EXPECT_EQ(count("currencies"), 15);
  // The count of 15 alone would miss an update that went through, since that would turn USD into
  // SEK without changing the number of rows.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM currencies WHERE code = 'USD'"), 1);
  // The look-ups still answer.
  EXPECT_DOUBLE_EQ(ok("convert_currency", {{"fromCode", "EUR"}, {"toCode", "USD"}, {"amount", 10}, {"date", "2024-02-01"}})
                       ["converted_amount"].get<double>(), 11.0);
}

// --- classes and locations -----------------------------------------------------------------------

class ClassListTest : public CurrencyCommandsTest {
 protected:
  // Builds the chain Programs > Youth > Camp, with only Camp inactive. Parents come first because
  // insert_class refuses a parent that does not exist.
  void SetUp() override {
    CurrencyCommandsTest::SetUp();
    programs = add("Programs", std::nullopt, std::nullopt);
    youth = add("Youth", "ages 12 to 18", programs);
    camp = add("Camp", std::nullopt, youth, false);
  }
  // Inserts through the service, with no parent meaning a top-level class. A failure is reported
  // and gives 0, so the test carries on with an id that stands for no class.
  std::int64_t add(std::string name, std::optional<std::string> description,
                   std::optional<std::int64_t> parent, bool active = true) {
    tracking_service::Class c;
    c.name = std::move(name);
    c.description = std::move(description);
    c.parent_id = parent;
    c.is_active = active;
    auto id = tracking_service::insert_class(*db, c);
    EXPECT_TRUE(id) << id.error().to_string();
    return id.value_or(0);
  }
  // Each listed class as "full name/depth/parent name".
  std::vector<std::string> listed(json filter) {
    // Rows stay in reply order, so comparing the result checks sorting as well as content. A "-"
    // stands for a null parent name.
    std::vector<std::string> out;
    for (const auto& r : ok("get_classes", {{"filter", std::move(filter)}}))
      out.push_back(fmt::format("{}/{}/{}", r["full_name"].get<std::string>(), r["depth"].get<int>(),
                                r["parent_name"].is_null() ? "-" : r["parent_name"].get<std::string>()));
    return out;
  }
  std::int64_t programs = 0, youth = 0, camp = 0;
};

TEST_F(ClassListTest, EachClassWithItsPlaceInTheTree) {
  add("Programs 2", std::nullopt, std::nullopt);
  add("youth outreach", "you", std::nullopt);
  using V = std::vector<std::string>;
  struct Case {
    json filter;
    V rows;
  } cases[] = {
      // Camp sorts first by name but comes after its parent; a digit before " > ".
      {json::object(), V{"Programs/0/-", "Programs 2/0/-", "Programs > Youth/1/Programs",
                         "Programs > Youth > Camp/2/Youth", "youth outreach/0/-"}},
      {{{"parent_id", programs}}, V{"Programs > Youth/1/Programs"}},
      // The path runs through ancestors the filter leaves out.
      {{{"is_active", false}}, V{"Programs > Youth > Camp/2/Youth"}},
      // ASCII case is ignored, the description counts.
      {{{"search", "YOU"}}, V{"Programs > Youth/1/Programs", "youth outreach/0/-"}},
      {{{"search", "12_to"}}, V{"Programs > Youth/1/Programs"}},
  };
  // Searching "YOU" leaves Camp out although its path contains Youth, so the full name is not
  // searched. In "12_to" the underscore matches any one character, which is how it finds "ages 12
  // to 18".
  for (const auto& c : cases) EXPECT_EQ(listed(c.filter), c.rows) << c.filter.dump();

  auto first = ok("get_classes", {{"filter", json::object()}})[0];
  // The doubled braces are fmt's escape for literal ones; only the single {} is filled, with the
  // id. A top-level class sends its empty fields as null instead of omitting them.
  EXPECT_EQ(first.dump(), fmt::format(R"({{"id":{},"name":"Programs","description":null,"parent_id":null,)"
                                      R"("parent_name":null,"is_active":true,"depth":0,"full_name":"Programs"}})",
                                      programs));
}

TEST_F(ClassListTest, DamagedParentLinksEndTheWalk) {
  // Data from outside, written past the checks: a parent that is gone, and a loop of parents.
  exec("PRAGMA foreign_keys = OFF");
  exec("INSERT INTO classes (name, parent_id) VALUES ('Orphan', 999)");
  exec("PRAGMA foreign_keys = ON");
  // The link to the missing parent still counts as one level, so the depth is 1, but the path
  // holds only the class itself and the parent name is null.
  EXPECT_EQ(listed({{"search", "Orphan"}}), std::vector<std::string>{"Orphan/1/-"});

  // Closes the loop Programs, Camp, Youth, Programs. Each walk upward stops before repeating a
  // class: from Programs it goes to Camp, then Youth, giving "Youth > Camp > Programs" at depth 2.
  // Without that stop it would never end.
  exec(fmt::format("UPDATE classes SET parent_id = {} WHERE id = {}", camp, programs));
  EXPECT_EQ(listed({{"search", "%"}}),
            (std::vector<std::string>{"Camp > Programs > Youth/2/Programs", "Orphan/1/-",
                                      "Programs > Youth > Camp/2/Youth", "Youth > Camp > Programs/2/Camp"}));
  // A class its own parent: listed among its own children, with nothing above it.
  exec(fmt::format("UPDATE classes SET parent_id = id WHERE id = {}", youth));
  EXPECT_EQ(listed({{"parent_id", youth}}), (std::vector<std::string>{"Youth/0/-", "Youth > Camp/1/Youth"}));
}

TEST_F(ClassListTest, ANewClassNeedsAParentThatExists) {
  const auto before = count("classes");
  tracking_service::Class lost;
  lost.name = "Lost";
  lost.parent_id = 4242;
  auto missing = tracking_service::insert_class(*db, lost);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "Validation error: Parent class 4242 does not exist");
  EXPECT_EQ(count("classes"), before);
  // Since add() gives 0 on failure, an id above Camp's shows that a top-level class can still be
  // inserted after the refusal.
  EXPECT_GT(add("Top", std::nullopt, std::nullopt), camp);
}

TEST_F(ClassListTest, LocationsByName) {
  exec("INSERT INTO locations (name, description, address, is_active) VALUES "
       "('Warehouse', NULL, '12 Dock St', 1), ('Annex', 'overflow', NULL, 0), ('Main', NULL, NULL, 1)");
  auto names = [&](json filter) {
    std::string out;
    for (const auto& r : ok("get_locations", {{"filter", std::move(filter)}})) out += r["name"].get<std::string>() + " ";
    return out;
  };
  EXPECT_EQ(names(json::object()), "Annex Main Warehouse ");
  EXPECT_EQ(names({{"is_active", true}}), "Main Warehouse ");
  // "dock" occurs only in an address and "FLOW" only in a description, so both are searched
  // besides the name, and case is ignored.
  EXPECT_EQ(names({{"search", "dock"}}), "Warehouse ");
  EXPECT_EQ(names({{"search", "FLOW"}}), "Annex ");
  // The size is taken of the first row, an object, so it counts fields, not locations.
  EXPECT_EQ(ok("get_locations", {{"filter", {{"search", "Main"}}}})[0].size(), 5u);
  // The filter itself is required: {} lists everything, but leaving it out is an error that names
  // the argument.
  EXPECT_TRUE(refused("get_locations").find("filter") != std::string::npos);
}

}  // namespace
}  // namespace velquorn::test
