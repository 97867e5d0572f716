// A remote write through the binder on a temporary company, with fake commands over the
// customers table: each finish form's stamps, audit snapshot, notices and freed leases; the gates
// in front of the command; and failures after it (the stamp, the commit, a reply too large) that
// must leave nothing stored and announce nothing.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "boundary/company_host_records.h"
#include "boundary/leases.h"
#include "boundary/news.h"
#include "boundary/command_binding.h"
#include "boundary/runner.h"
#include "common/base64.h"
#include "db/one_row.h"
#include "services/security/audit_service.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"
#include "services/security/thread_key.h"
#include "support/remote_test_values.h"
#include "support/company_fixture.h"

namespace velquorn::test {
namespace {

using namespace std::chrono_literals;
using boundary::BoundaryResult;
using boundary::Finish;
using boundary::RemoteSession;
using velquorn::ReplyKind;
namespace args = boundary::args;

// Runs setup SQL, one or several statements in one string. The fatal assertion ends just this
// helper, so the calling test goes on after a failure, with the statement printed to explain what
// follows.
void exec(db::Database& db, std::string_view sql) {
  auto c = db.lock();
  ASSERT_TRUE(c.exec(sql)) << sql;
}

// Reads the first column of the first row as an integer. A statement that does not prepare, an
// empty result and a value that cannot be read all give -1, so a failed query is not mistaken for
// a count of 0.
std::int64_t int_of(db::Database& db, const std::string& sql) {
  auto c = db.lock();
  auto st = c.prepare(sql);
  if (!st) return -1;
  auto row = st->step();
  if (!row || !*row) return -1;
  return st->get_int64(0).value_or(-1);
}

// Reads the first column of the first row as text. An SQL NULL, no row at all and a failed query
// all come back as nullopt, so a test that expects nullopt has to know from elsewhere that the row
// exists.
std::optional<std::string> text_of(db::Database& db, const std::string& sql) {
  auto c = db.lock();
  auto st = c.prepare(sql);
  if (!st) return std::nullopt;
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  return st->get_opt_text(0).value_or(std::nullopt);
}

// --- the fake operations ---------------------------------------------------------------------
// Each is a command row as the shell hands the binder one: its arguments, its contract and a call
// that works on the database it is given, so the write's whole path is the binder's.

using boundary::BoundCommand;
using boundary::CommandArg;
using boundary::CommandOutcome;
using Service = Result<json> (*)(db::Database& db, const json& payload);
using Bound = std::shared_ptr<const BoundCommand>;

// The command's own reader of the customer's name: a missing one is a refusal of the arguments.
std::optional<std::string> name_in(const json& payload) {
  // `at` throws when there is no `customer` member, so callers must have made sure of it first:
  // the binding either declares the argument or checks with `contains`.
  const json& customer = payload.at("customer");
  const auto it = customer.find("company_name");
  if (it == customer.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The argument check put into HostWrite. Blank means empty or made of spaces: "   " has no
// character other than a space, so it is refused. A missing name passes here, and the bound call
// then refuses it as a bad argument instead of a validation error.
std::optional<CheckRefusal> name_not_blank(const json& payload) {
  const auto name = name_in(payload);
  if (name && name->find_first_not_of(' ') == std::string::npos)
    return CheckRefusal{false, "Validation error: Customer name cannot be empty"};
  return std::nullopt;
}

// The service's answer for a name that asks for it: lets the mapping of each error kind be
// driven through the whole path.
std::optional<AppError> refusal_for(const std::string& name) {
  // The name itself picks the error kind, as in "refuse:not_found". Any other name gives nullopt
  // and the service goes on to its SQL.
  if (name == "refuse:validation") return AppError::validation("Name taken");
  if (name == "refuse:not_found") return AppError::not_found("Customer 5");
  if (name == "refuse:business_rule") return AppError::business_rule("Customer is closed");
  if (name == "refuse:database") return AppError::database("disk on fire");
  if (name == "refuse:other") return AppError::other("plain words");
  return std::nullopt;
}

// Expects a name to be present, since it dereferences name_in() unchecked; the call built in
// bind() refuses a payload without one before it gets here.
Result<json> insert_customer(db::Database& db, const json& payload) {
  const auto name = *name_in(payload);
  if (auto e = refusal_for(name)) return fail(*e);
  auto c = db.lock();
  auto st = c.prepare("INSERT INTO customers (company_name) VALUES (?1)");
  if (!st) return fail(st.error());
  st->bind_all(name);
  if (auto r = st->run(); !r) return fail(r.error());
  // Read under the same lock as the insert, so a row inserted by another thread cannot supply the
  // id.
  const auto id = c.last_insert_rowid();
  // Returns more than the id on purpose: under ReplyKind::id the client gets the bare number,
  // while the binder still has the whole value to work with.
  return json{{"id", id}, {"company_name", name}};
}

// An UPDATE that matches no row still counts as success here. A vanished customer is therefore
// noticed by the row version check in front of the service, not by the service.
Result<json> rename_customer(db::Database& db, const json& payload) {
  const auto name = *name_in(payload);
  if (auto e = refusal_for(name)) return fail(*e);
  auto c = db.lock();
  auto st = c.prepare("UPDATE customers SET company_name = ?1 WHERE id = ?2");
  if (!st) return fail(st.error());
  // Reads the id without checking it. The binding names `customer.id` as its id path, so a request
  // without one is refused before the service runs.
  st->bind_all(name, payload["customer"]["id"].get<std::int64_t>());
  if (auto r = st->run(); !r) return fail(r.error());
  return json(nullptr);
}

// Takes its id from the top level of the payload, unlike rename_customer, which finds it inside
// `customer`. Deleting a row that is not there is a success too.
Result<json> delete_customer(db::Database& db, const json& payload) {
  auto c = db.lock();
  auto st = c.prepare("DELETE FROM customers WHERE id = ?1");
  if (!st) return fail(st.error());
  st->bind_all(payload["id"].get<std::int64_t>());
  if (auto r = st->run(); !r) return fail(r.error());
  return json(nullptr);
}

// A statement as a document: a numbered write whose value is the document's bytes.
Result<json> statement_document(db::Database& db, const json& payload) {
  // The row is inserted before the reply is built, so a reply refused for its size comes when
  // there is already something to take back.
  auto made = insert_customer(db, payload);
  if (!made) return made;
  // The length of the name chooses the document: over 100 characters gives 7,000,000 bytes,
  // anything shorter gives 5.
  const auto size = name_in(payload)->size();
  return json(std::string(size > 100 ? 7'000'000 : 5, '\x01'));
}

// A change the file refuses at COMMIT: a deferred reference left dangling by the service.
Result<json> rename_leaving_a_dangling_reference(db::Database& db, const json& payload) {
  auto renamed = rename_customer(db, payload);
  if (!renamed) return renamed;
  auto c = db.lock();
  // The insert itself succeeds although no parent 999 exists, because the reference is deferred.
  // The service thus reports success and the failure first shows when the transaction commits. The
  // test must have created probe_child beforehand.
  if (auto r = c.exec("INSERT INTO probe_child (parent) VALUES (999)"); !r) return fail(r.error());
  return renamed;
}

const CommandArg kCustomerArg{.key = "customer", .type = args::Type::object};
// Declared as an integer, so the argument reader refuses both the text "5" and null before any id
// gate or service sees them.
const CommandArg kIdArg{.key = "id", .type = args::Type::i64};

// Builds a command row around one of the fake services and binds it. The row's names, area and
// effect are fixed; the arguments, the HostWrite and the reply kind are what the tests vary.
Bound bind(std::vector<CommandArg> arguments, HostWrite change, ReplyKind reply, Service service) {
  // The record name is chosen from `arguments` before that vector is moved into the row; a braced
  // list is evaluated left to right, so the order of these members matters. The name shows up in
  // messages such as "expected struct CustomerArgs".
  boundary::CommandRow row{
      "customer_change", "customer_change",
      Contract{Area::sales, Effect::write}.writes(change).replies(reply).record(
          arguments.size() == 1 && arguments[0].key == "id" ? "IdArgs" : "CustomerArgs"),
      std::move(arguments), {"db"}, false,
      [service](const json& payload, db::Database& db, std::shared_ptr<security::SessionKey>) {
        // Guards the services that dereference name_in(). `bad_args` makes the refusal
        // `invalid_args` instead of an error of the service. A delete's payload has no `customer`
        // and skips this test.
        if (payload.contains("customer") && !name_in(payload))
          return CommandOutcome{.ok = false, .body = "missing field `company_name`", .bad_args = true};
        auto done = service(db, payload);
        // Passes on both the kind and the full text of the error: the kind decides the code and
        // the text becomes the message, so a validation error "Name taken" is answered as
        // `validation` with "Validation error: Name taken".
        if (!done) return CommandOutcome{.ok = false, .body = done.error().to_string(), .kind = done.error().kind};
        return CommandOutcome{.ok = true, .body = {}, .value = std::move(*done)};
      }};
  return boundary::bind_command(std::move(row));
}

// States no id path, lease or version, as there is no row yet when the request arrives. The id
// used for the stamp, the audit row and the notice can come only from the service's answer.
Bound create_op(Finish finish = Finish::create, ReplyKind reply = ReplyKind::id) {
  return bind({kCustomerArg}, HostWrite{.table = "customers", .finish = finish, .check = name_not_blank}, reply,
              insert_customer);
}

// The update with every gate switched on: blank name, missing id, another user's lease and row
// version. Tests swap the finish form to compare what follows the write, or the service to make
// the commit fail.
Bound update_op(Finish finish = Finish::update, Service service = rename_customer) {
  return bind({kCustomerArg},
              HostWrite{.table = "customers",
                        .finish = finish,
                        .id_path = "customer.id",
                        .missing_id = {"invalid_args", "Customer ID required"},
                        .lease = true,
                        .version = true,
                        .check = name_not_blank},
              ReplyKind::null, service);
}

// Checks the lease but not the version, so a delete needs no expected_row_version. Its missing-id
// code is `validation`, where update_op states `invalid_args`.
Bound delete_op() {
  return bind({kIdArg},
              HostWrite{.table = "customers",
                        .finish = Finish::write,
                        .id_path = "id",
                        .missing_id = {"validation", "Customer ID required"},
                        .lease = true},
              ReplyKind::null, delete_customer);
}

// The id goes inside `customer`, while expected_row_version sits beside it at the top level.
// Leaving the id out drives the missing-id gate, and leaving the version out turns the version
// check off.
json customer_args(std::optional<std::int64_t> id, std::string name,
                   std::optional<std::int64_t> version = std::nullopt) {
  json c = {{"company_name", std::move(name)}};
  if (id) c["id"] = *id;
  json a = {{"customer", c}};
  if (version) a["expected_row_version"] = *version;
  return a;
}

// Two users on one temporary company and one host object. Because they share `host`, a lease taken
// by one is seen by the other's requests, and the notices of both land in the same ring. Requests
// go straight to run_bound(), not through the textual request path.
class Runner : public CompanyDbTest {
 protected:
  // The sessions keep the plain pointer db.get(), so they are made after the base set-up has run.
  void SetUp() override {
    CompanyDbTest::SetUp();
    dana = session(7, "Dana Field");
    lee = session(8, "Lee Park");
  }

  RemoteSession session(std::int64_t id, std::string name) {
    RemoteSession s;
    s.user_id = id;
    s.display_name = std::move(name);
    s.grants = boundary::AreaGrants{true, 0x1F, 0x1F};
    s.database = db.get();
    s.host = &host;
    // Time stands still unless a test moves `now`, which lets a lease be made to expire exactly
    // when wanted, without sleeping.
    s.now = kRemoteT0;
    return s;
  }

  // One request as the request loop runs it: the user installed for its length.
  BoundaryResult run(const Bound& op, RemoteSession& s, const json& a) {
    // Must stay alive for the whole call: the current user is read from the thread, and the
    // scope's destructor puts the previous one back. It is given no password, as for a request on
    // a locked host.
    audit_service::RemoteRequestScope scope({s.user_id, s.display_name});
    return boundary::run_bound(*op, s, a);
  }

  // Writes the row directly, past the binder: no stamp, audit row or notice. Tests can therefore
  // count those from zero and expect created_by and updated_by to be NULL.
  std::int64_t add_customer(std::string name) { return add_named("customers", std::move(name)); }
  std::int64_t add_vendor(std::string name) { return add_named("vendors", std::move(name)); }
  std::int64_t add_named(std::string_view table, std::string name) {
    auto c = db->lock();
    // A table name cannot be a bound parameter, so it is formatted into the SQL; it comes from the
    // two fixed callers above. The company name is bound.
    auto st = c.prepare(fmt::format("INSERT INTO {} (company_name) VALUES (?1)", table));
    st->bind_all(name);
    (void)st->run();
    return c.last_insert_rowid();
  }

  // Takes the lease through the real command, dated by the session's own `now`. Like exec(), a
  // failed assertion leaves this helper and not the test.
  void lease(RemoteSession& s, std::string table, std::int64_t id) {
    auto r = boundary::leases::acquire_lease(s, json{{"table", table}, {"id", id}});
    ASSERT_TRUE(r) << r.error().message;
  }

  // Copies the ring out while with_news() gives access to it. Sequence numbers are dropped so that
  // a notice can be compared by kind, table and id alone.
  json notices() {
    return host.with_news([](const boundary::NewsRing& ring) {
      json all = json::array();
      for (const auto& n : ring.notices) {
        json one = boundary::news::notice_json(n);
        one.erase("seq");
        all.push_back(one);
      }
      return all;
    });
  }
  // Still 0 when nothing has been announced. The difference between two readings is the number of
  // notices in between, so `before + 1` means exactly one.
  std::uint64_t latest_notice() {
    return host.with_news([](const boundary::NewsRing& r) { return r.latest(); });
  }
  // Lists the (table, id) pairs held by one user, sorted so that the order inside the lease table
  // does not matter. It filters by holder alone and does not look at whether a lease has run out.
  std::vector<std::pair<std::string, std::int64_t>> held_by(std::int64_t user) {
    return host.with_leases([&](const boundary::LeaseTable& t) {
      std::vector<std::pair<std::string, std::int64_t>> out;
      for (const auto& [key, l] : t.entries())
        if (l.holder_id == user) out.push_back(key);
      std::ranges::sort(out);
      return out;
    });
  }
  std::int64_t audit_rows() { return int_of(*db, "SELECT COUNT(*) FROM audit_log"); }
  std::int64_t customers() { return int_of(*db, "SELECT COUNT(*) FROM customers"); }

  // Declared before the sessions, which point to it: members are destroyed in reverse order, so
  // the sessions go first.
  boundary::CompanyHostRecords host;
  RemoteSession dana, lee;
};

// The lease on an unrelated customer is there to tell a create from an update: Finish::update
// frees the caller's leases on the table, Finish::create must not.
TEST_F(Runner, ACreateStampsItsAuthorSnapshotsTheRowAndLeavesLeasesAlone) {
  const auto other = add_customer("Other");
  lease(dana, "customers", other);
  // Read after the lease is taken, so the count covers the create alone.
  const auto before = latest_notice();

  auto got = run(create_op(), dana, customer_args(std::nullopt, "Acme"));
  ASSERT_TRUE(got) << got.error().message;
  // The service answered an object with id and company_name; ReplyKind::id has reduced it to the
  // number.
  const auto id = got->get<std::int64_t>();
  const auto row = "FROM customers WHERE id = " + std::to_string(id);
  EXPECT_EQ(text_of(*db, "SELECT created_by " + row), "Dana Field");
  EXPECT_EQ(text_of(*db, "SELECT updated_by " + row), "Dana Field");

  // The user is recorded by id, stored as the text '7', while the stamps on the row hold the
  // display name.
  EXPECT_EQ(int_of(*db, "SELECT COUNT(*) FROM audit_log WHERE table_name = 'customers' AND record_id = " +
                            std::to_string(id) + " AND action = 'INSERT' AND user_id = '7'"),
            1);
  // The newest audit row is the create's. Its snapshot holds the business columns and leaves out
  // the version, times and stamps, which the host keeps itself.
  const json snapshot = json::parse(*text_of(*db, "SELECT new_values FROM audit_log ORDER BY id DESC LIMIT 1"));
  EXPECT_EQ(snapshot["company_name"], "Acme");
  for (const char* kept_out : {"row_version", "created_at", "updated_at", "created_by", "updated_by"})
    EXPECT_FALSE(snapshot.contains(kept_out)) << kept_out;

  // Exactly one more notice, which also rules out a record_freed for the lease on the other
  // customer.
  EXPECT_EQ(latest_notice(), before + 1);
  EXPECT_EQ(plain_json(notices().back()), plain_json(json{{"kind", "row_changed"}, {"table", "customers"}, {"id", id}}));
  EXPECT_EQ(held_by(7), (std::vector<std::pair<std::string, std::int64_t>>{{"customers", other}}));
}

// Three leases separate the cases: the row being saved, another row of the same table, and a row
// of another table. The save frees the first two and leaves the third.
TEST_F(Runner, AnUpdateStampsChecksTheVersionAndFreesTheCallersLeasesOnTheTable) {
  const auto a = add_customer("A");
  const auto b = add_customer("B");
  const auto v = add_vendor("Vendorish");
  lease(dana, "customers", a);
  lease(dana, "customers", b);
  lease(dana, "vendors", v);
  // What a client would have read when it opened the record. It is sent with the first save, and
  // again later when it has become old.
  const auto version = int_of(*db, "SELECT row_version FROM customers WHERE id = " + std::to_string(a));
  const auto before = notices().size();

  auto got = run(update_op(), dana, customer_args(a, "A renamed", version));
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_TRUE(got->is_null());
  EXPECT_EQ(text_of(*db, "SELECT company_name FROM customers WHERE id = " + std::to_string(a)), "A renamed");
  EXPECT_EQ(text_of(*db, "SELECT updated_by FROM customers WHERE id = " + std::to_string(a)), "Dana Field");
  // An update stamps updated_by alone. created_by stays NULL because add_customer() wrote the row
  // without a stamp.
  EXPECT_EQ(text_of(*db, "SELECT created_by FROM customers WHERE id = " + std::to_string(a)), std::nullopt);

  // The row_changed notice comes first, then one record_freed per lease freed on the table; the
  // lease on another table stays.
  json tail = json::array();
  const json all = notices();
  for (std::size_t i = before; i < all.size(); ++i) tail.push_back(all[i]);
  // One row_changed plus one record_freed for each of the two customer leases. Fatal, since the
  // lines below index into the list.
  ASSERT_EQ(tail.size(), 3u) << tail.dump();
  EXPECT_EQ(plain_json(tail[0]), plain_json(json{{"kind", "row_changed"}, {"table", "customers"}, {"id", a}}));
  // Collected in a set because the order in which the two leases are freed is not part of the
  // contract; that row_changed comes first is.
  std::set<std::int64_t> freed;
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(tail[i]["kind"], "record_freed");
    freed.insert(tail[i]["id"].get<std::int64_t>());
  }
  EXPECT_EQ(freed, (std::set<std::int64_t>{a, b}));
  EXPECT_EQ(held_by(7), (std::vector<std::pair<std::string, std::int64_t>>{{"vendors", v}}));

  // The version read before is now out of date.
  const auto stored = int_of(*db, "SELECT row_version FROM customers WHERE id = " + std::to_string(a));
  // rename_customer does not touch row_version, so the rise does not depend on a service
  // remembering to do it.
  EXPECT_GT(stored, version);
  // Dana's save has freed the lease on this row, so the old version is the one thing left that can
  // refuse Lee.
  auto stale = run(update_op(), lee, customer_args(a, "Lost edit", version));
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().code, "stale");
  EXPECT_EQ(stale.error().message,
            "This record changed while you were editing — someone else saved it first. Reload to see the latest "
            "before saving again.");
  // The details carry the version now stored, not the one the request sent.
  EXPECT_EQ(plain_json(*stale.error().details), plain_json(json{{"table", "customers"}, {"id", a}, {"row_version", stored}}));
  // Without a version the same change goes through.
  EXPECT_TRUE(run(update_op(), lee, customer_args(a, "Forced")));
}

// Both operations state `lease = true`, so the same hold must stop an update and a delete, each
// before its service runs.
TEST_F(Runner, AnotherUsersLiveLeaseRefusesTheChangeUntilItExpires) {
  const auto id = add_customer("Held");
  lease(lee, "customers", id);
  auto busy = run(update_op(), dana, customer_args(id, "Mine now"));
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().code, "record_busy");
  EXPECT_EQ(busy.error().message, "Lee Park is editing this record.");
  EXPECT_EQ(plain_json(*busy.error().details), plain_json(json{{"holder", "Lee Park"}}));
  auto gone = run(delete_op(), dana, json{{"id", id}});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code, "record_busy");
  EXPECT_EQ(customers(), 1);

