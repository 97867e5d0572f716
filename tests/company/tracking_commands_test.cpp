// Saving, reading and deleting classes and locations through their commands: the class tree's
// rules, the delete guards, the audit rows, and that every refusal leaves the file as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/tracking/tracking_commands.h"
#include "models/ledger/journal_entry.h"
#include "services/ledger/ledger_service.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"

namespace velquorn::test {
namespace {

// Saves, reads and deletes classes and locations through the command table and compares the
// refusals word for word. Most tests follow one pattern: build a few rows, take a snapshot with
// stored(), run the refused commands and compare the snapshot again, then run what is allowed.
// Rows that the commands would not accept are planted by SQL, with foreign keys switched off for
// that moment and on again before the commands run. A tagged journal line is posted through the
// ledger service. The snapshot counts the audit log, so a refusal that logs something fails as
// well.
class TrackingCommandsTest : public CommandDbTest {
 protected:
  void SetUp() override {
    // The base goes first; the commands are then registered, and the table is frozen last, once it
    // holds them.
    CommandDbTest::SetUp();
    register_tracking_commands(table);
    table.freeze();
  }

  // Without an id the key is absent, which makes the same record fit a create and the "Class ID
  // required" case. A parent left out is sent as null, meaning the top level.
  static json class_record(std::string name, std::optional<std::int64_t> parent = std::nullopt,
                           std::optional<std::int64_t> id = std::nullopt) {
    json c = {{"name", std::move(name)}, {"description", nullptr}, {"parent_id", nullptr}, {"is_active", true}};
    if (parent) c["parent_id"] = *parent;
    if (id) c["id"] = *id;
    return c;
  }
  std::int64_t make_class(std::string name, std::optional<std::int64_t> parent = std::nullopt) {
    return ok("create_class", {{"class", class_record(std::move(name), parent)}}).get<std::int64_t>();
  }
  std::int64_t make_location(std::string name) {
    return ok("create_location", {{"location", {{"name", std::move(name)}, {"is_active", true}}}})
        .get<std::int64_t>();
  }
  // Both tables and the audit log as they stand, to show that a refusal wrote nothing.
  std::string stored() {
    // For a class A and its child B, created with ids 1 and 2, and no location this gives
    // "2|1:A:-:1;2:B:1:1|". The parent needs its IFNULL: joining a NULL makes the whole row NULL,
    // and group_concat would skip it. Descriptions, addresses and times are not in the text.
    return text("SELECT (SELECT COUNT(*) FROM audit_log) || '|' || "
                "(SELECT IFNULL(group_concat(r, ';'), '') FROM (SELECT id || ':' || name || ':' || "
                "IFNULL(parent_id, '-') || ':' || is_active AS r FROM classes ORDER BY id)) || '|' || "
                "(SELECT IFNULL(group_concat(r, ';'), '') FROM (SELECT id || ':' || name || ':' || "
                "is_active AS r FROM locations ORDER BY id))")
        .value_or("");
  }
  // The audit rows of a table, oldest first, as "action id old new".
  std::vector<std::string> audit_of(std::string_view table_name) {
    std::vector<std::string> out;
    // The rows are fetched one at a time by offset, so the count comes first. IFNULL keeps an
    // INSERT, which has no old values, from turning into NULL as a whole.
    const auto n = integer(fmt::format("SELECT COUNT(*) FROM audit_log WHERE table_name = '{}'", table_name));
    for (std::int64_t i = 0; i < n; ++i)
      out.push_back(text(fmt::format("SELECT action || ' ' || record_id || ' ' || IFNULL(old_values, 'NULL') || "
                                     "' ' || IFNULL(new_values, 'NULL') FROM audit_log WHERE table_name = '{}' "
                                     "ORDER BY id LIMIT 1 OFFSET ?1",
                                     table_name),
                         i)
                        .value_or("?"));
    return out;
  }
  std::vector<std::string> full_names() {
    std::vector<std::string> out;
    for (const auto& r : ok("get_classes", {{"filter", json::object()}})) out.push_back(r["full_name"]);
    return out;
  }
  // A posted journal entry whose expense line carries the tag.
  void post_tagged(std::optional<std::int64_t> class_id, std::optional<std::int64_t> location_id) {
    // Debit and credit are both 25, so the entry balances, and the tag sits on the debit line
    // alone. The function returns void because ASSERT needs it.
    models::JournalEntry e;
    // The count makes the number differ from entry to entry as long as none is deleted in between.
    e.entry_number = fmt::format("JE-T{}", count("journal_entries") + 1);
    e.entry_date = "2024-03-01";
    e.is_posted = true;
    models::JournalEntryLine debit, credit;
    debit.account_id = account("6400");
    debit.debit_amount = 25;
    debit.class_id = class_id;
    debit.location_id = location_id;
    credit.account_id = account("1010");
    credit.credit_amount = 25;
    credit.line_order = 1;
    e.lines = {debit, credit};
    auto posted = ledger_service::post(*db, e);
    ASSERT_TRUE(posted) << posted.error().to_string();
  }
};

// --- the class tree --------------------------------------------------------------------------------

TEST_F(TrackingCommandsTest, ASaveKeepsTheTreeATree) {
  // Builds the chain A, B, C and a separate D. The refused cases below lack an id, name a parent
  // that does not exist, or would close a ring.
  const auto a = make_class("A");
  const auto b = make_class("B", a);
  const auto c = make_class("C", b);
  const auto d = make_class("D");
  struct Case {
    json record;
    std::string refusal;
  } cases[] = {
      {class_record("A"), "Validation error: Class ID required"},
      {class_record("A", a, a), "Validation error: Class cannot be its own parent"},
      {class_record("A", 4242, a), "Validation error: Parent class 4242 does not exist"},
      // Under its own grandchild, or its child.
      {class_record("A", c, a), "Validation error: Circular reference detected: cannot set parent to a descendant"},
      {class_record("A", b, a), "Validation error: Circular reference detected: cannot set parent to a descendant"},
      {class_record("B", c, b), "Validation error: Circular reference detected: cannot set parent to a descendant"},
      // The own-parent check comes before the parent's existence, which comes before the walk.
      {class_record("Z", 4242, 4242), "Validation error: Class cannot be its own parent"},
  };
  // One snapshot serves all the cases, since none of them may change a row.
  const auto before = stored();
  for (const auto& k : cases) {
    EXPECT_EQ(refused("update_class", {{"class", k.record}}), k.refusal) << k.record.dump();
    EXPECT_EQ(stored(), before) << k.record.dump();
  }

  // What the tree allows: a class moved up, a class put under a grandchild of another.
  ok("update_class", {{"class", class_record("C", a, c)}});
  // C already sits under A here, so D ends up three levels deep as "A > C > D". B then goes to the
  // top level, by a null parent, and leaves C where it is.
  ok("update_class", {{"class", class_record("D", c, d)}});
  ok("update_class", {{"class", class_record("B", std::nullopt, b)}});
  EXPECT_EQ(full_names(), (std::vector<std::string>{"A", "A > C", "A > C > D", "B"}));
  EXPECT_TRUE(books_invariants(*db));
}

TEST_F(TrackingCommandsTest, DamagedParentLinksNeitherHangNorPassASave) {
  const auto top = make_class("Top");
  const auto leaf = make_class("Leaf");
  // Written past the checks by an outside file: a parent that is gone, a loop of two, a class
  // its own parent.
  exec("PRAGMA foreign_keys = OFF");
  // 50 points to a class that is not there, 60 and 61 point to each other, and 70 points to
  // itself. With foreign keys on, the parent 999 would be refused.
  exec("INSERT INTO classes (id, name, parent_id) VALUES (50, 'Orphan', 999), (60, 'X', 61), (61, 'Y', 60), "
       "(70, 'Self', 70)");
  exec("PRAGMA foreign_keys = ON");
  EXPECT_FALSE(books_invariants(*db));

  const std::string circular = "Validation error: Circular reference detected: cannot set parent to a descendant";
  struct Case {
    std::int64_t parent;
    std::optional<std::string> refusal;
  } cases[] = {
      {60, circular},  // the walk goes round X and Y, never reaching Leaf
      {61, circular},
      {70, circular},
      {50, std::nullopt},  // the walk ends at the missing parent, as at the top
      {top, std::nullopt},
  };
  for (const auto& k : cases) {
    // Taken anew for each case, as the accepted ones do move Leaf.
    const auto before = stored();
    auto r = call("update_class", {{"class", class_record("Leaf", k.parent, leaf)}});
    if (k.refusal) {
      EXPECT_EQ(r.text, *k.refusal) << k.parent;
      EXPECT_EQ(stored(), before) << k.parent;
    } else {
      EXPECT_TRUE(r.ok) << k.parent << ": " << r.text;
      EXPECT_EQ(integer("SELECT parent_id FROM classes WHERE id = ?1", leaf), k.parent);
    }
  }
  // A new class only needs its parent to exist.
  EXPECT_GT(make_class("Under X", 60), 0);

  // The invariant names the loop's members, and holds again once the loops are broken.
  exec("UPDATE classes SET parent_id = NULL WHERE id IN (61, 70)");
  // Orphan still points to the missing 999, so it is the loops that this check objects to, not the
  // lost parent.
  EXPECT_TRUE(books_invariants(*db));
}

TEST_F(TrackingCommandsTest, DeletingAClassIsGuarded) {
  // One class for each reason to refuse, a child whose removal frees its parent, and a spare that
  // nothing touches.
  const auto parent = make_class("Parent");
  const auto child = make_class("Child", parent);
  const auto used = make_class("Used");
  const auto budgeted = make_class("Budgeted");
  const auto spare = make_class("Spare");
  post_tagged(used, std::nullopt);
  // A budget line is not counted by the guard; the database's own reference refuses the delete.
  exec("PRAGMA foreign_keys = OFF");
  // Budget 999 is not there either, so the row can go in just while foreign keys are off.
  exec(fmt::format("INSERT INTO budget_items (budget_id, account_id, period_start, period_end, class_id) "
                   "VALUES (999, {}, '2024-01-01', '2024-01-31', {})",
                   account("6400"), budgeted));
  // They must be on again before the delete: the refusal for the budgeted class comes from the
  // database's own check and would not happen without it.
  exec("PRAGMA foreign_keys = ON");

  struct Case {
    std::int64_t id;
    std::string refusal;
  } cases[] = {
      {parent, "Validation error: Cannot delete class with child classes. Delete or reassign children first."},
      {used, "Validation error: Cannot delete class that is used in transactions. Deactivate instead."},
      {budgeted, "Validation error: The record this refers to does not exist, or other records still refer to this one."},
  };
  const auto before = stored();
  for (const auto& k : cases) {
    EXPECT_EQ(refused("delete_class", {{"id", k.id}}), k.refusal) << k.id;
    EXPECT_EQ(stored(), before) << k.id;
  }

  // The order matters. The child goes first, and the parent, refused a moment ago, can then be
  // deleted.
  EXPECT_TRUE(ok("delete_class", {{"id", child}}).is_null());
  EXPECT_TRUE(ok("delete_class", {{"id", parent}}).is_null());  // no child left
  // Deleting an id that does not exist is a success with a null answer.
  EXPECT_TRUE(ok("delete_class", {{"id", 4242}}).is_null());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM classes WHERE id IN (?1, ?2)", parent, child), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM classes WHERE id = ?1", spare), 1);
  EXPECT_TRUE(books_invariants(*db));
}

