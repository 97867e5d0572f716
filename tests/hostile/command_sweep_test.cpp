// Every registered command, called as a hostile page would: with each declared argument missing,
// null, of every other JSON kind, as huge and negative numbers, as a huge string, as broken UTF-8
// and (for dates) as texts that are not real days, with unknown keys added and with payloads that are not objects at all; a record argument
// also field by field, from the fields a default-made record writes, and a list of records element
// field by element field. The variants come from the
// command table's own description of each command, so a command added later is swept as it is
// registered.
//
// Each call must end (no hang), must not crash the sanitizer build or throw, and a refusal must be
// a short sentence: no JSON library text and no echo of a huge value. A refused call must change
// nothing in the company, its audit log included: the company holds books for the calls to work
// on, and its contents are compared before and after every refused call. An accepted call must
// leave no infinity (or NaN, which SQLite keeps as NULL) in a figure of the tables it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/command_table.h"
#include "app/commands.h"
#include "hostile/sweep_support.h"
#include "support/books_invariants.h"
#include "support/sql_query.h"

namespace velquorn {
namespace {

using app::ArgShape;
using app::ArgSpec;
using sweep::CompanyContent;
using sweep::plausible;
using sweep::SweptCompany;

TEST_F(SweptCompany, EveryCommandSurvivesMalformedArgumentsOnAThrowAwayCompany) {
  // The hooks run on the calling thread while a command runs; they are read once it has answered.
  sweep::CommittedWrites writes(db->lock().raw());
  CompanyContent content(*db);
  sweep::CallRunner<app::CommandReply> runner;
  std::size_t calls = 0, refused = 0, commands = 0, position = 0;
  std::set<std::string> figure_faults;
  const sweep::Shard shard = sweep::sweep_shard();
  const auto started = std::chrono::steady_clock::now();

  for (const auto& entry : table.entries()) {
    if (position++ % shard.count != shard.index) continue;
    ++commands;
    for (auto& v : sweep::variants(entry.args)) {
      ++calls;
      app::CommandCall call;
      call.name = std::string(entry.name);
      call.payload = std::move(v.payload);
      const sweep::LentValue lent(v, call.payload);
      sweep::keep_refreshes_due(*db);
      (void)writes.take();
      const auto before = content.read();

      // The call stays here, so that its payload can be held against the refusal; a call that
      // never answers ends the sweep before it goes.
      auto [reply, thrown] = runner.run(
          [&entry, &states = states, &call]() -> sweep::Outcome<app::CommandReply> {
            try {
              return {entry.run(call, states), {}};
            } catch (const std::exception& e) {
              return {{}, fmt::format("threw: {}", e.what())};
            } catch (...) {
              return {{}, "threw something"};
            }
          },
          fmt::format("{} ({})", entry.name, v.what));
      if (!thrown.empty()) {
        ADD_FAILURE() << entry.name << " (" << v.what << ") " << thrown.substr(0, 300);
        continue;
      }
      if (reply.ok) {
        // A fault is reported by the call that made it, not again by every later call that
        // writes the same table.
        const auto written = writes.take();
        for (auto& fault : test::stored_figure_faults(*db, written))
          if (figure_faults.insert(fault).second)
            ADD_FAILURE() << entry.name << " (" << v.what << ") stored a figure that is not one: "
                          << fault;
        for (auto& fault : sweep::stored_field_faults(*db, written))
          if (figure_faults.insert(fault).second)
            ADD_FAILURE() << entry.name << " (" << v.what << ") stored what the page could not send: "
                          << fault;
        continue;
      }
      ++refused;
      if (const auto fault = sweep::refusal_fault(reply.body, v, call.payload); !fault.empty())
        ADD_FAILURE() << entry.name << " (" << v.what << "): " << fault << ": "
                      << reply.body.substr(0, 300);
      auto committed = writes.take();
      auto changed = CompanyContent::changed(*before, *content.read());
      // A scheduled backup that fails says so in the schedule, where the page shows the last
      // attempt's outcome: that row, and nothing else, is written along with its refusal.
      if (entry.name == "run_scheduled_backup_now" || entry.name == "run_scheduled_backup_if_due") {
        committed.erase("backup_schedule");
        std::erase(changed, std::string("backup_schedule"));
      }
      if (!committed.empty() || !changed.empty())
        ADD_FAILURE() << entry.name << " (" << v.what << ") was refused but changed "
                      << sweep::table_names(changed, committed) << ": " << reply.body.substr(0, 300);
    }
  }
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%zu calls to %zu of %zu commands (shard %zu of %zu), %zu refused, in %.1f s\n",
              calls, commands, table.entries().size(), shard.index + 1, shard.count, refused,
              seconds);
  content.close_sweep();
}

// Whether a key of the arguments or of a record names a record by its id ("id", "entryId",
// "customer_id").
bool names_a_record(std::string_view key) {
  return key == "id" || key.ends_with("Id") || key.ends_with("_id");
}

// The plausible arguments with every id, of the command and of its records, set to `id`.
json with_every_id(const app::CommandEntry& e, std::int64_t id) {
  json args = json::object();
  for (const auto& a : e.args) {
    json v = plausible(a);
    if (names_a_record(a.key) && (a.shape == ArgShape::Whole || a.shape == ArgShape::Number))
      v = id;
    if (v.is_object())
      for (auto& [field, value] : v.items())
        if (names_a_record(field) && (value.is_number() || value.is_null())) value = id;
    args[std::string(a.key)] = std::move(v);
  }
  return args;
}

// Every command asked about records that do not exist: ids that were never given out, -1, and
// the books' first records where a table holds none. A missing record is told in the program's
// own words ("Journal entry 9 not found"), never with the statement layer's text about rows, and
// the refusal leaves the company as it was, its audit log included.
TEST_F(SweptCompany, EveryCommandTellsOfAMissingRecordInItsOwnWords) {
  CompanyContent content(*db);
  const sweep::Shard shard = sweep::sweep_shard();
  std::size_t position = 0;
  for (const auto& entry : table.entries()) {
    if (position++ % shard.count != shard.index) continue;
    if (std::ranges::none_of(entry.args, [](const ArgSpec& a) {
          return names_a_record(a.key) || a.shape == ArgShape::Record;
        }))
      continue;
    for (const std::int64_t id : {std::int64_t{999999}, std::int64_t{-1}, std::int64_t{1}}) {
      app::CommandCall call;
      call.name = std::string(entry.name);
      call.payload = with_every_id(entry, id);
      sweep::keep_refreshes_due(*db);
      const auto before = content.read();
      const auto reply = entry.run(call, states);
      if (reply.ok) continue;
      EXPECT_EQ(reply.body.find("returned no row"), std::string::npos)
          << entry.name << " with every id " << id << ": " << reply.body.substr(0, 300);
      const auto changed = CompanyContent::changed(*before, *content.read());
      EXPECT_TRUE(changed.empty()) << entry.name << " with every id " << id << " was refused but changed "
                                   << changed.front() << ": " << reply.body.substr(0, 300);
    }
  }
}

// The review-only rule of an accountant's copy, over every registered command called with plausible
// arguments: on the business's own books the rule refuses none of them; on a copy every command
// whose contract says it writes is refused with the copy's text, the journal-entry pair and the
// removal of the accountant's entries answer by their own rule (the accountant's entries only),
// and no other command changes the company.
TEST_F(SweptCompany, AnAccountantsCopyRefusesEveryWriteAndKeepsItsContents) {
  constexpr std::string_view kCopyRefusal =
      "Business rule violation: This is an accountant's copy of Acme Books, exported "
      "2025-03-01 10:15. It can be reviewed but not changed \u2014 changes belong in the "
      "business's own books.";
  constexpr std::string_view kBusinessEntryRefusal =
      "Business rule violation: This is an accountant's copy: the business's entries can be "
      "reviewed but not changed. Your own journal entries can be.";
  const sweep::Shard shard = sweep::sweep_shard();
  std::vector<const app::CommandEntry*> swept;
  std::size_t position = 0;
  for (const auto& entry : table.entries())
    if (position++ % shard.count == shard.index) swept.push_back(&entry);
  const auto plausible_call = [](const app::CommandEntry& entry) {
    json args = json::object();
    for (const auto& a : entry.args) args[std::string(a.key)] = plausible(a);
    app::CommandCall call;
    call.name = std::string(entry.name);
    call.payload = std::move(args);
    return call;
  };

  // The business's own books: whatever a call answers, it is not the copy's refusal.
  for (const auto* entry : swept) {
    const auto reply = entry->run(plausible_call(*entry), states);
    if (!reply.ok) {
      // (The removal of the accountant's entries names a copy in its own refusal.)
      EXPECT_EQ(reply.body.find("This is an accountant's copy"), std::string::npos)
          << entry->name << " was refused as in a copy: " << reply.body.substr(0, 300);
    }
  }

  test::exec_sql(*db,
                 "INSERT INTO accountant_copy (id, company_name, exported_at, app_version) "
                 "VALUES (1, 'Acme Books', '2025-03-01 10:15', '2.2.3')");
  // The reads that store what they found (an invoice's overdue status) store it now, as they
  // would the first time the copy is looked at; after that the copy holds what they would store.
  for (const auto* entry : swept)
    if (entry->contract.on_read == app::OnRead::stores_what_it_found)
      (void)entry->run(plausible_call(*entry), states);

  CompanyContent content(*db);
  for (const auto* entry : swept) {
    const auto before = content.read();
    const auto reply = entry->run(plausible_call(*entry), states);
    const auto changed = CompanyContent::changed(*before, *content.read());
    // Writes, and the few commands that write nothing yet are refused in a copy (hosting it).
    const bool writes = app::detail::refused_in_a_copy(entry->contract);
    if (entry->name == "update_journal_entry") {
      // Entry 1 is the business's, posted with the books' first invoice.
      EXPECT_EQ(reply.body, kBusinessEntryRefusal);
    } else if (entry->name == "create_journal_entry") {
      if (reply.ok) {
        EXPECT_EQ(test::query_text(*db, "SELECT source_type FROM journal_entries WHERE id = ?1",
                                   std::stoll(reply.body)),
                  "accountant");
      } else {
        EXPECT_NE(reply.body, kCopyRefusal);
      }
      continue;  // an entry of the accountant's own is what a copy may gain
    } else if (entry->name == "export_accountant_copy") {
      // A copy may be copied again; the record of the copy sent is all it writes.
      for (const auto& table_name : changed) EXPECT_EQ(table_name, "accountant_copies_sent");
      continue;
    } else if (entry->name == "remove_accountant_entry") {
      // Only the accountant's own entries leave a copy; the business's stay as they came.
      if (!reply.ok) {
        EXPECT_NE(reply.body, kCopyRefusal);
        EXPECT_TRUE(changed.empty()) << "a refused removal changed " << changed.front();
      }
      continue;
    } else if (writes) {
      // The rule is applied once the arguments are read: a call whose plausible arguments do not
      // read is refused for them first.
      EXPECT_FALSE(reply.ok) << entry->name << " ran in an accountant's copy";
      if (!reply.body.starts_with("invalid args")) {
        EXPECT_EQ(reply.body, kCopyRefusal) << entry->name;
      }
    } else if (!reply.ok) {
      EXPECT_NE(reply.body, kCopyRefusal)
          << entry->name << " is declared " << app::effect_name(entry->contract.effect)
          << " but was refused as a write";
    }
    EXPECT_TRUE(changed.empty()) << entry->name << " changed " << changed.front()
                                 << " and " << changed.size() - 1
                                 << " more tables in an accountant's copy";
  }
}

}  // namespace
}  // namespace velquorn
