// Recurring invoices: the stored record as the commands keep it, the invoice one issue makes (its
// number, dates and unrounded amounts), the batch over due templates on the local calendar, and
// refusals that leave the books and the schedule as they were.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commands/sales/recurring_invoice_commands.h"
#include "common/clock.h"
#include "common/error_log.h"
#include "models/sales/recurring_invoice.h"
#include "services/documents/document_email.h"
#include "services/security/session_secrets.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"

namespace velquorn::test {
namespace {

// The sender the program itself hands in.
const recurring_invoice_service::SendOptions kSend{.send = &email_service::send_entity_email, .smtp = {}};

// Pins the clock to a time in UTC. Noon by default, so that the local date is the same one in
// zones up to twelve hours west and almost twelve hours east.
void pin(int y, unsigned m, unsigned d, int hour = 12) {
  using namespace std::chrono;
  clock::set_fixed(sys_days{year{y} / month{m} / day{d}} + hours{hour});
}

json line(std::string_view description, double quantity, double price) {
  return {{"description", description}, {"quantity", quantity}, {"unit_price", price}};
}

// The template as the text a record stores. `tax_rate_id` is written as null when there is no
// rate, not left out.
std::string template_text(std::vector<json> lines, double discount = 0,
                          std::optional<std::int64_t> rate = std::nullopt) {
  json t = {{"line_items", lines}, {"discount_percent", discount}};
  t["tax_rate_id"] = rate ? json(*rate) : json(nullptr);
  t["notes"] = "Thank you";
  return t.dump();
}

// Runs the commands against a new database, with the clock at 2025-02-03 and the error log
// captured in `log`. Tests compare dates with that day to decide what is due, so moving the pinned
// date changes which templates the batch issues.
class RecurringInvoices : public CommandDbTest {
 protected:
  void SetUp() override {
    CommandDbTest::SetUp();
    ASSERT_TRUE(db);
    // The commands find the session key here; the last test hands the same key straight to the
    // service.
    states.manage(key);
    register_recurring_invoice_commands(table);
    table.freeze();
    pin(2025, 2, 3);
    acme = customer("'Acme Supply', NULL, NULL");
    // The sink captures `this`, so TearDown must put the old one back before the fixture is
    // destroyed.
    previous_sink = error_log::replace_sink([this](std::string_view l) { log.emplace_back(l); });
  }
  void TearDown() override {
    error_log::replace_sink(previous_sink);
    clock::set_fixed(std::nullopt);
    if (db) {
      EXPECT_TRUE(books_invariants(*db));
    }
  }

  // `values` is SQL for company, first and last name in that order, with its own quotes, so that a
  // test can store NULL or blanks.
  std::int64_t customer(std::string_view values) {
    exec(fmt::format("INSERT INTO customers (company_name, first_name, last_name) VALUES ({})", values));
    return integer("SELECT MAX(id) FROM customers");
  }
  // A stored template of the customer, monthly unless `extra` says otherwise.
  json create(std::string next, std::string tmpl, json extra = json::object()) {
    // Sends no frequency, interval or flags, so the command's own defaults apply unless `extra`
    // sets them.
    json r = {{"customer_id", acme}, {"start_date", "2025-01-01"}, {"next_run_date", next},
              {"template_data", tmpl}};
    r.update(extra);
    return ok("create_recurring_invoice", {{"recurring", r}});
  }
  std::string basic() { return template_text({line("Bookkeeping", 1, 100)}); }
  // Empty if the template has no row.
  std::string next_run(std::int64_t id) {
    return text("SELECT next_run_date FROM recurring_invoices WHERE id = ?1", id).value_or("");
  }