  // Lee's lease was taken at kRemoteT0, so this is the first instant at which it no longer counts:
  // a hold lasts up to, but not including, its start plus kLeaseTtl.
  dana.now = kRemoteT0 + boundary::leases::kLeaseTtl;  // the hold has lapsed
  EXPECT_TRUE(run(update_op(), dana, customer_args(id, "Mine now")));
}

TEST_F(Runner, ADeleteIsAuditedOnceAndAVanishedRowIsNotFound) {
  const auto id = add_customer("Doomed");
  lease(dana, "customers", id);
  const auto version = int_of(*db, "SELECT row_version FROM customers WHERE id = " + std::to_string(id));
  // Arguments may also be a list matched by position: [id] fills the operation's single argument
  // `id`.
  auto got = run(delete_op(), dana, json::array({id}));
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_TRUE(got->is_null());
  EXPECT_EQ(customers(), 0);
  // A delete is recorded without a snapshot on either side. The total below shows that this is the
  // one audit row written.
  EXPECT_EQ(int_of(*db, "SELECT COUNT(*) FROM audit_log WHERE action = 'DELETE' AND new_values IS NULL "
                        "AND old_values IS NULL AND user_id = '7'"),
            1);
  EXPECT_EQ(audit_rows(), 1);
  EXPECT_TRUE(held_by(7).empty());
  EXPECT_EQ(notices().back()["kind"], "record_freed");

  // The version sent is what brings the missing row to light. Without it the UPDATE would match
  // nothing and the service would report success.
  auto vanished = run(update_op(), dana, customer_args(id, "Back?", version));
  ASSERT_FALSE(vanished);
  EXPECT_EQ(vanished.error().code, "not_found");
  EXPECT_EQ(vanished.error().message, "That record no longer exists.");
  // The details are present but hold JSON null, unlike the refusals of a service, which have no
  // details at all.
  ASSERT_TRUE(vanished.error().details.has_value());
  EXPECT_TRUE(vanished.error().details->is_null());
}

