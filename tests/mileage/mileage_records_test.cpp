// Trips, rates and vehicles through their commands: what is stored and read back, the lists'
// filters, order and pages, the rate in force on a date, the guard on paid trips, the audit rows,
// and the refusals that leave nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "mileage/mileage_fixture.h"
#include "support/sql_query.h"
#include "services/mileage/mileage_service.h"

namespace velquorn::test {
namespace {

class MileageRecordsTest : public MileageTest {
 protected:
  // `n` trips on one day, inserted directly: the list then orders them by id, highest first.
  void many_trips(int n) {
    // The recursion counts from 1 up to n, one row a number. On an empty table the ids are then 1
    // to n, which the paging cases rely on. The first row comes before the limit is tested, so
    // even n = 0 would insert one trip.
    exec(fmt::format("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {}) "
                     "INSERT INTO mileage_entries (entry_date, starting_location, ending_location, "
                     "distance, rate_per_mile, total_amount, status) SELECT '2026-02-01', 'A', "
                     "'B', 1, 0.7, 0.7, 'pending' FROM k",
                     n));
  }
  // Keeps the order of the reply, so comparing the ids checks the sorting together with the
  // filter.
  std::vector<std::int64_t> ids_of(const json& rows) {
    std::vector<std::int64_t> ids;
    for (const auto& r : rows) ids.push_back(r["id"].get<std::int64_t>());
    return ids;
  }
};

// Each case changes only the customer, whose name is put together from whichever parts are filled.
// The vehicle's name must come back with every trip.
TEST_F(MileageRecordsTest, TripIsStoredPricedByDistanceAndRateAndReadBackWithItsNames) {
  // The first company name is two blanks rather than NULL or empty: it has to be seen as no name
  // for "Ann" to show.
  exec("INSERT INTO customers (customer_number, company_name, first_name, last_name) VALUES "
       "('C1', '  ', 'Ann', NULL), ('C2', 'Acme', 'Bo', 'Li'), ('C3', NULL, NULL, NULL)");
  const auto car = vehicle("Company Car");
  struct Case {
    const char* what;
    std::string customer;  // customer_number, or empty for none
    json customer_name;
  };
  const std::vector<Case> cases = {
      {"a blank company name shows the first name alone", "C1", "Ann"},
      {"a company name wins over personal names", "C2", "Acme"},
      {"a customer without any name shows null", "C3", nullptr},
      {"no customer shows null", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto fields = trip_fields();
    fields["total_amount"] = 99.0;  // not distance x rate: stored as distance x rate
    fields["vehicle_id"] = car;
    if (!c.customer.empty())
      fields["customer_id"] = integer(
          fmt::format("SELECT id FROM customers WHERE customer_number = '{}'", c.customer));
    const auto reply = ok("create_mileage_entry", {{"entry", fields}});
    EXPECT_EQ(reply["status"], "pending");
    EXPECT_EQ(reply["is_billable"], false);
    // The 99.00 that was sent is replaced by 10 miles x 0.70 = 7.00.
    EXPECT_DOUBLE_EQ(reply["total_amount"].get<double>(), 7.0);
    EXPECT_EQ(reply["vehicle_name"], "Company Car");
    EXPECT_EQ(reply["customer_name"], c.customer_name);
    EXPECT_TRUE(reply["project_name"].is_null());
    // A trip that was never paid leaves this key out of the reply, unlike the project's name,
    // which is there as null.
    EXPECT_FALSE(reply.contains("reimbursement_entry_id"));
  }
  // The oldest trip row in the log belongs to the first case. It records only the distance and the
  // purpose, the latter as null when none was given.
  EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE table_name = 'mileage_entries' "
                 "ORDER BY id LIMIT 1"),
            R"({"distance":10.0,"purpose":null})");
}

// The update goes around the commands to store values they would not write. Reading must still
// answer: the capitalised word falls back to pending, and a flag of 2 reads as false.
TEST_F(MileageRecordsTest, StoredWordsAndFlagsReadLeniently) {
  const auto id = trip_on();
  exec(fmt::format("UPDATE mileage_entries SET status = 'Approved', is_billable = 2 WHERE id = {}", id));
  const auto row = ok("get_mileage_entry", {{"id", id}});
  EXPECT_EQ(row["status"], "pending");
  EXPECT_EQ(row["is_billable"], false);
}

// Works on its own copy, so the caller's fields stay as they were. Calls can be nested to change
// two keys, as the case with both a large distance and a large rate does.
json trip_with(json fields, const char* key, json value) {
  fields[key] = std::move(value);
  return fields;
}

// The expected beginnings show where each record is stopped: "invalid args" while the arguments
// are read, a missing id by the update itself, and "Validation error" by the limits on numbers.
TEST_F(MileageRecordsTest, MalformedRecordsAreRefusedBeforeAnythingIsWritten) {
  const auto trips_before = count("mileage_entries");
  const auto audit_before = count("audit_log");
  struct Case {
    const char* command;
    json args;
    const char* starts;
  };
  auto capital = trip_fields();
  capital["status"] = "Approved";
  auto no_distance = trip_fields();
  no_distance.erase("distance");
  // In the amount case the distance and the rate each pass their own limit, but 999999999 x
  // 9999999 is close to 1e16, and it is the product that is refused.
  const std::vector<Case> cases = {
      {"create_mileage_entry", {{"entry", capital}}, "invalid args"},
      {"create_mileage_entry", {{"entry", no_distance}}, "invalid args"},
      {"create_mileage_rate",
       {{"rate", {{"effective_date", "2026-07-01"}, {"rate_per_mile", 0.75}, {"rate_type", "Custom"}}}},
       "invalid args"},
      {"create_vehicle", {{"vehicle", {{"make", "Toyota"}}}}, "invalid args"},
      {"update_mileage_entry", {{"entry", trip_fields()}}, "Mileage entry ID required"},
      {"update_mileage_rate", {{"rate", {{"effective_date", "2026-01-01"}, {"rate_per_mile", 1}}}},
       "Mileage rate ID required"},
      {"update_vehicle", {{"vehicle", {{"name", "Van"}}}}, "Vehicle ID required"},
      {"create_mileage_entry", {{"entry", trip_with(trip_fields(), "entry_date", "2026-02-30")}},
       "invalid args `entry` for command `create_mileage_entry`: Entry date must be a date written YYYY-MM-DD, not \"2026-02-30\"."},
      {"create_mileage_entry", {{"entry", trip_with(trip_fields(), "entry_date", "2026-3-1")}},
       "invalid args `entry` for command `create_mileage_entry`: Entry date must be a date written YYYY-MM-DD, not \"2026-3-1\"."},
      {"create_mileage_entry", {{"entry", trip_with(trip_fields(), "distance", 1e308)}},
       "Validation error: Distance"},
      {"create_mileage_entry", {{"entry", trip_with(trip_fields(), "rate_per_mile", -1e12)}},
       "Validation error: Rate per mile"},
      {"create_mileage_entry",
       {{"entry", trip_with(trip_with(trip_fields(), "distance", 999999999), "rate_per_mile", 9999999)}},
       "Validation error: Amount"},
      {"create_mileage_rate",
       {{"rate", {{"effective_date", "x"}, {"rate_per_mile", 0.75}, {"rate_type", "custom"}}}},
       "invalid args `rate` for command `create_mileage_rate`: Effective date must be a date written YYYY-MM-DD, not \"x\"."},
      {"create_mileage_rate",
       {{"rate", {{"effective_date", "2026-07-01"}, {"rate_per_mile", 1e308}, {"rate_type", "custom"}}}},
       "Validation error: Rate per mile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Only the beginning is compared: rfind from position 0 gives 0 when the refusal starts with
    // the expected words. The full text is printed on a failure.
    const auto why = refused(c.command, c.args);
    EXPECT_EQ(why.rfind(c.starts, 0), 0u) << why;
  }
  EXPECT_EQ(count("mileage_entries"), trips_before);
  // The two rates are those a new company starts with, so none of the refused ones was added.
  EXPECT_EQ(count("mileage_rates"), 2);
  EXPECT_EQ(count("vehicles"), 0);
  EXPECT_EQ(count("audit_log"), audit_before);
}

TEST_F(MileageRecordsTest, MissingRowsAnswerNotFoundAndLeaveNoHistory) {
  // Taken before the first call, so the count shows that neither a failed read nor a failed write
  // leaves an audit row.
  const auto logged = count("audit_log");
  EXPECT_EQ(refused("get_mileage_entry", {{"id", 42}}), "Not found: Mileage entry 42 not found");
  EXPECT_EQ(refused("approve_mileage_entry", {{"id", 42}}), "Not found: Mileage entry 42 not found");
  EXPECT_EQ(refused("get_mileage_rate", {{"id", 42}}), "Not found: Mileage rate 42 not found");
  EXPECT_EQ(refused("get_vehicle", {{"id", 42}}), "Not found: Vehicle 42 not found");
  // A refused update writes nothing, not even its audit row.
  auto fields = trip_fields();
  fields["id"] = 42;
  EXPECT_EQ(refused("update_mileage_entry", {{"entry", fields}}),
            "Not found: Mileage entry 42 not found");
  EXPECT_EQ(refused("update_mileage_rate",
                    {{"rate", {{"id", 42}, {"effective_date", "2026-01-01"}, {"rate_per_mile", 1}}}}),
            "Not found: Mileage rate 42 not found");
  EXPECT_EQ(refused("update_vehicle", {{"vehicle", {{"id", 42}, {"name", "Van"}}}}),
            "Not found: Vehicle 42 not found");
  EXPECT_EQ(count("audit_log"), logged);
  // A delete of no row answers as one of a row, and removes nothing to log.
  EXPECT_EQ(ok("delete_mileage_entry", {{"id", 42}}), nullptr);
  EXPECT_EQ(count("audit_log"), logged);
}

// An update sends the whole record. The name of a vehicle is read through its link and not stored,
// so a name sent without a vehicle id comes back as null.
TEST_F(MileageRecordsTest, UpdateRewritesEveryColumnAndRaisesTheRowVersionOnce) {
  const auto id = trip_on();
  auto fields = trip_fields("2026-04-01", 8.75);
  fields["id"] = id;
  fields["purpose"] = "Site visit";
  fields["status"] = "approved";
  fields["vehicle_name"] = "ignored";
  const auto reply = ok("update_mileage_entry", {{"entry", fields}});
  EXPECT_EQ(reply["entry_date"], "2026-04-01");
  EXPECT_EQ(reply["status"], "approved");
  EXPECT_TRUE(reply["vehicle_name"].is_null());
  EXPECT_EQ(integer("SELECT row_version FROM mileage_entries WHERE id = ?1", id), 1);
  // Approving a trip that is already approved is accepted and raises the row version once more,
  // from 1 to 2.
  ok("approve_mileage_entry", {{"id", id}});
  EXPECT_EQ(integer("SELECT row_version FROM mileage_entries WHERE id = ?1", id), 2);
  // The date, amount and status changed as well, but the audit row of a trip keeps only the
  // distance and the purpose.
  EXPECT_EQ(text("SELECT old_values || ' -> ' || new_values FROM audit_log WHERE action = 'UPDATE'"),
            R"({"distance":10.0,"purpose":null} -> {"distance":10.0,"purpose":"Site visit"})");
}

// Without paging fields the whole list comes back. A page without a size holds 50 rows: page 2
// starts at 130 - 50 = 80, and page 3 has the last 30. A size below 1 acts as 1, and a page below
// 1 as the first.
TEST_F(MileageRecordsTest, TripListPages) {
  many_trips(130);
  struct Case {
    json filter;
    std::size_t rows;
    std::int64_t first_id;  // highest id first
  };
  // With 20 rows a page, page 3 skips 40 and starts at id 130 - 40 = 90. Page 9 would skip 160 of
  // 130 rows, so it is empty and not refused.
  const std::vector<Case> cases = {
      {json::object(), 130, 130},
      {{{"page", 3}, {"per_page", 20}}, 20, 90},
      {{{"page", 2}}, 50, 80},
      {{{"page", 3}}, 30, 30},
      {{{"per_page", 0}}, 1, 130},
      {{{"per_page", -5}}, 1, 130},
      {{{"page", 0}, {"per_page", 10}}, 10, 130},
      {{{"page", -1}, {"per_page", 10}}, 10, 130},
      {{{"page", 9}, {"per_page", 20}}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter.dump());
    const auto rows = ok("get_mileage_entries", {{"filter", c.filter}});
    // Stops here on a wrong size, so the first row is read only from a list known to have one; for
    // an empty page there is no id to compare.
    ASSERT_EQ(rows.size(), c.rows);
    if (c.rows) { EXPECT_EQ(rows[0]["id"], c.first_id); }
  }
}

// The list goes from the latest date to the earliest, and by highest id within a day: the two
// trips of 2 March come as t3, t2, and t1 follows.
TEST_F(MileageRecordsTest, TripListFiltersAndOrder) {
  const auto car = vehicle("Car");
  auto a = trip_fields("2026-03-01");
  a["vehicle_id"] = car;
  const auto t1 = trip(a);
  const auto t2 = trip_on("2026-03-02");
  auto b = trip_fields("2026-03-02");
  b["is_billable"] = true;
  const auto t3 = trip(b);
  ok("approve_mileage_entry", {{"id", t2}});
  struct Case {
    json filter;
    std::vector<std::int64_t> ids;
  };
  // The status filter compares the exact word, so "Approved" finds nothing instead of being
  // refused. Both ends of a date range belong to it, as the range of a single day shows.
  const std::vector<Case> cases = {
      {json::object(), {t3, t2, t1}},
      {{{"vehicle_id", car}}, {t1}},
      {{{"status", "approved"}}, {t2}},
      {{{"status", "Approved"}}, std::vector<std::int64_t>{}},
      {{{"is_billable", false}}, {t2, t1}},
      {{{"is_billable", true}}, {t3}},
      {{{"date_from", "2026-03-02"}, {"date_to", "2026-03-02"}}, {t3, t2}},
      {{{"status", "pending"}, {"date_to", "2026-03-01"}}, {t1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter.dump());
    EXPECT_EQ(ids_of(ok("get_mileage_entries", {{"filter", c.filter}})), c.ids);
  }
  // Looks at the statement itself: parameters are numbered by the filters in use, so with no
  // others set the status takes ?1 and the closing date ?2.
  models::MileageEntryFilter f;
  f.status = "pending";
  f.date_to = "2026-03-01";
  const auto q = mileage_service::mileage_entries_query(f);
  EXPECT_NE(q.sql.find("m.status = ?1 AND m.entry_date <= ?2"), std::string::npos) << q.sql;
}

// The rate in force is the one with the latest effective date on or before the day asked for.
// 2026-06-30 still has 0.70, and 2026-07-01 already has 0.75.
TEST_F(MileageRecordsTest, RateInForceOnADate) {
  // The id sent with a new rate is ignored: the two seeded rates hold 1 and 2, so this one gets 3.
  const auto custom = ok("create_mileage_rate", {{"rate",
                                                  {{"effective_date", "2026-07-01"},
                                                   {"rate_per_mile", 0.75},
                                                   {"rate_type", "custom"},
                                                   {"id", 99}}}});
  EXPECT_EQ(custom["id"], 3);
  struct Case {
    const char* date;
    std::int64_t id;  // 0: none in force
    double rate;
    const char* type;
  };
  // Both seeded rates take effect on 2026-01-01, and of two rates with the same date the higher id
  // wins. The day before has no rate at all.
  const std::vector<Case> cases = {
      {"2026-01-01", 2, 0.70, "standard"},  // the later of the two seeds
      {"2026-03-15", 2, 0.70, "standard"},
      {"2026-06-30", 2, 0.70, "standard"},
      {"2026-07-01", 3, 0.75, "custom"},
      {"2027-01-01", 3, 0.75, "custom"},
      {"2025-12-31", 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    if (!c.id) {
      EXPECT_EQ(refused("get_current_mileage_rate", {{"date", c.date}}),
                "Not found: No mileage rate found for the given date");
      continue;
    }
    const auto rate = ok("get_current_mileage_rate", {{"date", c.date}});
    EXPECT_EQ(rate["id"], c.id);
    EXPECT_DOUBLE_EQ(rate["rate_per_mile"].get<double>(), c.rate);
    EXPECT_EQ(rate["rate_type"], c.type);
  }
  // An empty date is refused as malformed; it does not stand for today.
  EXPECT_EQ(refused("get_current_mileage_rate", {{"date", ""}}),
            "invalid args `date` for command `get_current_mileage_rate`: Date must be a date written YYYY-MM-DD, not \"\".");
  // The notes tell the two seeded rates apart, and their order fixes which of them has id 2 and so
  // wins above.
  EXPECT_EQ(text("SELECT group_concat(notes, '|') FROM (SELECT notes FROM mileage_rates WHERE id "
                 "< 3 ORDER BY id)"),
            "IRS standard mileage rate for 2026|IRS 2026 Standard Business Mileage Rate");
}

TEST_F(MileageRecordsTest, RateListFiltersAndChanges) {
  ok("create_mileage_rate",
     {{"rate", {{"effective_date", "2026-07-01"}, {"rate_per_mile", 0.75}, {"rate_type", "custom"},
                {"notes", "n"}}}});
  struct Case {
    json filter;
    std::vector<std::int64_t> ids;
  };
  // effective_after includes its own day: 2026-01-01 still finds both seeded rates, and one day
  // later only the custom one is left. The second page of two skips 3 and 2 and leaves 1.
  const std::vector<Case> cases = {
      {json::object(), {3, 2, 1}},
      {{{"effective_after", "2026-01-01"}}, {3, 2, 1}},
      {{{"effective_after", "2026-01-02"}}, {3}},
      {{{"rate_type", "Standard"}}, {}},
      {{{"rate_type", "custom"}, {"effective_after", "2026-01-01"}}, {3}},
      {{{"per_page", 0}}, {3}},
      {{{"page", 2}, {"per_page", 2}}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter.dump());
    EXPECT_EQ(ids_of(ok("get_mileage_rates", {{"filter", c.filter}})), c.ids);
  }
  // An update that leaves out the type and the notes makes a standard rate without notes.
  const auto changed =
      ok("update_mileage_rate", {{"rate", {{"id", 3}, {"effective_date", "2026-07-01"}, {"rate_per_mile", 0.8}}}});
  // The rate was custom and had a note, so the update does not keep what the request leaves out. A
  // caller has to send every field it wants to keep.
  EXPECT_EQ(changed["rate_type"], "standard");
  EXPECT_TRUE(changed["notes"].is_null());
  EXPECT_EQ(text("SELECT old_values || ' -> ' || new_values FROM audit_log WHERE table_name = "
                 "'mileage_rates' AND action = 'UPDATE'"),
            R"({"effective_date":"2026-07-01","rate_per_mile":0.75} -> )"
            R"({"effective_date":"2026-07-01","rate_per_mile":0.8})");
  EXPECT_EQ(ok("delete_mileage_rate", {{"id", 77}}), nullptr);
  // With the seeded rates gone as well, no date has a rate, and the lookup answers not found
  // rather than zero.
  for (int id : {1, 2, 3}) ok("delete_mileage_rate", {{"id", id}});
  EXPECT_EQ(refused("get_current_mileage_rate", {{"date", "2026-09-01"}}),
            "Not found: No mileage rate found for the given date");
  // The delete of 77, which names no rate, removed nothing and is not logged.
  EXPECT_EQ(audit_rows("mileage_rates"), 5);
}

// The vehicles made here get the ids 1, 2 and 3, which the later steps use as literals. An id sent
// on creation is ignored, as the 99 shows.
TEST_F(MileageRecordsTest, Vehicles) {
  const auto made = ok("create_vehicle", {{"vehicle", {{"name", "Company Car"}, {"id", 99}}}});
  EXPECT_EQ(made["id"], 1);
  EXPECT_EQ(made["is_active"], true);
  EXPECT_DOUBLE_EQ(made["odometer_start"].get<double>(), 0);
  EXPECT_TRUE(made["make"].is_null());
  EXPECT_TRUE(made["created_at"].is_string());
  ok("create_vehicle", {{"vehicle", {{"name", "van"}, {"model", "Camry"}, {"make", "Toyota"}}}});
  ok("create_vehicle", {{"vehicle", {{"name", "Big_Truck"}, {"is_active", false}}}});
  struct Case {
    json filter;
    std::vector<std::string> names;
  };
  // "cam" finds the van through its model, Camry, without regard to case. The percent sign in
  // "y%ar" works as a wildcard, since "Company Car" does not contain that text as written. An
  // empty search narrows nothing.
  const std::vector<Case> cases = {
      {json::object(), {"Big_Truck", "Company Car", "van"}},  // bytes: capitals first
      {{{"is_active", true}}, {"Company Car", "van"}},
      {{{"is_active", false}}, {"Big_Truck"}},
      {{{"search", "cam"}}, {"van"}},
      {{{"search", "g_t"}}, {"Big_Truck"}},
      {{{"search", "y%ar"}}, {"Company Car"}},
      {{{"search", ""}}, {"Big_Truck", "Company Car", "van"}},
      {{{"per_page", 0}}, {"Big_Truck"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter.dump());
    std::vector<std::string> names;
    for (const auto& v : ok("get_vehicles", {{"filter", c.filter}})) names.push_back(v["name"]);
    EXPECT_EQ(names, c.names);
  }
  ok("update_vehicle", {{"vehicle", {{"id", 2}, {"name", "van"}, {"license_plate", "ABC-1234"}}}});
  // The vehicle was created as a Toyota. The update did not send the make, so it was cleared.
  EXPECT_TRUE(ok("get_vehicle", {{"id", 2}})["make"].is_null());
  ok("update_vehicle", {{"vehicle", {{"id", 2}, {"name", "van"}}}});
  // Vehicle 2 was updated twice, and the descending order picks the second update, where leaving
  // out the licence plate turned it from ABC-1234 into null.
  EXPECT_EQ(text("SELECT old_values || ' -> ' || new_values FROM audit_log WHERE table_name = "
                 "'vehicles' AND action = 'UPDATE' ORDER BY id DESC LIMIT 1"),
            R"({"license_plate":"ABC-1234","name":"van"} -> {"license_plate":null,"name":"van"})");

  auto fields = trip_fields();
  // A trip that names the vehicle must block its deletion, with no audit row for the attempt. Once
  // the trip is deleted, the same call goes through.
  fields["vehicle_id"] = 2;
  const auto t = trip(fields);
  const auto audit_before = count("audit_log");
  EXPECT_NE(refused("delete_vehicle", {{"id", 2}}).find("Validation error"), std::string::npos);
  EXPECT_EQ(count("vehicles"), 3);
  EXPECT_EQ(count("audit_log"), audit_before);
  ok("delete_mileage_entry", {{"id", t}});
  EXPECT_EQ(ok("delete_vehicle", {{"id", 2}}), nullptr);

  // An odometer reading is a distance: bounded as one, never below zero, on create and update.
  const auto rows = stored_rows(*db);
  // Five readings through two commands give ten refusals. Id 1 names an existing vehicle, so the
  // update is stopped by its reading and not by a missing row.
  for (const char* command : {"create_vehicle", "update_vehicle"})
    for (const double reading : {1e308, -1e308, 9.2e18, 1'000'000'000.0, -0.5}) {
      const std::string said =
          refused(command, {{"vehicle", {{"id", 1}, {"name", "Car"}, {"odometer_start", reading}}}});
      EXPECT_TRUE(said.starts_with("Validation error: Starting odometer ")) << command << " " << reading << ": " << said;
    }
  EXPECT_EQ(stored_rows(*db), rows);
  // The largest accepted reading tried is 999,999,999, while 1,000,000,000 is refused above, so
  // the two sit on either side of the limit.
  EXPECT_DOUBLE_EQ(ok("update_vehicle", {{"vehicle", {{"id", 1}, {"name", "Car"}, {"odometer_start", 999'999'999}}}})
                       ["odometer_start"].get<double>(),
                   999'999'999);
}

// Changing, deleting and approving a paid trip all meet the same guard. The payment has to be
// undone first, after which the same update and the deletion succeed.
TEST_F(MileageRecordsTest, PaidTripIsFrozenUntilThePaymentIsUndone) {
  const auto id = approved();
  pay({id});
  auto fields = trip_fields();
  fields["id"] = id;
  const std::string guard =
      "Validation error: This trip has been reimbursed. Undo the reimbursement first, then change it.";
  // Taken after the payment, so it holds the trip's link and paid date, and the refused calls must
  // leave both alone.
  const auto before = books_and_trips();
  EXPECT_EQ(refused("update_mileage_entry", {{"entry", fields}}), guard);
  EXPECT_EQ(refused("delete_mileage_entry", {{"id", id}}), guard);
  // Approving it again would leave a paid trip that a second payment could take.
  EXPECT_EQ(refused("approve_mileage_entry", {{"id", id}}), guard);
  EXPECT_EQ(books_and_trips(), before);
  ok("undo_mileage_reimbursement", {{"id", id}});
  // The fields carry no status, so the update sets the approved trip back to pending.
  EXPECT_EQ(ok("update_mileage_entry", {{"entry", fields}})["status"], "pending");
  EXPECT_EQ(ok("delete_mileage_entry", {{"id", id}}), nullptr);

  // Marked reimbursed by hand (paid on a paycheck): no link, so it may change.
  auto by_hand = trip_fields();
  // The guard goes by the link to a payment entry and not by the status word, so this trip can be
  // updated and deleted without an undo.
  by_hand["status"] = "reimbursed";
  const auto hand = trip(by_hand);
  by_hand["id"] = hand;
  EXPECT_EQ(ok("update_mileage_entry", {{"entry", by_hand}})["status"], "reimbursed");
  EXPECT_EQ(ok("delete_mileage_entry", {{"id", hand}}), nullptr);
}

}  // namespace
}  // namespace velquorn::test