  std::shared_ptr<security::SessionKey> key = std::make_shared<security::SessionKey>();
  std::int64_t acme = 0;
  std::vector<std::string> log;
  error_log::Sink previous_sink;
};

TEST_F(RecurringInvoices, TheRecordStoresWhatItIsGivenAndReadsBackWithItsDefaults) {
  // The template text isn't parsed when it is stored. Bad text is refused later, when an invoice
  // is to be made from it.
  const json made = create("2025-02-01", "not json at all");
  EXPECT_EQ(made["frequency"], "monthly");
  EXPECT_EQ(made["interval_count"], 1);
  EXPECT_EQ(made["auto_send"], false);
  EXPECT_EQ(made["is_active"], true);
  EXPECT_TRUE(made["end_date"].is_null());
  EXPECT_TRUE(made["last_run_date"].is_null());
  EXPECT_EQ(made["customer_name"], "Acme Supply");
  EXPECT_EQ(made["template_data"], "not json at all");
  std::vector<std::string> keys;
  for (auto it = made.begin(); it != made.end(); ++it) keys.push_back(it.key());
  // The list isn't alphabetical, so it fixes the order in which the fields are written as well as
  // their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "customer_id", "customer_name", "frequency",
                                            "interval_count", "start_date", "end_date", "next_run_date",
                                            "last_run_date", "template_data", "auto_send", "is_active",
                                            "created_at", "updated_at", "row_version"}));
  const auto id = made["id"].get<std::int64_t>();

  // Given an id, a name and a last run, create ignores them.
  const json other = create("2025-02-01", basic(),
                            {{"id", id}, {"customer_name", "Someone"}, {"last_run_date", "2024-12-01"}});
  EXPECT_NE(other["id"], id);
  EXPECT_EQ(other["customer_name"], "Acme Supply");
  EXPECT_TRUE(other["last_run_date"].is_null());

  // An update that leaves out the flags and the frequency gives them their defaults again; the
  // last run it sends is not written.
  exec(fmt::format("UPDATE recurring_invoices SET is_active = 0, auto_send = 1, frequency = 'weekly', "
                   "last_run_date = '2025-01-01', created_at = '2020-01-01 00:00:00' WHERE id = {}", id));
  // The row was first set to values other than the defaults, so a field that gets its default back
  // can be told from one left alone. `last_run_date` and `created_at` are the ones that must stay.
  const json updated = ok("update_recurring_invoice",
                          {{"recurring", {{"id", id}, {"customer_id", acme}, {"start_date", "2025-01-01"},
                                          {"next_run_date", "2024-01-01"}, {"interval_count", 0},
                                          {"last_run_date", "2030-01-01"}, {"template_data", basic()}}}});
  EXPECT_EQ(updated["is_active"], true);
  EXPECT_EQ(updated["auto_send"], false);
  EXPECT_EQ(updated["frequency"], "monthly");
  // An interval of 0 is neither refused nor turned into the default of 1.
  EXPECT_EQ(updated["interval_count"], 0) << "stored as sent";
  EXPECT_EQ(updated["next_run_date"], "2024-01-01");
  EXPECT_EQ(updated["last_run_date"], "2025-01-01");
  EXPECT_EQ(updated["created_at"], "2020-01-01 00:00:00");
  EXPECT_EQ(integer("SELECT row_version FROM recurring_invoices WHERE id = ?1", id), 2);
}

