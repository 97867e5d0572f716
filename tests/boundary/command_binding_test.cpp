// The binder: a page command run for a remote user through the host's request path. The vendor
// operations end to end (reply, rows, one audit row with the user, notices, leases after), the
// reader's words for arguments given by name or by position, refusals that leave the file as it
// was, and every read the binder can run answering what its command answers.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/commands.h"
#include "boundary/command_binding.h"
#include "boundary/company_host_records.h"
#include "boundary/leases.h"
#include "boundary/news.h"
#include "boundary/operation_table.h"
#include "boundary/remote_company.h"
#include "boundary/request.h"
#include "boundary/wire.h"
#include "common/base64.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/remote_test_values.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

using boundary::AreaGrants;
using boundary::RemoteSession;

// The fixture adds a direct read of a vendor's row_version, so the version tests take their
// expected number from the stored row and not from a reply of the binder they are checking.
class CommandBinding : public RemoteCompanyTest {
 protected:
  std::int64_t vendor_version(std::int64_t id) {
    return query_int(*db, "SELECT row_version FROM vendors WHERE id = ?1", id);
  }
};

TEST_F(CommandBinding, VendorsAreCreatedReadAndListedWithOneAuditRowByTheUser) {
  // The id 99 inside the vendor is bait: the reply must be the id of the row the insert made, and
  // the later queries use that returned id.
  const json id = ask(ann, "create_vendor", {{"vendor", {{"id", 99}, {"company_name", "Acme Paper"}, {"is_active", true}}}});
  ASSERT_TRUE(id.is_number_integer()) << id.dump();
  EXPECT_NE(id.get<std::int64_t>(), 99) << "an id inside the vendor is not the new row's";
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE table_name = 'vendors' AND action = 'INSERT' "
                           "AND record_id = ?1",
                      id.get<std::int64_t>()),
            1);
  // No record filter is needed here, because one vendor has been written so far. The audit row
  // holds the user's id, 7, while created_by on the vendor holds the display name, so both forms
  // of the user are checked.
  EXPECT_EQ(query_text(*db, "SELECT CAST(user_id AS TEXT) FROM audit_log WHERE table_name = 'vendors'"), "7");
  EXPECT_EQ(query_text(*db, "SELECT created_by FROM vendors WHERE id = ?1", id.get<std::int64_t>()), "Ann");
  // The expected text has exactly one notice with seq 1, so this check has to come before the
  // second vendor is created. The doubled braces are fmt's escape for literal ones.
  EXPECT_EQ(notices(), plain_json(json::parse(fmt::format(
                           R"([{{"seq":1,"kind":"row_changed","table":"vendors","id":{}}}])", id.get<std::int64_t>()))));

  // This vendor's name does not contain "acme" but its e-mail does, which is what makes the search
  // below return two rows and not one.
  ask(ann, "create_vendor", {{"vendor", {{"company_name", "Birch Office"}, {"is_active", true}, {"email", "x@acme.test"}}}});
  // By name, by position, empty, with an unknown member beside the filter: the same rows.
  const json all = ask(bob, "list_vendors", json::object());
  ASSERT_TRUE(all.is_array());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["company_name"], "Acme Paper");
  EXPECT_EQ(all[0]["balance_due"], 0.0);
  // An empty array is accepted in place of an empty object here because the filter may be left
  // out. Commands with a required argument refuse it, as create_vendor does with "invalid length
  // 0".
  EXPECT_EQ(ask(bob, "list_vendors", json::array()), all);
  EXPECT_EQ(ask(bob, "list_vendors", {{"filter", json::object()}, {"page", 3}}), all);
  const json acme = ask(bob, "list_vendors", {{"filter", {{"search", "acme"}}}});
  ASSERT_EQ(acme.size(), 2u) << "the search finds the name and the e-mail";
  // The nested braces build an array whose single element is the filter object, so the filter is
  // given by position. "birch" matches one vendor, which shows that the positional filter is
  // applied and not ignored.
  EXPECT_EQ(ask(bob, "list_vendors", json::array({{{"search", "birch"}}})).size(), 1u);

  const json one = ask(bob, "get_vendor", {{"id", id}});
  EXPECT_EQ(one["company_name"], "Acme Paper");
  EXPECT_EQ(ask(bob, "get_vendor", json::array({id})), one);
  EXPECT_EQ(err_only(ask(bob, "get_vendor", json::object())), err("invalid_args", "missing field `id`"));
  // A member given twice is refused before anything runs.
  const json twice = json::parse(boundary::answer_request(
      bob, fmt::format(R"({{"id":2,"command":"get_vendor","args":{{"id":{0},"id":{0}}}}})", id.get<std::int64_t>())));
  EXPECT_EQ(twice["err"]["code"], "invalid_args");
  EXPECT_NE(twice["err"]["message"].get<std::string>().find("duplicate field `id`"), std::string::npos)
      << twice.dump();
  // 4242 is a well-formed id with no row, so the arguments are accepted and the refusal is
  // not_found rather than invalid_args.
  EXPECT_EQ(err_only(ask(bob, "get_vendor", {{"id", 4242}}))["err"]["code"], "not_found");
}