// The same update under two smaller finish forms: Finish::light adds one row_changed, Finish::none
// nothing. Neither stamps the row, writes an audit row or frees the lease.
TEST_F(Runner, TheLightAndBareFinishesAnnounceAtMostTheRow) {
  const auto id = add_customer("Quiet");
  lease(dana, "customers", id);
  const auto before = latest_notice();
  ASSERT_TRUE(run(update_op(Finish::light), dana, customer_args(id, "Lightly")));
  EXPECT_EQ(latest_notice(), before + 1);
  EXPECT_EQ(plain_json(notices().back()), plain_json(json{{"kind", "row_changed"}, {"table", "customers"}, {"id", id}}));
  ASSERT_TRUE(run(update_op(Finish::none), dana, customer_args(id, "Silently")));
  // Unchanged since the light save, so the second update announced nothing.
  EXPECT_EQ(latest_notice(), before + 1);
  EXPECT_EQ(audit_rows(), 0);  // neither snapshots: the fake service logs nothing of its own
  EXPECT_EQ(text_of(*db, "SELECT updated_by FROM customers WHERE id = " + std::to_string(id)), std::nullopt);
  EXPECT_EQ(held_by(7).size(), 1u);
}

// The cases run one after another on the same company, and the state is checked once at the end:
// if any of them had stored or announced something, the totals below would show it.
TEST_F(Runner, RefusalsBeforeAndFromTheServiceStoreNothing) {
  const auto id = add_customer("Kept");
  struct Case {
    const char* what;
    Bound op;
    json args;
    std::string code;
    std::string message;
  };
  // The cases also fix the order of the gates: argument types, then the check, then the id, then
  // the service. A blank name without an id is answered with the blank-name message, not "Customer
  // ID required". Database and other errors both become `internal` but keep their text.
  const Case cases[] = {
      {"not a record", create_op(), json("Acme"), "invalid_args", "invalid type: string \"Acme\", expected struct CustomerArgs"},
      {"missing member", create_op(), json{{"customer", {{"id", 1}}}}, "invalid_args", "missing field `company_name`"},
      {"id as text", delete_op(), json{{"id", "5"}}, "invalid_args", "invalid type: string \"5\", expected i64"},
      {"validator", create_op(), customer_args(std::nullopt, "   "), "validation",
       "Validation error: Customer name cannot be empty"},
      {"validator before the id", update_op(), customer_args(std::nullopt, " "), "validation",
       "Validation error: Customer name cannot be empty"},
      {"missing id, invalid_args row", update_op(), customer_args(std::nullopt, "Named"), "invalid_args",
       "Customer ID required"},
      {"service validation", update_op(), customer_args(id, "refuse:validation"), "validation",
       "Validation error: Name taken"},
      {"service not found", update_op(), customer_args(id, "refuse:not_found"), "not_found", "Not found: Customer 5"},
      {"service rule", update_op(), customer_args(id, "refuse:business_rule"), "business_rule",
       "Business rule violation: Customer is closed"},
      {"service database", create_op(), customer_args(std::nullopt, "refuse:database"), "internal",
       "Database error: disk on fire"},
      {"service other", create_op(), customer_args(std::nullopt, "refuse:other"), "internal", "plain words"},
  };
  for (const auto& c : cases) {
    auto got = run(c.op, dana, c.args);
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error().code, c.code) << c.what;
    EXPECT_EQ(got.error().message, c.message) << c.what;
    EXPECT_FALSE(got.error().details.has_value()) << c.what;
  }
  // The validation row answers its own code for a missing id.
  auto no_id = run(delete_op(), dana, json{{"id", nullptr}});
  ASSERT_FALSE(no_id);
  EXPECT_EQ(no_id.error().code, "invalid_args");  // null is no integer to the reader
  // delete_op cannot reach the missing-id gate with a null, as its reader refuses it first. Here
  // the id is nested in an object whose members the reader does not inspect, so the gate itself
  // answers, with the code this row states.
  const Bound delete_missing = bind({kCustomerArg},
                                    HostWrite{.table = "customers",
                                              .finish = Finish::write,
                                              .id_path = "customer.id",
                                              .missing_id = {"validation", "Customer ID required"}},
                                    ReplyKind::null, delete_customer);
  auto refused = run(delete_missing, dana, customer_args(std::nullopt, "x"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "validation");
  EXPECT_EQ(refused.error().message, "Customer ID required");

  EXPECT_EQ(customers(), 1);
  EXPECT_EQ(text_of(*db, "SELECT company_name FROM customers"), "Kept");
  EXPECT_EQ(audit_rows(), 0);
  // Zero, not merely unchanged: the customer was added past the binder and no lease was taken in
  // this test.
  EXPECT_EQ(latest_notice(), 0u);
  // Every refused request must also have ended its transaction, or the next user of the connection
  // would find itself inside it.
  EXPECT_EQ(db->lock().in_transaction(), false);
}