// Rows are inserted with SQL, so that they can hold values the create command would not write.
TEST_F(RecurringInvoices, ReadingStoredRowsNamesTheCustomerAndNeverTrustsOddValues) {
  // The company name is blank, so the person's name is used.
  const auto ann = customer("'  ', 'Ann', 'Lee'");
  // Nothing but blanks and NULL in all three parts, so there is no name to show.
  const auto nameless = customer("'', ' ', NULL");
  const struct {
    std::int64_t customer;
    const char* frequency;
    int flag;
    const char* name;  // nullptr: no name
    const char* reads_as;
  } cases[] = {
      {ann, "Monthly", 1, "Ann Lee", "monthly"},
      {ann, " weekly", 2, "Ann Lee", "monthly"},
      {nameless, "weekly", 1, nullptr, "weekly"},
      {acme, "yearly", 0, "Acme Supply", "yearly"},
  };
  for (const auto& c : cases) {
    // The doubled braces are how fmt writes a literal `{}`, the template text stored here.
    exec(fmt::format("INSERT INTO recurring_invoices (customer_id, frequency, start_date, next_run_date, "
                     "template_data, auto_send, is_active) VALUES ({}, '{}', '2025-01-01', '2025-02-01', "
                     "'{{}}', {}, {})",
                     c.customer, c.frequency, c.flag, c.flag));
    const auto id = integer("SELECT MAX(id) FROM recurring_invoices");
    const json got = ok("get_recurring_invoice", {{"id", id}});
    EXPECT_EQ(got["frequency"], c.reads_as) << c.frequency;
    EXPECT_EQ(got["auto_send"], c.flag == 1) << c.flag;
    EXPECT_EQ(got["is_active"], c.flag == 1) << c.flag;
    if (c.name) {
      EXPECT_EQ(got["customer_name"], c.name);
    } else {
      // A single record gives null for the missing name, while the list below gives an empty text.
      EXPECT_TRUE(got["customer_name"].is_null());
    }
  }
  // The list names the nameless customer with the empty text.
  const json rows = ok("get_recurring_invoices", {{"filter", json::object()}});
  ASSERT_EQ(rows.size(), 4u);
  int unnamed = 0;
  for (const auto& row : rows) {
    EXPECT_TRUE(row["customer_name"].is_string()) << row;
    if (row["customer_name"] == "") ++unnamed;
  }
  EXPECT_EQ(unnamed, 1);

  // A template whose customer row is gone cannot be loaded, and is not listed.
  exec("PRAGMA foreign_keys = OFF");
  // With foreign keys on, the delete could be refused or could take the templates with it. Turning
  // them off leaves Ann's two templates without a customer.
  exec(fmt::format("DELETE FROM customers WHERE id = {}", ann));
  exec("PRAGMA foreign_keys = ON");
  // The lowest id belongs to the first case, which is one of Ann's.
  const auto orphan = integer("SELECT MIN(id) FROM recurring_invoices");
  EXPECT_EQ(refused("get_recurring_invoice", {{"id", orphan}}),
            fmt::format("Not found: Recurring invoice {} not found", orphan));
  // Four templates less Ann's two.
  EXPECT_EQ(ok("get_recurring_invoices", {{"filter", json::object()}}).size(), 2u);
}

// Covers the three places a write can be refused: reading the arguments, the command's own checks,
// and the database's reference to the customer.
TEST_F(RecurringInvoices, RefusedArgumentsAndWritesLeaveNoRow) {
  const json base = {{"customer_id", acme}, {"start_date", "2025-01-01"}, {"next_run_date", "2025-02-01"},
                     {"template_data", basic()}};
  // This and `with` change a copy of `base`, so each case is wrong in one field and the refusal
  // can be put down to it.
  auto without = [&](const char* k) {
    json r = base;
    r.erase(k);
    return r;
  };
  auto with = [&](const char* k, json v) {
    json r = base;
    r[k] = std::move(v);
    return r;
  };
  const struct {
    std::string command;
    json args;
    std::string starts;
  } cases[] = {
      {"create_recurring_invoice", {{"recurring", without("start_date")}},
       "invalid args `recurring` for command `create_recurring_invoice`: missing field `start_date`"},
      {"create_recurring_invoice", {{"recurring", with("frequency", "fortnightly")}},
       "invalid args `recurring` for command `create_recurring_invoice`: "},
      {"create_recurring_invoice", {{"recurring", with("customer_id", 999)}},
       "Validation error: The record this refers to does not exist"},
      {"create_recurring_invoice", json::object(),
       "invalid args `recurring` for command `create_recurring_invoice`: command create_recurring_invoice missing "
       "required key recurring"},
      {"update_recurring_invoice", {{"recurring", base}}, "Validation error: Recurring invoice ID required"},
      {"update_recurring_invoice", {{"recurring", with("id", 99)}}, "Not found: Recurring invoice 99 not found"},
      {"get_recurring_invoices", {{"filter", nullptr}}, "invalid args `filter`"},
  };
  for (const auto& c : cases) {
    const std::string said = refused(c.command, c.args);
    // Compared by its beginning, as some cases leave the rest of the message open.
    EXPECT_TRUE(said.starts_with(c.starts)) << c.command << ": " << said;
    EXPECT_EQ(count("recurring_invoices"), 0) << c.command;
  }
  // Deleting an id that doesn't exist succeeds and returns null; it isn't a refusal.
  EXPECT_TRUE(ok("delete_recurring_invoice", {{"id", 42}}).is_null());
}