// A long list reaches the reply as its command wrote it: the reply's bytes are the ones writing
// the list's value into the reply gives, for text that needs escaping and broken UTF-8.
TEST_F(CommandBinding, AListWrittenAsTextIsRepliedWithTheBytesOfItsValue) {
  // The name mixes the cases a JSON writer has to handle: a two-byte UTF-8 letter, quotes, a
  // backslash and a tab.
  ask(ann, "create_vendor", {{"vendor", {{"company_name", "Caf\u00e9 \"Quote\" \\ back\tslash"}, {"is_active", true}}}});
  ask(ann, "create_vendor", {{"vendor", {{"company_name", "Plain"}, {"is_active", true}}}});
  // The broken bytes are put straight into the row. SQLite's cast from a blob to text keeps them
  // unchecked, so the stored name is 41 FF 42, where FF can never occur in valid UTF-8.
  sql(*db, "UPDATE vendors SET company_name = CAST(X'41FF42' AS TEXT) WHERE company_name = 'Plain'");
  const std::string reply = boundary::answer_request(bob, R"({"id":5,"command":"list_vendors","args":{}})");
  const json read = json::parse(reply);
  ASSERT_TRUE(read["ok"].is_array()) << reply;
  ASSERT_EQ(read["ok"].size(), 2u);
  // The parsed list is written again as a value and compared byte for byte. Comparing values would
  // miss a difference in escaping, number format or member order between the two ways of writing.
  EXPECT_EQ(reply, boundary::wire::write_boundary_reply(5, json(read["ok"])));
  // The literal is split before B because a C++ hex escape takes as many hex digits as follow, and
  // B is one. The expected bytes are A, then EF BF BD in place of FF, then B.
  EXPECT_NE(reply.find("A\xef\xbf\xbd" "B"), std::string::npos) << "broken UTF-8 is written as a replacement character";
}

TEST_F(CommandBinding, ARefusedVendorWritesNothing) {
  // One snapshot is taken before the loop and compared after it, so a row left behind by any of
  // the cases fails the test.
  const std::string before = stored_rows(*db);
  struct Case {
    json args;
    std::string code;
    // An empty message means that just the code is compared for that case.
    std::string message;
  };
  // The first case is a well-formed vendor that the command's own validation refuses. The others
  // fail while the arguments are read: a missing member, a wrong type, or a positional array with
  // no element or with one too many.
  const Case cases[] = {
      {{{"vendor", {{"company_name", ""}, {"is_active", true}}}}, "validation", ""},
      {{{"vendor", {{"is_active", true}}}}, "invalid_args", ""},
      {{{"vendor", "Acme"}}, "invalid_args", "invalid type: string \"Acme\", expected struct Vendor"},
      {json::object(), "invalid_args", "missing field `vendor`"},
      {json::array(), "invalid_args", "invalid length 0, expected struct VendorArgs with 1 element"},
      {json::array({json::object(), 2}), "invalid_args", "invalid length 2, expected fewer elements in array"},
      {{{"vendor", {{"company_name", "Acme"}, {"is_active", "yes"}}}}, "invalid_args", ""},
  };
  for (const auto& c : cases) {
    const json got = ask(ann, "create_vendor", c.args);
    // The loop stops here when a call is answered with something else, because the checks below
    // read members of err.
    ASSERT_TRUE(got.contains("err")) << c.args.dump() << " answered " << got.dump();
    EXPECT_EQ(got["err"]["code"], c.code) << c.args.dump();
    if (!c.message.empty()) {
      EXPECT_EQ(got["err"]["message"], c.message) << c.args.dump();
    }
  }
  EXPECT_EQ(stored_rows(*db), before);
  // A refused call must not announce a change to clients either, so the notice list is still empty
  // after the seven calls.
  EXPECT_TRUE(notices().empty());
}

