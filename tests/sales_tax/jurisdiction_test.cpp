// Tax jurisdictions: what is stored and read back, the rate's time stamp, the delete guards, the
// list's filter, and the rate freight is taxed at.
#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

#include "sales_tax/sales_tax_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

using Jurisdictions = SalesTaxTest;

TEST_F(Jurisdictions, StoredAsGivenAndReadBackWithEveryKey) {
  const auto id = jurisdiction("California", {{"jurisdiction_type", "county"},
                                              {"state_code", "CA"},
                                              {"tax_rate", 7.25},
                                              {"filing_frequency", "quarterly"},
                                              {"next_filing_date", "2024-07-31"},
                                              {"freight_taxable", true},
                                              {"created_at", "1999-01-01"},
                                              {"rate_updated_at", "1999-01-01"}});
  const auto got = ok("get_tax_jurisdiction", {{"id", id}});
  // Compared as a vector, so the order of the keys counts as well as their names.
  EXPECT_EQ(keys_of(got), (std::vector<std::string>{"id", "name", "jurisdiction_type", "state_code",
                                                     "tax_rate", "is_active", "filing_frequency",
                                                     "next_filing_date", "created_at",
                                                     "rate_updated_at", "freight_taxable"}));
  EXPECT_EQ(got["jurisdiction_type"], "county");
  EXPECT_EQ(got["filing_frequency"], "quarterly");
  EXPECT_EQ(got["tax_rate"], 7.25);
  EXPECT_EQ(got["freight_taxable"], true);
  // The record sent both stamps as 1999-01-01; neither may be taken from the caller.
  EXPECT_NE(got["created_at"], "1999-01-01");
  EXPECT_NE(got["rate_updated_at"], "1999-01-01");
  EXPECT_TRUE(got["rate_updated_at"].is_string());

  // Stored words are read without regard to case; words outside the lists read as the first.
  exec(fmt::format("UPDATE tax_jurisdictions SET jurisdiction_type = 'City', "
                   "filing_frequency = 'weekly' WHERE id = {}", id));
  // The update went straight to the table because the create command takes such words only in
  // their exact spelling. City is read as city, and weekly, being unknown, as monthly.
  const auto odd = ok("get_tax_jurisdiction", {{"id", id}});
  EXPECT_EQ(odd["jurisdiction_type"], "city");
  EXPECT_EQ(odd["filing_frequency"], "monthly");

  EXPECT_EQ(refused("get_tax_jurisdiction", {{"id", 999}}), "Not found: Tax jurisdiction 999 not found");
  // A NULL active flag makes the single read answer as if the row were absent, with the same
  // wording as for id 999.
  exec(fmt::format("UPDATE tax_jurisdictions SET is_active = NULL WHERE id = {}", id));
  EXPECT_EQ(refused("get_tax_jurisdiction", {{"id", id}}),
            fmt::format("Not found: Tax jurisdiction {} not found", id));
  // The same row makes the list fail as a whole instead of being skipped. rfind with position 0
  // tests that the text starts with the words.
  EXPECT_EQ(call("get_tax_jurisdictions", {{"filter", json::object()}}).text.rfind("Database error", 0), 0u);
}