// Follows one template through preview, issue and a second preview. The preview has to come first:
// issuing uses up the number and moves the next run.
TEST_F(RecurringInvoices, TheFirstIssueOfANewCompanyAndItsPreviewShareTheNumber) {
  exec("INSERT INTO tax_rates (name, rate, is_active) VALUES ('State', 8.25, 1)");
  const auto rate = integer("SELECT MAX(id) FROM tax_rates");
  const auto id = create("2025-01-31", template_text({line("Hours", 2, 50), line("Travel", 1, 25)}, 10, rate))["id"]
                      .get<std::int64_t>();

  const json preview = ok("preview_recurring_invoice", {{"id", id}});
  EXPECT_EQ(preview["invoice_number"], "INV-1000");
  // Dated the period it is for, though issued three days late.
  EXPECT_EQ(preview["invoice_date"], "2025-01-31");
  // 30 days after 2025-01-31: 28 days reach February 28, and two more reach March 2.
  EXPECT_EQ(preview["due_date"], "2025-03-02");
  EXPECT_EQ(preview["status"], "draft");
  EXPECT_TRUE(preview["id"].is_null());
  EXPECT_EQ(preview["customer_name"], "Acme Supply");
  EXPECT_EQ(preview["notes"], "Thank you");
  // 2 x 50 + 25 = 125.00, and 10% of that is 12.50.
  EXPECT_DOUBLE_EQ(preview["subtotal"].get<double>(), 125.0);
  EXPECT_DOUBLE_EQ(preview["discount_amount"].get<double>(), 12.5);
  // Each line taxed on its share of the discounted amount, as the invoice editor taxes it: 90.00
  // and 22.50 at 8.25%.
  EXPECT_DOUBLE_EQ(preview["tax_amount"].get<double>(), 9.29);
  // 125.00 - 12.50 + 9.29.
  EXPECT_DOUBLE_EQ(preview["total"].get<double>(), 121.79);
  ASSERT_EQ(preview["line_items"].size(), 2u);
  EXPECT_DOUBLE_EQ(preview["line_items"][0]["tax_amount"].get<double>(), 7.43);
  EXPECT_DOUBLE_EQ(preview["line_items"][1]["tax_amount"].get<double>(), 1.86);
  EXPECT_EQ(preview["line_items"][1]["line_order"], 1);
  EXPECT_EQ(preview["line_items"][1]["tax_rate_id"], rate);
  EXPECT_EQ(count("invoices"), 0) << "a preview writes nothing";
  // Asking again gives the same number, as a preview doesn't use it up.
  EXPECT_EQ(ok("preview_recurring_invoice", {{"id", id}})["invoice_number"], "INV-1000");

  const json issued = ok("generate_single_recurring_invoice", {{"id", id}});
  // The new invoice's id is taken from the reply itself, since it can't be known beforehand.
  // Comparing the whole object still checks the other values and that there are no extra fields.
  EXPECT_EQ(issued, (json{{"recurring_invoice_id", id}, {"invoice_id", issued["invoice_id"]},
                          {"invoice_number", "INV-1000"}, {"customer_name", "Acme Supply"}}));
  // The schedule steps on from the period's date, not from the day it ran, so it does not drift.
  EXPECT_EQ(next_run(id), "2025-02-28");
  // The last run is also the period's date, not February 3, the day it was issued.
  EXPECT_EQ(text("SELECT last_run_date FROM recurring_invoices WHERE id = ?1", id), "2025-01-31");
  EXPECT_EQ(text("SELECT status || ' ' || invoice_date || ' ' || due_date FROM invoices"),
            "draft 2025-01-31 2025-03-02");
  // The issue is the preview to the cent, line by line.
  const auto invoice_id = issued["invoice_id"].get<std::int64_t>();
  // Reads the stored columns under the same names as the preview's fields, so one loop compares
  // both.
  for (const auto* column : {"subtotal", "discount_amount", "tax_amount", "total"})
    EXPECT_DOUBLE_EQ(real(fmt::format("SELECT {} FROM invoices WHERE id = ?1", column), invoice_id),
                     preview[column].get<double>())
        << column;
  EXPECT_DOUBLE_EQ(real("SELECT SUM(tax_amount) FROM invoice_line_items WHERE invoice_id = ?1", invoice_id),
                   9.29);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM invoices WHERE journal_entry_id IS NOT NULL"), 0)
      << "a draft is not posted";
  EXPECT_TRUE(log.empty());

  // A rate made inactive taxes nothing; the lines still carry it.
  exec("UPDATE tax_rates SET is_active = 0");
  // The template now stands at its next period and the first number is taken, hence INV-1001.
  const json untaxed = ok("preview_recurring_invoice", {{"id", id}});
  EXPECT_EQ(untaxed["invoice_number"], "INV-1001");
  EXPECT_DOUBLE_EQ(untaxed["tax_amount"].get<double>(), 0.0);
  // 125.00 - 12.50 with no tax added.
  EXPECT_DOUBLE_EQ(untaxed["total"].get<double>(), 112.5);
  EXPECT_EQ(untaxed["line_items"][0]["tax_rate_id"], rate);
}