TEST_F(TrackingCommandsTest, EachKindOfTransactionLineKeepsItsTag) {
  // Rows planted without the documents they belong to: the guards look at the tag's column only.
  const char* inserts[] = {
      "INSERT INTO invoice_line_items (invoice_id, description, {0}) VALUES (999, 'x', {1})",
      "INSERT INTO bill_line_items (bill_id, account_id, description, {0}) VALUES (999, 1, 'x', {1})",
      "INSERT INTO time_entries (entry_date, duration_minutes, {0}) VALUES ('2024-03-01', 30, {1})",
  };
  for (const auto* insert : inserts) {
    SCOPED_TRACE(insert);
    // A fresh pair in each round, so that the tag is carried by lines from the current insert and
    // by no other kind. The names repeat, which is allowed.
    const auto cl = make_class("Tagged");
    const auto loc = make_location("Tagged");
    exec("PRAGMA foreign_keys = OFF");
    // {0} takes the column and {1} the id, so one text serves classes and locations. The format
    // string is not known at compile time, hence fmt::runtime.
    exec(fmt::format(fmt::runtime(insert), "class_id", cl));
    exec(fmt::format(fmt::runtime(insert), "location_id", loc));
    exec("PRAGMA foreign_keys = ON");
    const auto before = stored();
    EXPECT_EQ(refused("delete_class", {{"id", cl}}),
              "Validation error: Cannot delete class that is used in transactions. Deactivate instead.");
    EXPECT_EQ(refused("delete_location", {{"id", loc}}),
              "Validation error: Cannot delete location that is used in transactions. Deactivate instead.");
    EXPECT_EQ(stored(), before);
  }
}