// Create and update are put through the same rates, so the two commands cannot drift apart on the
// range, which includes both 0 and 100.
TEST_F(Jurisdictions, ThePublishedRateIsAPercentage) {
  const auto id = jurisdiction("Ohio", {{"tax_rate", 5.75}});
  const json base = {{"name", "Ohio"}, {"jurisdiction_type", "state"}, {"is_active", true},
                     {"filing_frequency", "monthly"}};
  struct Case {
    double rate;
    bool taken;
  } cases[] = {{0, true}, {100, true}, {7.25, true}, {-0.001, false}, {100.5, false}, {1e308, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    json j = base;
    j["tax_rate"] = c.rate;
    // Counted before the create, since an accepted case adds a row; only a refused one must leave
    // the number unchanged.
    const auto rows = count("tax_jurisdictions");
    auto created = call("create_tax_jurisdiction", {{"jurisdiction", j}});
    // The same record gains an id only after the create was sent, which turns it into an update of
    // the Ohio row.
    j["id"] = id;
    auto updated = call("update_tax_jurisdiction", {{"jurisdiction", j}});
    EXPECT_EQ(created.ok, c.taken) << created.text;
    EXPECT_EQ(updated.ok, c.taken) << updated.text;
    if (!c.taken) {
      EXPECT_EQ(created.text, "Validation error: Tax rate must be between 0 and 100");
      EXPECT_EQ(updated.text, "Validation error: Tax rate must be between 0 and 100");
      EXPECT_EQ(count("tax_jurisdictions"), rows);
      // The accepted cases come first and end with 7.25, so that is what the row still holds while
      // -0.001, 100.5 and 1e308 are refused.
      EXPECT_NE(ok("get_tax_jurisdiction", {{"id", id}})["tax_rate"], c.rate);
    } else {
      EXPECT_EQ(ok("get_tax_jurisdiction", {{"id", id}})["tax_rate"], c.rate);
    }
  }
}

TEST_F(Jurisdictions, WordsFromThePageAreExactAndRequiredFieldsAreRequired) {
  const json base = {{"name", "X"}, {"jurisdiction_type", "state"}, {"tax_rate", 1},
                     {"is_active", true}, {"filing_frequency", "annual"}};
  struct Case {
    const char* key;
    json value;
  };
  // Each case spoils one field of a record that is otherwise complete, so the refusal must name
  // that field. Spelling is exact here, State for state being refused, while a stored City is read
  // as city. The number 1, the text "7" and null cover wrong types and missing values.
  for (const auto& c : std::vector<Case>{{"jurisdiction_type", "State"},
                                         {"jurisdiction_type", "province"},
                                         {"filing_frequency", "Monthly"},
                                         {"filing_frequency", 1},
                                         {"tax_rate", "7"},
                                         {"name", nullptr},
                                         {"is_active", nullptr}}) {
    json j = base;
    j[c.key] = c.value;
    const auto text = refused("create_tax_jurisdiction", {{"jurisdiction", j}});
    EXPECT_NE(text.find(c.key), std::string::npos) << c.key << " " << c.value << ": " << text;
  }
  EXPECT_EQ(count("tax_jurisdictions"), 0);
}

TEST_F(Jurisdictions, AnUpdateRewritesEveryColumnAndStampsOnlyARateChange) {
  const auto id = jurisdiction("Texas", {{"state_code", "TX"}, {"next_filing_date", "2024-07-20"},
                                         {"freight_taxable", true}, {"tax_rate", 7.25}});
  // An old stamp is planted so that a new one is sure to differ, even when creation and update
  // fall in the same second.
  exec(fmt::format("UPDATE tax_jurisdictions SET rate_updated_at = '2000-01-01 00:00:00' WHERE id = {}", id));
  auto stamp = [&] { return text(fmt::format("SELECT rate_updated_at FROM tax_jurisdictions WHERE id = {}", id)); };
  auto update = [&](double r) {
    return call("update_tax_jurisdiction",
                {{"jurisdiction", {{"id", id}, {"name", "Texas"}, {"jurisdiction_type", "state"},
                                   {"tax_rate", r}, {"is_active", true},
                                   {"filing_frequency", "monthly"}}}});
  };
  // A difference of 1e-10 counts as the same rate, so the stamp stays. A successful update answers
  // with null.
  EXPECT_EQ(update(7.25 + 1e-10).value, nullptr);
  EXPECT_EQ(stamp(), "2000-01-01 00:00:00");
  // Left out of the record, the optional columns are cleared and freight is not taxed.
  const auto kept = ok("get_tax_jurisdiction", {{"id", id}});
  EXPECT_EQ(kept["state_code"], nullptr);
  EXPECT_EQ(kept["next_filing_date"], nullptr);
  EXPECT_EQ(kept["freight_taxable"], false);
  EXPECT_TRUE(update(7.5).ok);
  EXPECT_NE(stamp(), "2000-01-01 00:00:00");

  // An update without an id is refused, but one for an unknown id succeeds and inserts nothing, as
  // the count of 1 below shows.
  EXPECT_EQ(refused("update_tax_jurisdiction",
                    {{"jurisdiction", {{"name", "T"}, {"jurisdiction_type", "state"}, {"tax_rate", 1},
                                       {"is_active", true}, {"filing_frequency", "monthly"}}}}),
            "Validation error: Jurisdiction ID required");
  EXPECT_TRUE(call("update_tax_jurisdiction",
                   {{"jurisdiction", {{"id", 999}, {"name", "T"}, {"jurisdiction_type", "state"},
                                      {"tax_rate", 1}, {"is_active", true},
                                      {"filing_frequency", "monthly"}}}})
                  .ok);
  EXPECT_EQ(count("tax_jurisdictions"), 1);
}

TEST_F(Jurisdictions, DeletingIsRefusedWhileAnythingRefersToIt) {
  const auto cust = customer();
  struct Case {
    const char* what;
    std::function<void(std::int64_t)> refer;
    const char* refusal;  // nullptr: deleted
  };
  // The first case has both a filing and a tax row and expects the filing message, which fixes the
  // order of the two guards. The invoice's row carries zero amounts, so it is the row's existence
  // that blocks the deletion, not the tax in it.
  const std::vector<Case> cases = {
      {"a filing, and tax rows as well",
       [&](std::int64_t j) {
         insert("INSERT INTO sales_tax_filings (jurisdiction_id, period_start, period_end) "
                "VALUES (?1, '2024-01-01', '2024-01-31')", j);
         invoice_tax(invoice(cust, "2024-01-05", 10, 0), j, 10, 0, "2024-01-05");
       },
       "Validation error: Cannot delete jurisdiction with existing filings. Deactivate it instead."},
      {"an invoice's tax row", [&](std::int64_t j) { invoice_tax(invoice(cust, "2024-01-05", 10, 0), j, 0, 0, "2024-01-05"); },
       "Validation error: Cannot delete jurisdiction with collected taxes. Deactivate it instead."},
      {"a cash sale's tax row", [&](std::int64_t j) { cash_sale_tax(cash_sale(cust, "2024-01-05", 10, 0), j, 1, 0, "2024-01-05"); },
       "Validation error: Cannot delete jurisdiction with collected taxes. Deactivate it instead."},
      {"only a customer credit's tax row", [&](std::int64_t j) { credit_tax(credit(cust, "2024-01-05", 10, 0), j, 1, 0, "2024-01-05"); },
       "Validation error: Cannot delete jurisdiction with collected taxes. Deactivate it instead."},
      {"only a tax rate", [](std::int64_t) {}, nullptr},
  };
  for (const auto& c : cases) {
    const auto j = jurisdiction(c.what);
    // Every jurisdiction here also has a rate, and the last case shows that a rate alone does not
    // block the deletion.
    const auto r = rate(std::string(c.what) + " rate", 5, j);
    c.refer(j);
    auto reply = call("delete_tax_jurisdiction", {{"id", j}});
    if (c.refusal) {
      EXPECT_EQ(reply.text, c.refusal) << c.what;
      EXPECT_EQ(integer("SELECT COUNT(*) FROM tax_jurisdictions WHERE id = ?1", j), 1) << c.what;
      // A refused deletion must leave the rate attached; detaching it first and then failing would
      // show here.
      EXPECT_EQ(integer("SELECT jurisdiction_id FROM tax_rates WHERE id = ?1", r), j) << c.what;
    } else {
      EXPECT_TRUE(reply.ok) << c.what << ": " << reply.text;
      EXPECT_EQ(integer("SELECT COUNT(*) FROM tax_jurisdictions WHERE id = ?1", j), 0);
      // The rate outlives its jurisdiction: its row stays and the reference becomes NULL.
      EXPECT_EQ(integer("SELECT COUNT(*) FROM tax_rates WHERE id = ?1 AND jurisdiction_id IS NULL", r), 1);
    }
  }
  EXPECT_EQ(ok("delete_tax_jurisdiction", {{"id", 999}}), nullptr);
}

TEST_F(Jurisdictions, TheListFiltersExactlyAndOrdersByName) {
  jurisdiction("b county", {{"jurisdiction_type", "county"}, {"state_code", "CA"}});
  jurisdiction("A state", {{"state_code", "CA"}});
  const auto off = jurisdiction("C city", {{"jurisdiction_type", "city"}, {"is_active", false}});
  const auto odd = jurisdiction("D odd");
  // Neither filter value below matches 2, so both compare with the stored number exactly, yet the
  // row is listed when no filter is given and then reads as inactive.
  exec(fmt::format("UPDATE tax_jurisdictions SET is_active = 2 WHERE id = {}", odd));
  auto names = [&](json filter) {
    std::vector<std::string> out;
    for (const auto& r : ok("get_tax_jurisdictions", {{"filter", filter}})) out.push_back(r["name"]);
    return out;
  };
  using V = std::vector<std::string>;
  // Names sort with letter case counted, capitals first, which puts b county after D odd.
  EXPECT_EQ(names(json::object()), (V{"A state", "C city", "D odd", "b county"}));
  EXPECT_EQ(names({{"is_active", true}}), (V{"A state", "b county"}));
  EXPECT_EQ(names({{"is_active", false}}), (V{"C city"}));
  EXPECT_EQ(names({{"jurisdiction_type", "county"}}), (V{"b county"}));
  // A filter word in the wrong case gives an empty list, not an error.
  EXPECT_EQ(names({{"jurisdiction_type", "County"}}), V{});
  EXPECT_EQ(names({{"state_code", "CA"}, {"is_active", true}}), (V{"A state", "b county"}));
  const auto rows = ok("get_tax_jurisdictions", {{"filter", json::object()}});
  EXPECT_FALSE(rows[0].contains("created_at"));
  EXPECT_EQ(rows[2]["is_active"], false);  // stored 2
  EXPECT_EQ(off, rows[1]["id"]);
}

TEST_F(Jurisdictions, FreightIsTaxedAtTheChosenRateWhereItsJurisdictionTaxesFreight) {
  const auto taxes = jurisdiction("Taxes freight", {{"freight_taxable", true}});
  const auto inactive_taxes = jurisdiction("Inactive, taxes freight", {{"freight_taxable", true}, {"is_active", false}});
  const auto exempt = jurisdiction("Freight exempt");
  const auto r_taxes = rate("B taxes", 6.5, taxes);
  // The two flags after the jurisdiction are default and active, so this rate is neither.
  const auto r_inactive_rate = rate("C inactive", 9, taxes, false, false);
  const auto r_inactive_j = rate("D inactive jurisdiction", 4, inactive_taxes);
  const auto r_exempt = rate("E exempt", 3, exempt);
  const auto r_none = rate("F none", 2, std::nullopt);
  const auto with_rate = customer(r_taxes);
  const auto without_rate = customer();
  struct Case {
    const char* what;
    std::int64_t customer;
    std::optional<std::int64_t> rate;
    json expected;
  };
  // A rate that is given decides alone. If it is inactive or its jurisdiction does not tax
  // freight, the answer is null and the customer's 6.5 is not tried. The jurisdiction's own active
  // flag does not matter: its 4 percent still applies.
  const std::vector<Case> cases = {
      {"the rate given", without_rate, r_taxes, 6.5},
      {"an inactive rate given, even over the customer's", with_rate, r_inactive_rate, nullptr},
      {"the customer's rate", with_rate, std::nullopt, 6.5},
      {"a jurisdiction inactive but taxing freight", without_rate, r_inactive_j, 4},
      {"a jurisdiction that does not tax freight", with_rate, r_exempt, nullptr},
      {"a rate without jurisdiction", with_rate, r_none, nullptr},
      {"no rate and no default", without_rate, std::nullopt, nullptr},
      {"a rate id that does not exist", without_rate, 999, nullptr},
      {"a customer that does not exist", 999, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    json args = {{"customerId", c.customer}};
    // The argument is left out, not sent as null, when the case has no rate; the null form is
    // tried further down.
    if (c.rate) args["taxRateId"] = *c.rate;
    EXPECT_EQ(ok("freight_tax_rate", args), c.expected) << c.what;
  }
  // Without a rate of its own or the customer's, the first active default by name decides.
  rate("A default exempt", 1, exempt, true);
  rate("Z default taxed", 8, taxes, true);
  // A default exempt comes before Z default taxed, and the search stops at it: its jurisdiction
  // does not tax freight, so the result is null rather than 8.
  EXPECT_EQ(ok("freight_tax_rate", {{"customerId", without_rate}, {"taxRateId", nullptr}}), nullptr);
  // Switched off, the first default no longer counts and the next by name gives its 8.
  exec("UPDATE tax_rates SET is_active = 0 WHERE name = 'A default exempt'");
  EXPECT_EQ(ok("freight_tax_rate", {{"customerId", without_rate}}), 8);
}

}  // namespace
}  // namespace velquorn::test