// Each case stores its template without trouble and fails when issued. The text must be one
// complete JSON object: a missing field, a repeated key, trailing characters, a number written as
// text and an empty string are all refused.
TEST_F(RecurringInvoices, AnIssueThatIsRefusedWritesNothing) {
  const struct {
    std::string tmpl;
    std::string starts;
  } cases[] = {
      // The issue is checked as the page's invoice is, and refused with the page's text.
      {template_text({}), "Invoice must have at least one line item"},
      {template_text({line("", 1, 10)}), "Validation error: Line item 1 description cannot be empty"},
      {template_text({line("Refund", 1, -10)}), "Validation error: Subtotal cannot be negative"},
      {R"({"line_items": []})", "Validation error: Invalid template data: missing field `discount_percent`"},
      {R"({"line_items": [], "discount_percent": 0, "discount_percent": 1})", "Validation error: Invalid template data: "},
      {R"({"line_items": [], "discount_percent": 0} x)", "Validation error: Invalid template data: "},
      {R"({"line_items": [{"description": "A", "quantity": "2", "unit_price": 1}], "discount_percent": 0})",
       "Validation error: Invalid template data: "},
      {"", "Validation error: Invalid template data: "},
  };
  for (const auto& c : cases) {
    const auto id = create("2025-01-31", c.tmpl)["id"].get<std::int64_t>();
    // Read before the attempt, so that even an update which left the dates alone would show.
    const auto version = integer("SELECT row_version FROM recurring_invoices WHERE id = ?1", id);
    const std::string said = refused("generate_single_recurring_invoice", {{"id", id}});
    EXPECT_TRUE(said.starts_with(c.starts)) << c.tmpl << " => " << said;
    EXPECT_EQ(count("invoices"), 0) << c.tmpl;
    EXPECT_EQ(count("journal_entries"), 0) << c.tmpl;
    EXPECT_EQ(next_run(id), "2025-01-31") << c.tmpl;
    EXPECT_EQ(integer("SELECT row_version FROM recurring_invoices WHERE id = ?1", id), version);
    // A refused issue doesn't use up an invoice number, so the numbering has no gap.
    EXPECT_EQ(integer("SELECT next_invoice_number FROM company_settings"), 1000) << c.tmpl;
  }
  // A line chosen from the service list carries service_id, which is not read: no product, no service.
  const json with_service = create(
      "2025-01-31", R"({"line_items": [{"service_id": 3, "description": "Setup", "quantity": 1, "unit_price": 5}],
                        "discount_percent": 0, "tax_rate_id": null})");
  // No service was created in this test, and the preview still succeeds, since the id isn't looked
  // up.
  const json preview = ok("preview_recurring_invoice", {{"id", with_service["id"]}});
  EXPECT_TRUE(preview["line_items"][0]["product_id"].is_null());
  EXPECT_TRUE(preview["line_items"][0]["service_id"].is_null());
  EXPECT_EQ(refused("generate_single_recurring_invoice", {{"id", 777}}),
            "Not found: Recurring invoice 777 not found");
}