// --- locations -------------------------------------------------------------------------------------

TEST_F(TrackingCommandsTest, LocationsSaveAsSentAndAreGuarded) {
  // No check of any kind on a new location, an empty name included; texts kept as given.
  const auto blank = ok("create_location", {{"location", {{"name", ""}, {"description", ""}, {"is_active", false}}}})
                         .get<std::int64_t>();
  auto read = ok("get_location", {{"id", blank}});
  EXPECT_EQ(read["name"], "");
  // An empty text stays empty, while the address, which was not sent, reads as null.
  EXPECT_EQ(read["description"], "");
  EXPECT_TRUE(read["address"].is_null());
  EXPECT_EQ(read["is_active"], false);
  EXPECT_TRUE(read["created_at"].is_string());

  const auto store = make_location("Store #1");
  const auto used = make_location("Used");
  const auto budgeted = make_location("Budgeted");
  post_tagged(std::nullopt, used);
  exec("PRAGMA foreign_keys = OFF");
  exec(fmt::format("INSERT INTO budget_items (budget_id, account_id, period_start, period_end, location_id) "
                   "VALUES (999, {}, '2024-01-01', '2024-01-31', {})",
                   account("6400"), budgeted));
  exec("PRAGMA foreign_keys = ON");

  // An update has to carry is_active: when it is missing the call is refused, and the stored flag
  // is not used instead. For the used location the guard itself answers, for the budgeted one the
  // database.
  struct Case {
    const char* command;
    json args;
    std::string refusal;
  } cases[] = {
      {"update_location", {{"location", {{"name", "Store"}, {"is_active", true}}}},
       "Validation error: Location ID required"},
      {"update_location", {{"location", {{"id", store}, {"name", "Store"}}}},
       "invalid args `location` for command `update_location`: missing field `is_active`"},
      {"create_location", {{"location", {{"is_active", true}}}},
       "invalid args `location` for command `create_location`: missing field `name`"},
      {"create_location", json::object(), "invalid args `location` for command `create_location`: command create_location missing required key location"},
      {"delete_location", {{"id", used}},
       "Validation error: Cannot delete location that is used in transactions. Deactivate instead."},
      {"delete_location", {{"id", budgeted}}, "Validation error: The record this refers to does not exist, or other records still refer to this one."},
      {"get_location", {{"id", 4242}}, "Not found: Location 4242 not found"},
  };
  const auto before = stored();
  for (const auto& k : cases) {
    EXPECT_EQ(refused(k.command, k.args), k.refusal) << k.command << " " << k.args.dump();
    EXPECT_EQ(stored(), before) << k.command << " " << k.args.dump();
  }

  ok("update_location", {{"location", {{"id", store}, {"name", "Store #1"}, {"address", "1 Main St"}, {"is_active", false}}}});
  read = ok("get_location", {{"id", store}});
  EXPECT_EQ(read["address"], "1 Main St");
  EXPECT_EQ(read["is_active"], false);
  EXPECT_TRUE(ok("delete_location", {{"id", store}}).is_null());
  // The delete is confirmed by a second read, since its own null answer would be the same for an
  // id that never existed.
  EXPECT_EQ(refused("get_location", {{"id", store}}), fmt::format("Not found: Location {} not found", store));
  EXPECT_TRUE(books_invariants(*db));
}