// Fails the write at two points after the service has succeeded, at the stamp and at the commit,
// and expects the same outcome from both: the old row, no audit row, no notice and the lease still
// held.
TEST_F(Runner, AFailedStampOrCommitTakesTheChangeBack) {
  const auto id = add_customer("Original");
  lease(dana, "customers", id);
  const auto notices_before = latest_notice();
  const auto version_before = int_of(*db, "SELECT row_version FROM customers WHERE id = 1");

  // The services never set updated_by, so their own SQL passes and the trigger stops the stamp
  // that follows. RAISE(ABORT) undoes just the statement that fired it; the service's insert or
  // rename is gone only if the whole transaction is rolled back.
  exec(*db, "CREATE TEMP TRIGGER refuse_stamp BEFORE UPDATE OF updated_by ON main.customers "
            "BEGIN SELECT RAISE(ABORT, 'stamp refused'); END");
  auto created = run(create_op(), dana, customer_args(std::nullopt, "Never"));
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().code, "internal");
  auto updated = run(update_op(), dana, customer_args(id, "Never either"));
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().code, "internal");
  // Removed so that the next case gets past the stamp and fails at the commit instead.
  exec(*db, "DROP TRIGGER temp.refuse_stamp");

  // A change the file refuses at COMMIT: a deferred reference left dangling by the service.
  exec(*db, "CREATE TABLE probe_parent (id INTEGER PRIMARY KEY);"
            "CREATE TABLE probe_child (id INTEGER PRIMARY KEY, parent INTEGER "
            "REFERENCES probe_parent(id) DEFERRABLE INITIALLY DEFERRED)");
  const Bound dangling = update_op(Finish::update, rename_leaving_a_dangling_reference);
  auto uncommitted = run(dangling, dana, customer_args(id, "Dangling"));
  ASSERT_FALSE(uncommitted);
  EXPECT_EQ(uncommitted.error().code, "internal");

  EXPECT_EQ(customers(), 1);
  EXPECT_EQ(text_of(*db, "SELECT company_name FROM customers"), "Original");
  EXPECT_EQ(text_of(*db, "SELECT updated_by FROM customers"), std::nullopt);
  // The rename had raised the version inside the transaction. With it rolled back, a client that
  // read the record earlier can still save with the version it has.
  EXPECT_EQ(int_of(*db, "SELECT row_version FROM customers WHERE id = 1"), version_before);
  EXPECT_EQ(int_of(*db, "SELECT COUNT(*) FROM probe_child"), 0);
  EXPECT_EQ(audit_rows(), 0);
  // Notices must wait for the commit: one sent earlier would tell clients of a change that was
  // then taken back.
  EXPECT_EQ(latest_notice(), notices_before);
  EXPECT_EQ(held_by(7).size(), 1u);  // nothing stored, so the edit hold stays
  EXPECT_FALSE(db->lock().in_transaction());
}