TEST_F(CommandBinding, UpdatesHonourLeasesAndVersionsAndFreeTheWritersLeases) {
  const json id = ask(ann, "create_vendor", {{"vendor", {{"company_name", "Acme"}, {"is_active", true}}}});
  const std::int64_t v = id.get<std::int64_t>();
  // The helper builds the whole vendor with its id, because an update without one is refused, as
  // the next check shows.
  auto vendor = [&](std::string name) { return json{{"id", v}, {"company_name", name}, {"is_active", true}}; };

  EXPECT_EQ(err_only(ask(ann, "update_vendor", {{"vendor", {{"company_name", "No id"}, {"is_active", true}}}})),
            err("validation", "Validation error: Vendor ID required"));

  // Ann takes leases on two vendors although she will save just one of them. That lets the test
  // see that her save frees her other vendor lease as well.
  ASSERT_EQ(ask(ann, "acquire_lease", {{"table", "vendors"}, {"id", v}})["ttl_seconds"], 60);
  const std::int64_t other =
      ask(ann, "create_vendor", {{"vendor", {{"company_name", "Other"}, {"is_active", true}}}}).get<std::int64_t>();
  ASSERT_EQ(ask(ann, "acquire_lease", {{"table", "vendors"}, {"id", other}})["ttl_seconds"], 60);
  // Bob sends no expected version, so the lease is what stops him, and the message names its
  // holder.
  const json busy = ask(bob, "update_vendor", {{"vendor", vendor("Bob's")}});
  EXPECT_EQ(busy["err"]["code"], "record_busy");
  EXPECT_EQ(busy["err"]["message"], "Ann is editing this record.");

  // The version is read before Ann's save and used twice: it is current for her update now and out
  // of date for Bob's later one.
  const std::int64_t version = vendor_version(v);
  // Creating the vendors has already produced notices. Counting them here makes index seen the
  // first notice that Ann's update causes.
  const std::size_t seen = notices().size();
  EXPECT_EQ(ask(ann, "update_vendor", {{"vendor", vendor("Acme Paper")}, {"expected_row_version", version}}), nullptr);
  EXPECT_EQ(query_text(*db, "SELECT company_name FROM vendors WHERE id = ?1", v), "Acme Paper");
  EXPECT_EQ(query_text(*db, "SELECT updated_by FROM vendors WHERE id = ?1", v), "Ann");
  // The change, then both of Ann's vendor leases freed.
  const auto after = notices();
  // Three new notices are expected, one row_changed and two record_freed. The size is asserted
  // first because the next lines index up to seen + 2.
  ASSERT_EQ(after.size(), seen + 3);
  EXPECT_EQ(after[seen]["kind"], "row_changed");
  EXPECT_EQ(after[seen + 1]["kind"], "record_freed");
  EXPECT_EQ(after[seen + 2]["kind"], "record_freed");
  EXPECT_EQ(leases_held(), 0u);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE table_name = 'vendors' AND action = 'UPDATE'"), 1);

  // Bob edited the version before Ann's change.
  const std::string before = stored_rows(*db);
  // Ann's leases are gone by now, so the answer is stale and not record_busy. The details carry
  // the version now in the row, not the one Bob sent.
  const json stale = ask(bob, "update_vendor", {{"vendor", vendor("Bob's")}, {"expected_row_version", version}});
  EXPECT_EQ(stale["err"]["code"], "stale");
  EXPECT_EQ(plain_json(stale["err"]["details"]),
            plain_json(json{{"table", "vendors"}, {"id", v}, {"row_version", vendor_version(v)}}));
  EXPECT_EQ(stored_rows(*db), before);
  // Without a version the update is saved whatever the version.
  EXPECT_EQ(ask(bob, "update_vendor", json::array({vendor("Bob's"), nullptr})), nullptr);
}