// With today at 2025-02-03, the six templates cover the ways one can be due, not due, paused, past
// its end or impossible to issue.
TEST_F(RecurringInvoices, TheBatchIssuesEachDueTemplateOnceAndGoesOnPastAFailure) {
  const auto early = create("2025-01-10", basic())["id"].get<std::int64_t>();
  const auto paused = create("2025-01-01", basic(), {{"is_active", false}})["id"].get<std::int64_t>();
  // Its next run falls before its end date, but today is after it. The due list shows it and the
  // batch passes it over, leaving its schedule where it was.
  const auto ended = create("2025-01-20", basic(), {{"end_date", "2025-01-31"}})["id"].get<std::int64_t>();
  // Has no lines, so issuing fails. Its date puts it between `early` and `later`, so the invoices
  // for `later` show that the batch went on.
  const auto broken = create("2025-01-15", template_text({}))["id"].get<std::int64_t>();
  const auto later = create("2025-01-20", basic(), {{"frequency", "weekly"}})["id"].get<std::int64_t>();
  const auto future = create("2025-02-04", basic())["id"].get<std::int64_t>();

  std::set<std::int64_t> listed;
  for (const auto& row : ok("get_due_recurring_invoices")) listed.insert(row["id"].get<std::int64_t>());
  // `paused` is inactive and `future` is a day away, so neither is listed.
  EXPECT_EQ(listed, (std::set<std::int64_t>{early, ended, broken, later}))
      << "the due list has no end-date test";

  // A weekly template three weeks behind catches up: one invoice per missed week, each on its
  // own date.
  const json run = ok("process_recurring_invoices");
  // One for `early`, whose next date of February 10 isn't due yet, and three for `later`: January
  // 20, January 27 and February 3. A run dated today counts as due.
  ASSERT_EQ(run.size(), 4u) << run;
  EXPECT_EQ(run[0]["recurring_invoice_id"], early);
  EXPECT_EQ(run[0]["invoice_number"], "INV-1000");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(run[i]["recurring_invoice_id"], later);
  // The inner select orders by id, so the text gives the dates in the order the invoices were
  // made.
  EXPECT_EQ(text("SELECT group_concat(invoice_date, ' ') FROM (SELECT invoice_date FROM invoices ORDER BY id)"),
            "2025-01-10 2025-01-20 2025-01-27 2025-02-03");
  // One line for the failed template: within a run it is tried once, not over and over while it
  // stays due.
  EXPECT_EQ(log, std::vector<std::string>{fmt::format(
                     "Failed to process recurring invoice {}: Invoice must have at least one line item",
                     broken)});
  EXPECT_EQ(next_run(later), "2025-02-10");
  EXPECT_EQ(next_run(paused), "2025-01-01");
  EXPECT_EQ(next_run(ended), "2025-01-20");
  EXPECT_EQ(next_run(future), "2025-02-04");

  // `broken` is still due and still fails, so the batch returns an empty list and not an error.
  EXPECT_EQ(ok("process_recurring_invoices"), json::array()) << "a second run the same day issues none";
  EXPECT_EQ(count("invoices"), 4);

  // A single issue takes any template, paused or not yet due, dated its next run.
  EXPECT_EQ(ok("generate_single_recurring_invoice", {{"id", future}})["invoice_number"], "INV-1004");
  EXPECT_EQ(next_run(future), "2025-03-04");
  ok("generate_single_recurring_invoice", {{"id", paused}});
  // Issuing a paused template by hand doesn't start it again.
  EXPECT_EQ(integer("SELECT is_active FROM recurring_invoices WHERE id = ?1", paused), 0);
}