TEST_F(Runner, DocumentsTravelAsBase64AndOneTooLargeTakesItsNumberBack) {
  // `measures_reply` has the size of the encoded answer checked while the insert can still be
  // undone. Without that, a customer would be stored although the caller got an error.
  const Bound statement = bind(
      {kCustomerArg}, HostWrite{.table = "customers", .measures_reply = true, .check = name_not_blank},
      ReplyKind::document, statement_document);
  auto small = run(statement, dana, customer_args(std::nullopt, "Small"));
  ASSERT_TRUE(small) << small.error().message;
  // Five bytes become eight characters of base64, far below the limit.
  EXPECT_EQ(*small, json(base64::encode(std::string(5, '\x01'))));
  EXPECT_EQ(customers(), 1);

  // Seven million bytes grow past the frame limit once written as base64.
  auto big = run(statement, dana, customer_args(std::nullopt, std::string(200, 'B')));
  // The 200-character name selected the large document: 7,000,000 bytes become 9,333,336
  // characters, since base64 writes four characters for every three bytes, rounded up.
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().code, "too_large");
  EXPECT_EQ(big.error().message,
            "That answer is too large to send over the network. Narrow it, or do this at the host machine.");
  // Still the one row from the small statement; the insert behind the refused answer is gone.
  EXPECT_EQ(customers(), 1);
  EXPECT_EQ(text_of(*db, "SELECT company_name FROM customers"), "Small");
}