TEST_F(CommandBinding, DeletesAreRefusedWhileTheVendorIsUsedAndAnnouncedWhenDone) {
  const std::int64_t used = ask(ann, "create_vendor", {{"vendor", {{"company_name", "Used"}, {"is_active", true}}}});
  const std::int64_t spare = ask(ann, "create_vendor", {{"vendor", {{"company_name", "Spare"}, {"is_active", true}}}});
  // The purchase order is what makes this vendor count as used. The spare vendor has none and can
  // be deleted.
  exec_sql(*db, fmt::format("INSERT INTO purchase_orders (po_number, vendor_id, order_date) VALUES ('PO-1', {}, "
                            "'2024-05-01')",
                            used));
  // The count is taken after both vendors are created, so a refused delete must leave it exactly
  // the same.
  const std::int64_t audited = audit_rows();
  EXPECT_EQ(err_only(ask(ann, "delete_vendor", {{"id", used}})),
            err("validation",
                "Validation error: Cannot delete vendor with existing bills or purchase orders. Deactivate instead."));
  EXPECT_EQ(audit_rows(), audited);
  const std::size_t seen = notices().size();
  EXPECT_EQ(ask(ann, "delete_vendor", json::array({spare})), nullptr);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM vendors WHERE id = ?1", spare), 0);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE action = 'DELETE' AND record_id = ?1", spare), 1);
  // One notice for the delete is expected, and its id must be the removed vendor's. Asserting the
  // count first keeps the index below in range.
  ASSERT_EQ(notices().size(), seen + 1);
  EXPECT_EQ(notices()[seen]["id"], spare);
}

TEST_F(CommandBinding, AnInvoiceIsDrawnAsBase64) {
  // The invoice takes its customer_id from a SELECT over customers, so it gets one row for the one
  // customer inserted just before, whatever id that customer received.
  exec_sql(*db,
           "INSERT INTO customers (company_name) VALUES ('Alder');"
           "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, subtotal, tax_amount, "
           "total, amount_paid, balance_due) SELECT 'INV-1', id, '2024-05-01', '2024-05-31', 'sent', 100, 0, 100, 0, "
           "100 FROM customers");
  const std::int64_t invoice = query_int(*db, "SELECT id FROM invoices");
  const json drawn = ask(bob, "render_invoice_pdf", {{"invoice_id", invoice}});
  // A failure prints at most 200 characters, since a whole drawn page in base64 would flood the
  // log.
  ASSERT_TRUE(drawn.is_string()) << drawn.dump().substr(0, 200);
  const auto bytes = base64::decode(drawn.get<std::string>());
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(std::string(bytes->begin(), bytes->end()).starts_with("%PDF-"));
  // The page's key is not the wire's.
  EXPECT_EQ(err_only(ask(bob, "render_invoice_pdf", {{"invoiceId", invoice}})),
            err("invalid_args", "missing field `invoice_id`"));
  // Text is not converted to a number, even when it holds digits, and a fraction is refused below
  // rather than rounded.
  EXPECT_EQ(err_only(ask(bob, "render_invoice_pdf", {{"invoice_id", "7"}})),
            err("invalid_args", "invalid type: string \"7\", expected i64"));
  EXPECT_EQ(err_only(ask(bob, "render_invoice_pdf", {{"invoice_id", 1.5}})),
            err("invalid_args", "invalid type: floating point `1.5`, expected i64"));
}

TEST_F(CommandBinding, ACommandThatThrowsIsAnsweredInternal) {
  // This row is built by hand and is not in the table of bound commands, so the test calls
  // run_bound directly instead of going through a request. Its function throws before it touches
  // any argument.
  boundary::CommandRow row{"explode", "explode", Contract{Area::sales, Effect::read}, {}, {"db"}, false,
                           [](const json&, db::Database&, std::shared_ptr<security::SessionKey>) -> boundary::CommandOutcome {
                             throw std::runtime_error("no such table: x");
                           }};
  const auto bound = boundary::bind_command(std::move(row));
  const auto got = boundary::run_bound(*bound, ann, json::object());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, "internal");
  // The text of the exception, "no such table: x", must not reach the client; the reply has a
  // fixed sentence instead.
  EXPECT_EQ(got.error().message, "The host could not finish that request.");
}