// --- reading one, and the audit rows ---------------------------------------------------------------

TEST_F(TrackingCommandsTest, AClassReadsBackInRecordOrder) {
  const auto top = make_class("Top");
  const auto id = ok("create_class", {{"class", {{"name", "Sub"}, {"description", ""}, {"parent_id", top},
                                                 {"is_active", false}, {"id", 999}, {"created_at", "1999-01-01"}}}})
                      .get<std::int64_t>();
  EXPECT_NE(id, 999);  // neither the id nor the timestamps are taken from the record
  auto read = ok("get_class", {{"id", id}});
  std::vector<std::string> keys;
  for (const auto& [k, v] : read.items()) keys.push_back(k);
  // The order of the keys is part of the answer, so adding a column to the record means changing
  // this list.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "description", "parent_id", "is_active", "created_at",
                                            "updated_at"}));
  EXPECT_EQ(read["description"], "");
  EXPECT_EQ(read["parent_id"], top);
  EXPECT_EQ(read["is_active"], false);
  EXPECT_NE(read["created_at"], "1999-01-01");

  // An empty refusal means that the call has to fail but its wording is not fixed, as for the id
  // sent as the text "1".
  struct Case {
    const char* command;
    json args;
    std::string refusal;
  } cases[] = {
      {"get_class", {{"id", 4242}}, "Not found: Class 4242 not found"},
      {"create_class", {{"class", {{"name", "New"}}}},
       "invalid args `class` for command `create_class`: missing field `is_active`"},
      {"create_class", {{"class", class_record("New", 4242)}}, "Validation error: Parent class 4242 does not exist"},
      {"update_class", json::object(), "invalid args `class` for command `update_class`: command update_class missing required key class"},
      {"delete_class", {{"id", "1"}}, ""},
  };
  const auto before = stored();
  for (const auto& k : cases) {
    auto r = call(k.command, k.args);
    EXPECT_FALSE(r.ok) << k.command;
    if (!k.refusal.empty()) {
      EXPECT_EQ(r.text, k.refusal) << k.command;
    }
    EXPECT_EQ(stored(), before) << k.command;
  }
}