TEST_F(RecurringInvoices, TodayIsTheLocalDateWestOfUtc) {
  // 05:00 UTC on the 10th is still the evening of the 9th eight hours west.
  setenv("TZ", "XST8", 1);
  tzset();
  pin(2025, 3, 10, 5);
  const auto tonight = create("2025-03-09", basic())["id"].get<std::int64_t>();
  // Dated the UTC day. Were today taken in UTC, this one would be due as well.
  const auto tomorrow = create("2025-03-10", basic())["id"].get<std::int64_t>();
  const json due = ok("get_due_recurring_invoices");
  const json list_due = ok("get_recurring_invoices", {{"filter", {{"due_only", true}}}});
  const json run = ok("process_recurring_invoices");
  // The zone belongs to the whole process, and a failed ASSERT leaves the test at once. The
  // results are therefore collected first and the zone put back before anything is checked.
  unsetenv("TZ");
  tzset();
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0]["id"], tonight);
  // The list's `due_only` filter must agree with the due command on what today is.
  EXPECT_EQ(list_due, due);
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0]["recurring_invoice_id"], tonight);
  EXPECT_EQ(text("SELECT invoice_date FROM invoices"), "2025-03-09");
  EXPECT_EQ(next_run(tonight), "2025-04-09");
  EXPECT_EQ(next_run(tomorrow), "2025-03-10");
}

// Calls the service directly, as the commands take an id and so give no way to hold on to a copy
// that has gone stale.
TEST_F(RecurringInvoices, AnIssueReadsTheTemplateRowInsideItsTransaction) {
  const auto id = create("2025-01-31", basic())["id"].get<std::int64_t>();
  auto listed = recurring_invoice_service::load_recurring_invoice(*db, id);
  ASSERT_TRUE(listed);
  // Moves the stored next run to 2025-02-28, while `listed` still says January 31.
  ASSERT_TRUE(recurring_invoice_service::generate_invoice(*db, *key, *listed, kSend));
  // A second issue of the same stale copy is a deliberate single issue and goes through, while
  // the batch finds nothing due any more.
  ASSERT_TRUE(recurring_invoice_service::generate_invoice(*db, *key, *listed, kSend));
  // Looks at the stored rows, where the next run is now past today, February 3.
  auto run = recurring_invoice_service::run_due_recurring_invoices(*db, *key, kSend);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->empty());
  EXPECT_EQ(count("invoices"), 2);
  // A template deleted after it was read is not found inside the issue, and nothing is written.
  ok("delete_recurring_invoice", {{"id", id}});
  // The copy in memory is still complete, so the refusal can only come from looking for the row
  // again.
  auto gone = recurring_invoice_service::generate_invoice(*db, *key, *listed, kSend);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().to_string(), fmt::format("Not found: Recurring invoice {} not found", id));
  EXPECT_EQ(count("invoices"), 2);
}

}  // namespace
}  // namespace velquorn::test