// The rows a write announces besides its own: found through a list of the arguments, through
// the command's value past a null, and by a lookup read before the command unlinks the row.
TEST_F(Runner, AnnouncedRowsFollowTheMainRowInTheOrderStated) {
  const auto first = add_vendor("First");
  const auto gone = add_vendor("Gone");
  // Bound by hand because bind() takes a single service and this command needs a second argument
  // and three announcement rules: a path into the command's value, a path into the arguments, and
  // a query.
  const Bound write = [] {
    boundary::CommandRow row{
        "customer_change", "customer_change",
        Contract{Area::sales, Effect::write}.replies(ReplyKind::id).writes(HostWrite{
            .table = "customers",
            .finish = Finish::create,
            .announces = {{{.table = "vendors", .path = "made.vendor", .in_reply = true},
                           {.table = "products", .path = "products"},
                           {.table = "vendors", .lookup = "SELECT id FROM vendors WHERE id > ?1 ORDER BY id DESC"}}}}),
        {kCustomerArg, {.key = "products", .type = args::Type::list}}, {"db"}, false,
        [](const json& payload, db::Database& db, std::shared_ptr<security::SessionKey>) {
          auto made = insert_customer(db, payload);
          if (!made) return CommandOutcome{.ok = false, .body = made.error().to_string(), .kind = made.error().kind};
          // Taken after insert_customer() has returned and given up its own lock on the
          // connection.
          auto c = db.lock();
          // The vendor the lookup found goes before the command answers.
          (void)c.exec("DELETE FROM vendors WHERE company_name = 'Gone'");
          // With 'Gone' deleted one vendor is left, so MIN(id) is the id of 'First'.
          const std::int64_t first_vendor = db::query_int64(c, "SELECT MIN(id) FROM vendors").value().value();
          (*made)["made"] = json::array({{{"vendor", first_vendor}}, {{"vendor", nullptr}}, json::object()});
          return CommandOutcome{.ok = true, .body = {}, .value = std::move(*made)};
        }};
    return boundary::bind_command(std::move(row));
  }();
  const auto before = notices().size();
  // `products` is a list of plain ids next to `customer`; each element is announced as a row of
  // its own.
  auto got = run(write, dana, json{{"customer", {{"company_name", "Acme"}}}, {"products", json::array({5, 6})}});
  ASSERT_TRUE(got) << got.error().message;
  // The client sees the number alone. The `made` list the command added is dropped from the reply
  // but was still there for the announcement path to read.
  const auto id = got->get<std::int64_t>();
  const auto changed = [](std::string_view table, std::int64_t row) {
    return plain_json(json{{"kind", "row_changed"}, {"table", table}, {"id", row}});
  };
  nlohmann::json tail = nlohmann::json::array();
  const json all = notices();
  for (std::size_t i = before; i < all.size(); ++i) tail.push_back(plain_json(all[i]));
  // Main row first, then the rules as stated. `made` yields the first vendor, its null and its
  // empty object yielding nothing; `products` yields 5 and 6; the lookup, sorted by descending id,
  // yields the deleted vendor and then the first again. A row named by two rules is announced
  // twice.
  EXPECT_EQ(tail, nlohmann::json::array({changed("customers", id), changed("vendors", first), changed("products", 5),
                                         changed("products", 6), changed("vendors", gone), changed("vendors", first)}));
  // The deleted vendor was announced even though its row is gone, which works because the lookup
  // ran before the command.
  EXPECT_EQ(int_of(*db, "SELECT COUNT(*) FROM vendors"), 1);
}