// A value for an argument of the given shape, as the page and the wire both carry it.
json plausible(const app::ArgSpec& a) {
  // The values need to be readable for the argument's shape, not to name existing rows. When an id
  // of 1 matches nothing, both sides are expected to refuse alike.
  switch (a.shape) {
    case app::ArgShape::Flag: return false;
    case app::ArgShape::Whole: return 1;
    case app::ArgShape::Number: return 1.0;
    case app::ArgShape::Text: return "2024-06-01";
    case app::ArgShape::List: return json::array();
    // A record uses the sample from its argument's specification when that is an object, and an
    // empty object otherwise.
    case app::ArgShape::Record: return a.sample.is_object() ? a.sample : json::object();
  }
  return nullptr;
}

TEST_F(CommandBinding, EveryReadTheBinderRunsAnswersWhatItsCommandAnswers) {
  const app::CommandTable table = app::build_command_table();
  app::StateRegistry states;
  states.manage(shared_db_view());
  RemoteSession admin = session(1, "Admin", AreaGrants{true, 0x1F, 0x1F});
  std::size_t compared = 0;
  std::vector<std::string> faults;
  for (const auto& bound : boundary::bound_commands()) {
    const auto& row = boundary::row_of(*bound);
    // Writes are left out because the two calls run one after the other, and the first would
    // change what the second sees. Rows that need a state the binder does not supply are skipped
    // too.
    if (row.contract.effect != Effect::read || !boundary::takes_only_bound_states(row)) continue;
    if (std::ranges::find(row.states, std::string_view("sessionKey")) != row.states.end()) continue;
    json page = json::object();
    json wire = json::object();
    // Optional arguments are left out on both sides. The lookup is dereferenced without a check,
    // so a bound row has to name a command that the table holds.
    for (const auto& a : table.find(row.command)->args) {
      if (!a.required) continue;
      // The same value goes in under two names, the page's key and the one wire_key makes from it.
      // The invoice test above shows such a pair, invoiceId and invoice_id.
      page[std::string(a.key)] = plausible(a);
      wire[boundary::wire_key(a.key)] = plausible(a);
    }
    const Reply local = call_command(table, states, row.command, page);
    const auto remote = boundary::run_bound(*bound, admin, wire);
    // The count goes up before the outcomes are compared, so reads that both sides refuse are
    // included in it.
    ++compared;
    if (local.ok != remote.has_value()) {
      faults.push_back(fmt::format("{}: the command {} but the binder {}", row.name, local.ok ? "answers" : "refuses",
                                   remote ? "answers" : remote.error().message));
      continue;
    }
    // Two refusals count as agreement here; their codes and messages are not compared.
    if (!local.ok) continue;
    // A read answered with its value sends the command's text as it was written: a tree of it
    // would only be dumped again.
    if (row.contract.reply == ReplyKind::value && !boundary::wire::written_text(*remote))
      faults.push_back(fmt::format("{}: answered as a tree", row.name));
    json want = local.value;
    // The page's own member of a record, which the host's clients were never answered.
    if (!row.contract.reply_leaves_out.empty() && want.is_object()) want.erase(std::string(row.contract.reply_leaves_out));
    // For a document the command answers a list of byte numbers and the binder answers base64. The
    // list is turned into bytes and encoded first, so 37 becomes the character % and 255 the byte
    // FF.
    if (row.contract.reply == ReplyKind::document) {
      std::string bytes;
      for (const auto& b : want) bytes.push_back(static_cast<char>(b.get<int>()));
      want = base64::encode(bytes);
    }
    if (plain_json(boundary::wire::plain_value(*remote)) != plain_json(want)) faults.push_back(fmt::format("{}: another answer", row.name));
  }
  // The loop skips rows silently, so this floor of at least 101 comparisons keeps the test from
  // passing after comparing little or nothing.
  EXPECT_GT(compared, 100u);
  EXPECT_TRUE(faults.empty()) << fmt::format("{}", fmt::join(faults, "\n"));
}

}  // namespace
}  // namespace velquorn::test