TEST_F(TrackingCommandsTest, EveryChangeLeavesOneAuditRow) {
  // The quotes in the name show that the audit JSON is escaped; the expected text below has a
  // backslash before each of them.
  const auto sales = make_class("Sales \"East\"");
  ok("update_class", {{"class", class_record("Sales", std::nullopt, sales)}});
  ok("update_class", {{"class", class_record("Ghost", std::nullopt, 4242)}});  // no such row: nothing changed, nothing logged
  ok("delete_class", {{"id", sales}});
  ok("delete_class", {{"id", 4243}});
  const auto main = make_location("Main");
  ok("update_location", {{"location", {{"id", main}, {"name", "Main Office"}, {"is_active", true}}}});
  ok("delete_location", {{"id", main}});
  ok("delete_location", {{"id", 4244}});

  // Each values column holds the name alone. An insert has no old values and a delete no new ones,
  // shown as NULL. The doubled braces are the way to write one brace in a format string.
  EXPECT_EQ(audit_of("classes"),
            (std::vector<std::string>{
                fmt::format(R"(INSERT {} NULL {{"name":"Sales \"East\""}})", sales),
                fmt::format(R"(UPDATE {} {{"name":"Sales \"East\""}} {{"name":"Sales"}})", sales),
                fmt::format(R"(DELETE {} {{"name":"Sales"}} NULL)", sales),
            }));
  EXPECT_EQ(audit_of("locations"),
            (std::vector<std::string>{
                fmt::format(R"(INSERT {} NULL {{"name":"Main"}})", main),
                fmt::format(R"(UPDATE {} {{"name":"Main"}} {{"name":"Main Office"}})", main),
                fmt::format(R"(DELETE {} {{"name":"Main Office"}} NULL)", main),
            }));
  EXPECT_EQ(count("classes"), 0);
  EXPECT_EQ(count("locations"), 0);
}

}  // namespace
}  // namespace velquorn::test