// A command that refuses a rule of the books in its own words is answered `business_rule` with
// those words when its contract says so; a refusal of another kind keeps its own code.
TEST_F(Runner, ACommandsOwnWordsAreARuleOnlyWhereItsContractSaysSo) {
  const auto id = add_customer("Closed");
  // Builds the same refusing command with the flag on or off. It states neither lease nor version,
  // so an id with no row behind it still reaches the command.
  const auto refusing = [](bool own_words_are_rules) {
    boundary::CommandRow row{
        "customer_change", "customer_change",
        Contract{Area::sales, Effect::write}.replies(ReplyKind::null).writes(
            HostWrite{.table = "customers", .finish = Finish::write, .id_path = "id", .own_words_are_rules = own_words_are_rules}),
        {kIdArg}, {"db"}, false,
        [](const json& payload, db::Database&, std::shared_ptr<security::SessionKey>) {
          // The id selects the error: above 1000 a not_found, otherwise an `other` error in the
          // command's own words. The customer added to this fresh company has a low id and falls
          // in the second group.
          const AppError e = payload["id"].get<std::int64_t>() > 1000 ? AppError::not_found("Customer 1001")
                                                                     : AppError::other("This customer is closed.");
          return CommandOutcome{.ok = false, .body = e.to_string(), .kind = e.kind};
        }};
    return Bound(boundary::bind_command(std::move(row)));
  };
  struct Case {
    bool rules;
    std::int64_t id;
    std::string code;
    std::string message;
  };
  // The first two cases differ in the flag alone and get the same words under different codes. The
  // third shows that the flag leaves an error with a kind of its own as it is.
  const Case cases[] = {
      {true, id, "business_rule", "This customer is closed."},
      {false, id, "internal", "This customer is closed."},
      {true, 1001, "not_found", "Not found: Customer 1001"},
  };
  for (const auto& c : cases) {
    auto got = run(refusing(c.rules), dana, json{{"id", c.id}});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().code, c.code) << c.rules;
    EXPECT_EQ(got.error().message, c.message) << c.rules;
  }
  EXPECT_EQ(customers(), 1);
  EXPECT_EQ(audit_rows(), 0);
  EXPECT_EQ(latest_notice(), 0u);
}

// Calls the version check directly. With no expected version there is nothing to compare and it
// passes; a freshly inserted customer has version 0.
TEST_F(Runner, TheRowVersionCheckTellsAMissingRowFromAnUnreadableOne) {
  const auto id = add_customer("Versioned");
  EXPECT_TRUE(boundary::commands::check_row_version(*db, "customers", id, std::nullopt));
  EXPECT_TRUE(boundary::commands::check_row_version(*db, "customers", id, 0));
  auto missing = boundary::commands::check_row_version(*db, "customers", id + 1, 0);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "not_found");
  // A table that keeps no version: the read itself fails.
  exec(*db, "CREATE TABLE probe_unversioned (id INTEGER PRIMARY KEY); INSERT INTO probe_unversioned VALUES (1)");
  // Row 1 does exist here, but the table has no row_version column. Answering `not_found` would
  // tell the user the record was deleted, so a failed read must come out as `internal`.
  auto unreadable = boundary::commands::check_row_version(*db, "probe_unversioned", 1, 0);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().code, "internal");
}

TEST_F(Runner, TheHostLockedGateReadsTheSettingsAndTheRequestsPassword) {
  // Encryption off: the gate passes, locked or not.
  auto off = boundary::require_host_unlocked(*db, "bank numbers");
  ASSERT_TRUE(off);
  // The gate hands back a key holder even when encryption is off; it is merely empty. Callers can
  // pass it on without a special case.
  EXPECT_EQ(credential_service::session_password(**off), std::nullopt);

  // Changes nothing if the settings row does not exist yet; the insert that follows covers that
  // case.
  exec(*db, "UPDATE encryption_settings SET encryption_enabled = 1, key_hash = 'h' WHERE id = 1");
  if (int_of(*db, "SELECT COUNT(*) FROM encryption_settings") == 0)
    exec(*db, "INSERT INTO encryption_settings (id, encryption_enabled, algorithm, key_hash) "
              "VALUES (1, 1, 'aes-256-gcm', 'h')");
  // No request scope is open here, so the thread has no password while the settings say that
  // encryption is on. The words passed in are placed in the message as they are.
  auto locked = boundary::require_host_unlocked(*db, "bank numbers");
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().code, "host_locked");
  EXPECT_EQ(locked.error().message,
            "The host machine is locked, so the bank numbers it keeps can't be read. Unlock Velquorn on the host "
            "machine, then try again.");
  {
    // The settings are the same as in the refused call; what differs is the password, which
    // travels with the request's scope and not with the database.
    audit_service::RemoteRequestScope scope({7, "Dana Field"}, std::string("open sesame"));
    auto unlocked = boundary::require_host_unlocked(*db, "bank numbers");
    ASSERT_TRUE(unlocked);
    EXPECT_EQ(credential_service::session_password(**unlocked), "open sesame");
  }
  // An unreadable settings row is no reason to store a secret in plain text.
  exec(*db, "ALTER TABLE encryption_settings RENAME TO encryption_settings_away");
  auto unreadable = boundary::require_host_unlocked(*db, "bank numbers");
  // The settings table is out of reach, so the gate cannot tell whether encryption is on. It fails
  // instead of treating that as off.
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().code, "internal");
}

// Validation, not-found and business-rule errors have codes of their own; the others shown share
// `internal`. The prefix comes from the error's own text, and `other` has none, so "plain" stays
// "plain".
TEST(ServiceErrors, EachKindMapsToItsCodeWithTheFullText) {
  struct Case {
    AppError error;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {AppError::validation("Bad date"), "validation", "Validation error: Bad date"},
      {AppError::not_found("Invoice 4"), "not_found", "Not found: Invoice 4"},
      {AppError::business_rule("Period closed"), "business_rule", "Business rule violation: Period closed"},
      {AppError::io("disk"), "internal", "IO error: disk"},
      {AppError::other("plain"), "internal", "plain"},
  };
  for (const auto& c : cases) {
    const auto e = boundary::commands::service_error(c.error);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.message, c.message);
    EXPECT_FALSE(e.details.has_value());
  }
}

TEST(RequestContext, TheScopeCarriesUserAndPasswordAndRestoresThemOnEveryPath) {
  // The starting point: with no scope open the thread has neither user nor password. The checks
  // after the catch must find the same again.
  EXPECT_EQ(audit_service::current_remote_user(), std::nullopt);
  EXPECT_EQ(credential_service::session_password(*credential_service::session_key_for_thread()), std::nullopt);
  try {
    audit_service::RemoteRequestScope outer({3, "Outer"}, std::string("pw-outer"));
    {
      // Opened without a password inside a scope that has one. It must hide the outer password,
      // not inherit it.
      audit_service::RemoteRequestScope inner({4, "Inner"});
      EXPECT_EQ(audit_service::current_remote_user()->id, 4);
      EXPECT_EQ(audit_service::current_audit_user(), "Inner");
      // A locked host's request carries no password, whatever ran before it on the thread.
      EXPECT_EQ(credential_service::session_password(*credential_service::session_key_for_thread()), std::nullopt);
    }
    // The inner scope's destructor has put back the outer user and password as a pair.
    EXPECT_EQ(audit_service::current_remote_user()->id, 3);
    EXPECT_EQ(credential_service::session_password(*credential_service::session_key_for_thread()), "pw-outer");
    // Each holder is its own: wiping one leaves the next one whole.
    auto first = credential_service::session_key_for_thread();
    credential_service::clear_session_password(*first);
    EXPECT_EQ(credential_service::session_password(*credential_service::session_key_for_thread()), "pw-outer");
    // Leaves the outer scope by an exception: unwinding destroys it before the handler is entered,
    // so the checks below see what a failed request leaves on its thread.
    throw std::runtime_error("handler failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(audit_service::current_remote_user(), std::nullopt);
  EXPECT_EQ(audit_service::current_host_password(), std::nullopt);
  // Another thread never sees this thread's request.
  audit_service::RemoteRequestScope scope({5, "Here"}, std::string("pw-here"));
  // Starts with a value that is neither nullopt nor the password, so a thread that never assigned
  // it could not pass for one that saw nothing.
  std::optional<std::string> seen = "unset";
  // Joined before `seen` is read, so the two threads never touch it at once.
  std::thread([&] { seen = audit_service::current_host_password(); }).join();
  EXPECT_EQ(seen, std::nullopt);
}

TEST_F(Runner, EightThreadsWritingAtOnceLoseNothing) {
  constexpr int kThreads = 8;
  constexpr int kEach = 12;
  std::vector<std::int64_t> rows;
  // One row per thread: no thread meets another's lease, so every call is expected to succeed and
  // any failure counts.
  for (int i = 0; i < kThreads; ++i) rows.push_back(add_customer("Row " + std::to_string(i)));
  std::atomic<int> failures{0};
  // The two bound operations are shared by all threads; they are held through pointers to const,
  // and everything that varies is in the session and the arguments.
  const Bound update = update_op();
  const Bound create = create_op();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread has a session and user id of its own (100 to 107), because leases are told
      // apart by holder and `now` is changed inside the loop.
      RemoteSession s = session(100 + t, "User " + std::to_string(t));
      for (int i = 0; i < kEach; ++i) {
        s.now = kRemoteT0 + std::chrono::seconds(i);
        // Needed anew in each round, since the update that follows frees the lease it takes.
        if (!boundary::leases::acquire_lease(s, json{{"table", "customers"}, {"id", rows[t]}})) ++failures;
        // The current user belongs to the thread, so every worker installs its own for the length
        // of its two writes.
        audit_service::RemoteRequestScope scope({s.user_id, s.display_name});
        if (!boundary::run_bound(*update, s, customer_args(rows[t], "Pass " + std::to_string(i)))) ++failures;
        if (!boundary::run_bound(*create, s, customer_args(std::nullopt, "New"))) ++failures;
      }
    });
  }
  // All workers must be done before the totals are read and before the vectors they refer to go
  // away.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // 8 starting rows plus 8 × 12 created ones make 104. A smaller number would mean an insert was
  // lost in another thread's rollback.
  EXPECT_EQ(customers(), kThreads + kThreads * kEach);
  // Each row ends on its own thread's last round, "Pass 11".
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(text_of(*db, "SELECT company_name FROM customers WHERE id = " + std::to_string(rows[t])),
              "Pass " + std::to_string(kEach - 1));
  // One audit row per update and one per create: 2 × 8 × 12 = 192. The starting rows were added
  // past the binder and have none.
  EXPECT_EQ(audit_rows(), 2 * kThreads * kEach);
  // Each update freed its thread's lease and the creates took none, so the table ends empty.
  EXPECT_TRUE(host.with_leases([](const boundary::LeaseTable& t) { return t.size(); }) == 0);
}

}  // namespace
}  // namespace velquorn::test
