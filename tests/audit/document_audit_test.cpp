// History of documents with lines: an update that writes a document's header and lines back as
// they stand writes no audit row (and, through the host, no history snapshot), while a change to
// one line alone writes exactly one, at the desktop and through a signed-in host session. The
// same for the changes that word their own audit rows (settings, closing the books, budgets,
// opening balances, register entries, terminations) and for the single-row edits whose only
// history is the host's snapshot: the same change sent twice is history once.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "support/all_commands_fixture.h"

namespace velquorn::test {
namespace {

// Both tests share these helpers. Those that send commands take `hosted`, which picks the route,
// and pass it on, so a record and what it depends on are made the same way. The members are public
// because the lambdas in the tables below get the fixture as a parameter and call it from outside.
class DocumentAudit : public AllCommandsTest {
 public:
  using AllCommandsTest::exec;
  // A refusal is recorded with EXPECT, so the test goes on with the refusal as the answer, and
  // `id_of` may then fail on it too.
  json must(bool hosted, std::string_view command, json args) {
    const json answer = run(hosted, command, std::move(args));
    EXPECT_FALSE(refused(answer)) << command << ": " << answer.dump();
    return answer;
  }
  // Takes both shapes of a create's answer, a bare integer or an object with an integer `id`.
  // Anything else fails the test and yields 0, which the document test stops on.
  static std::int64_t id_of(const json& made) {
    if (made.is_number_integer()) return made.get<std::int64_t>();
    if (made.is_object() && made.contains("id") && made["id"].is_number_integer()) return made["id"].get<std::int64_t>();
    ADD_FAILURE() << "no id in " << made.dump();
    return 0;
  }
  std::int64_t audit_rows() { return integer("SELECT COUNT(*) FROM audit_log"); }
  // The audit rows written after `mark`, as "table:action" each.
  std::vector<std::string> audit_since(std::int64_t mark) {
    std::vector<std::string> out;
    // Walks the ids one by one instead of selecting the rows that exist, so an id with no row
    // shows up as "(gone)" and breaks the comparison. The result is in id order, and nothing comes
    // back when the highest id still equals `mark`.
    for (std::int64_t id = mark + 1; id <= last_audit(); ++id)
      out.push_back(text("SELECT table_name || ':' || action FROM audit_log WHERE id = ?1", id).value_or("(gone)"));
    return out;
  }
  // An empty log answers 0, so a mark taken then makes `audit_since` start at id 1.
  std::int64_t last_audit() { return integer("SELECT COALESCE(MAX(id), 0) FROM audit_log"); }
  // What the books say, account by account, over every posted line.
  std::string books() {
    // Debits and credits are summed apart, so an entry reversed and posted again shows even though
    // the balance is the same: 30.00/0.00 would become 60.00/30.00. Two decimals keep
    // floating-point noise out of the comparison, and the inner ORDER BY is there to list accounts
    // in a steady order.
    return text("SELECT COALESCE(group_concat(a, ';'), '') FROM (SELECT l.account_id || ':' || "
                "printf('%.2f', SUM(l.debit_amount)) || '/' || printf('%.2f', SUM(l.credit_amount)) AS a "
                "FROM journal_entry_lines l JOIN journal_entries e ON e.id = l.journal_entry_id "
                "WHERE e.is_posted = 1 GROUP BY l.account_id ORDER BY l.account_id)")
        .value_or("(unreadable)");
  }
  std::int64_t ledger(std::string_view number) { return account(number); }

  std::int64_t customer(bool hosted) {
    return id_of(must(hosted, "create_customer", {{"customer", {{"company_name", "Acme Supply"}}}}));
  }
  std::int64_t employee(bool hosted) {
    return id_of(must(hosted, "create_employee",
                      {{"employee",
                        {{"first_name", "Eve"}, {"last_name", "Stone"}, {"pay_rate", 52000}, {"hire_date", "2023-01-09"}}}}));
  }
  // A scanned receipt as an upload leaves it, its file aside.
  std::int64_t receipt() {
    // Written straight to the table, not by a command, so it is the same for both routes. The
    // values matter to `update_receipt` below, which sends another vendor name and adds a date.
    exec("INSERT INTO receipts (file_name, original_name, file_path, file_size, vendor_name, amount, status) "
         "VALUES ('r.jpg', 'cafe.jpg', 'receipts/r.jpg', 3, 'Cafe', 4.5, 'pending')");
    return integer("SELECT MAX(id) FROM receipts");
  }
  std::int64_t vendor(bool hosted) {
    return id_of(must(hosted, "create_vendor", {{"vendor", {{"company_name", "Paper Mill"}, {"is_active", true}}}}));
  }
  // The two descriptions differ so that a swap can be seen, and `line_order` starts out equal to
  // each line's place.
  static json sale_lines() {
    return json::array({{{"description", "Work"}, {"quantity", 2}, {"unit_price", 50}, {"line_order", 0}},
                        {{"description", "Travel"}, {"quantity", 1}, {"unit_price", 30}, {"line_order", 1}}});
  }
  // Not static, because the account ids are looked up in the books. The line totals, 120 and 2 x
  // 15 = 30, add up to the 150 that the bill record states.
  json bill_lines() {
    return json::array({{{"account_id", ledger("6400")}, {"description", "Paper"}, {"quantity", 1},
                         {"unit_price", 120}, {"line_total", 120}, {"line_order", 0}},
                        {{"account_id", ledger("6400")}, {"description", "Ink"}, {"quantity", 2},
                         {"unit_price", 15}, {"line_total", 30}, {"line_order", 1}}});
  }
};

// Lines as a record carries them: in a member of its own, or in its template's JSON text.
struct Lines {
  std::string_view member;
  bool in_template = false;

  // Returns a copy, so a test can edit the lines while the record stays as read, and nothing
  // refers to the parsed template once it is gone. A record without the member makes `at` throw.
  json read(const json& record) const {
    const json& held = record.at(std::string(member));
    return in_template ? json::parse(held.get<std::string>()).at("line_items") : held;
  }
  void write(json& record, json lines) const {
    if (!in_template) {
      record[std::string(member)] = std::move(lines);
      return;
    }
    // Only `line_items` is replaced in the parsed template; its other members, such as
    // `discount_percent`, go back with their values. The result must be text again, since the
    // record holds the template as a string.
    json t = json::parse(record.at(std::string(member)).get<std::string>());
    t["line_items"] = std::move(lines);
    record[std::string(member)] = t.dump();
  }
};

// One document kind: how it is made and read back, and the update that writes it.
struct Document {
  // Also the name expected in the audit row, as in "invoices:UPDATE".
  std::string_view table;
  std::string_view create, update;
  std::string_view arg;  // the record's argument in both
  Lines lines;
  // Whether its changes at the desktop keep an audit row (through the host every change does).
  bool desktop_history;
  // Whether it stores its lines in the order they are sent: a journal entry's order is only how
  // its lines are shown, and its edits keep the lines where they stand.
  bool keeps_line_order;
  std::string_view header_field;  // a text (or date) of the header alone
  // Builds the create argument and, on the way, the customer or vendor it points to, so calling it
  // writes to the database.
  std::function<json(DocumentAudit&, bool)> record;
  // Answers the whole stored record, which the test edits and hands to `update` as it is.
  std::function<json(DocumentAudit&, bool, std::int64_t)> read;
};

// The lambdas take the fixture as a parameter instead of capturing it, so the table can be built
// outside a test. The string views point at literals and stay valid after the function returns.
std::vector<Document> documents() {
  using T = DocumentAudit;
  const auto getter = [](std::string_view command) {
    return [command](T& t, bool hosted, std::int64_t id) { return t.must(hosted, command, {{"id", id}}); };
  };
  // The fields are filled by position, and the two flags after the lines are `desktop_history` and
  // then `keeps_line_order`; transposing them would still compile. Sales orders read false, true:
  // no audit row at the desktop, but a swap of lines is stored.
  return {
      {"invoices", "create_invoice", "update_invoice", "invoice", {"line_items"}, true, true, "notes",
       [](T& t, bool hosted) {
         return json{{"invoice_number", ""}, {"customer_id", t.customer(hosted)}, {"invoice_date", "2024-06-03"},
                     {"due_date", "2024-07-03"}, {"status", "sent"}, {"line_items", T::sale_lines()}};
       },
       getter("get_invoice")},
      {"estimates", "create_estimate", "update_estimate", "estimate", {"line_items"}, true, true, "notes",
       [](T& t, bool hosted) {
         return json{{"estimate_number", ""}, {"customer_id", t.customer(hosted)}, {"estimate_date", "2024-06-03"},
                     {"expiry_date", "2024-07-03"}, {"status", "draft"}, {"line_items", T::sale_lines()}};
       },
       getter("get_estimate")},
      {"sales_orders", "create_sales_order", "update_sales_order", "order", {"line_items"}, false, true, "notes",
       [](T& t, bool hosted) {
         return json{{"order_number", ""}, {"customer_id", t.customer(hosted)}, {"order_date", "2024-06-03"},
                     {"line_items", T::sale_lines()}};
       },
       getter("get_sales_order")},
      {"bills", "create_bill", "update_bill", "bill", {"line_items"}, true, true, "notes",
       [](T& t, bool hosted) {
         // Both routes run within one test, so the bill carries a different number for each.
         return json{{"bill_number", hosted ? "B-HOST" : "B-DESK"}, {"vendor_id", t.vendor(hosted)},
                     {"bill_date", "2024-06-03"}, {"due_date", "2024-07-03"}, {"status", "unpaid"},
                     {"subtotal", 150}, {"tax_amount", 0}, {"total", 150}, {"amount_paid", 0},
                     {"balance_due", 150}, {"line_items", t.bill_lines()}};
       },
       getter("get_bill")},
      {"purchase_orders", "create_purchase_order", "update_purchase_order", "order", {"line_items"}, false, true, "notes",
       [](T& t, bool hosted) {
         // The totals agree with the lines: 1 x 40 + 3 x 10 = 70.
         return json{{"po_number", hosted ? "PO-HOST" : "PO-DESK"}, {"vendor_id", t.vendor(hosted)},
                     {"order_date", "2024-06-03"}, {"status", "draft"}, {"subtotal", 70}, {"tax_amount", 0},
                     {"total", 70},
                     {"line_items", json::array({{{"description", "Beams"}, {"quantity", 1}, {"unit_price", 40},
                                                  {"received_quantity", 0}, {"line_total", 40}, {"line_order", 0}},
                                                 {{"description", "Nails"}, {"quantity", 3}, {"unit_price", 10},
                                                  {"received_quantity", 0}, {"line_total", 30}, {"line_order", 1}}})}};
       },
       getter("get_purchase_order")},
      {"journal_entries", "create_journal_entry", "update_journal_entry", "entry", {"lines"}, true, false, "description",
       [](T& t, bool hosted) {
         // The entry balances, 30 debit against 30 credit, and is posted because `books()` counts
         // posted entries alone. Its second flag above is false, so swapping these two lines is
         // expected to leave no trace.
         return json{{"entry_number", hosted ? "JE-HOST" : "JE-DESK"}, {"entry_date", "2024-06-03"}, {"is_posted", true},
                     {"lines", json::array({{{"account_id", t.ledger("6400")}, {"debit_amount", 30}, {"description", "Paper"}},
                                            {{"account_id", t.ledger("1010")}, {"credit_amount", 30}, {"description", "Cash"}}})}};
       },
       getter("get_journal_entry")},
      {"recurring_invoices", "create_recurring_invoice", "update_recurring_invoice", "recurring",
       {"template_data", true}, false, true, "end_date",
       [](T& t, bool hosted) {
         // The template is JSON inside a JSON string, hence the `dump()`; `Lines` with
         // `in_template` set undoes it. No `end_date` is sent here, so the header step is what
         // gives it one.
         return json{{"customer_id", t.customer(hosted)}, {"start_date", "2024-06-01"}, {"next_run_date", "2024-07-01"},
                     {"template_data", json{{"line_items", T::sale_lines()}, {"discount_percent", 0}}.dump()}};
       },
       getter("get_recurring_invoice")},
      {"recurring_bills", "create_recurring_bill", "update_recurring_bill", "recurring", {"lines"}, false, true, "notes",
       [](T& t, bool hosted) {
         return json{{"name", "Office rent"}, {"vendor_id", t.vendor(hosted)}, {"next_run_date", "2024-07-01"},
                     {"lines", t.bill_lines()}};
       },
       [](T& t, bool hosted, std::int64_t id) {
         // Finds the record by going through the list command's answer. A row without an id counts
         // as 0, which cannot match, since the test has already required an id above 0.
         for (const json& r : t.must(hosted, "list_recurring_bills", json::object()))
           if (r.value("id", std::int64_t{0}) == id) return r;
         ADD_FAILURE() << "no recurring bill " << id;
         return json::object();
       }},
  };
}

// Each step writes the document back as it was read, changed at most in one way, each change
// followed by a write-back of what it stored: one line's text, its lines' order, a header field.
TEST_F(DocumentAudit, AnUnchangedWriteBackLeavesNoHistoryAndAChangeToTheLinesAloneLeavesOneRow) {
  struct Step {
    std::string_view what;
    std::function<void(json&)> change_lines;  // none: the lines written back as read
    // Marks a change of order alone, which counts as a change only for the kinds that keep line
    // order.
    bool reorders = false;
    bool changes_header = false;
  };
  // The steps build on each other, since each reads what the one before stored. Over the seven
  // steps a hosted invoice gains three audit rows (text, swap, header), a journal entry two on
  // either route because its swap does not count, and a sales order at the desktop none.
  const std::vector<Step> steps = {
      {"written back unchanged", {}},
      {"one line's description changed", [](json& l) { l[1]["description"] = "Changed line"; }},
      {"written back unchanged after the change", {}},
      {"its two lines swapped", [](json& l) { std::swap(l[0], l[1]); }, true},
      {"written back unchanged after the swap", {}},
      {"a header field changed, the lines as read", {}, false, true},
      {"written back unchanged after the header's change", {}},
  };
  for (const bool hosted : {false, true}) {
    for (const auto& d : documents()) {
      SCOPED_TRACE(fmt::format("{} {}", d.table, hosted ? "through the host" : "at the desktop"));
      const std::string arg(d.arg);
      const json made = must(hosted, d.create, {{arg, d.record(*this, hosted)}});
      const std::int64_t id = id_of(made);
      // Fatal, unlike the other checks: without an id there is nothing to read back, so the whole
      // test ends here.
      ASSERT_GT(id, 0);
      const std::string table(d.table);
      const std::vector<std::string> one_row = {table + ":UPDATE"};
      for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Read afresh for each step, so the update gets back what is stored, including fields the
        // create never sent.
        json record = d.read(*this, hosted, id);
        const json lines_before = d.lines.read(record);
        json lines = lines_before;
        // Without a line change the record is not touched, so a recurring invoice's template goes
        // back as the very text that was read. Writing it through `Lines` would parse and dump it
        // again, and the spacing or key order could differ.
        if (step.change_lines) {
          // After a swap the two lines carry `line_order` 1 and 0, and the loop below renumbers
          // them 0 and 1 by place. For the description change the numbers already match the
          // places.
          step.change_lines(lines);
          // A line re-sent in a new place keeps its own order only by where it stands.
          for (std::size_t n = 0; n < lines.size(); ++n)
            if (lines[n].contains("line_order")) lines[n]["line_order"] = n;
          d.lines.write(record, lines);
        }
        // The value has to suit the field: a name ending in "_date" gets a date (`end_date` of a
        // recurring invoice), the others get plain text.
        if (step.changes_header)
          record[std::string(d.header_field)] = d.header_field.ends_with("_date") ? "2030-01-31" : "Changed header";
        // Taken after the read and right before the update, so rows written by the create, the
        // read or earlier steps are not counted.
        const std::int64_t mark = last_audit();
        const std::string books_before = books();
        must(hosted, d.update, {{arg, record}});
        // For the journal entry's swap a line change is set, but order is not kept and the step
        // reorders, so this is false and the step is judged like an unchanged write-back. For an
        // invoice the same step gives true.
        const bool lines_changed = step.change_lines && (d.keeps_line_order || !step.reorders);
        const bool changed = lines_changed || step.changes_header;
        // A changed sales order is expected to give one row through the host and none at the
        // desktop.
        const bool recorded = changed && (hosted || d.desktop_history);
        // The whole list is compared, so a second row, a row for another table or another action
        // fails as surely as a missing one.
        EXPECT_EQ(audit_since(mark), recorded ? one_row : std::vector<std::string>{});
        const auto descriptions = [](const json& l) {
          std::vector<std::string> out;
          for (const json& line : l) out.push_back(line.value("description", std::string()));
          return out;
        };
        // Checks that the change was really stored, as silence in the log would also fit an update
        // that did nothing. Descriptions are enough to show both text and order: after the swap an
        // invoice reads "Changed line", "Work", while a journal entry still reads "Paper",
        // "Changed line".
        EXPECT_EQ(descriptions(d.lines.read(d.read(*this, hosted, id))),
                  descriptions(lines_changed ? lines : lines_before));
        // Covers the journal entry's swap as well, which counts as unchanged here.
        if (!changed) {
          EXPECT_EQ(books(), books_before) << "an unchanged document moved the books";
        }
      }
    }
  }
}

// Each change is sent twice: the first changes the record and writes exactly one audit row of
// its table, the second finds it as it leaves it and writes none.
TEST_F(DocumentAudit, TheSameChangeSentTwiceIsHistoryOnce) {
  // One row of the table below; the test calls `args` once per route and sends its answer twice.
  struct Change {
    std::string_view table;
    std::string_view command;
    // Makes what the change needs and answers its arguments.
    std::function<json(DocumentAudit&, bool)> args;
    // Whether the change keeps an audit row at the desktop; through the host every change of a
    // row does, as its snapshot.
    bool desktop_history = true;
  };
  // Makes a new budget on each call and answers its id. The lambdas that need it capture it by
  // value.
  const auto budget = [](DocumentAudit& t, bool hosted) {
    return t.id_of(t.must(hosted, "create_budget",
                          {{"budget",
                            {{"name", "Ops"}, {"fiscal_year", 2024}, {"start_date", "2024-01-01"},
                             {"end_date", "2024-12-31"}, {"budget_type", "annual"}, {"status", "active"},
                             {"total_budgeted", 0}, {"total_spent", 0}}}}));
  };
  const std::vector<Change> changes = {
      {"company_settings", "update_company_settings",
       [](DocumentAudit& t, bool hosted) {
         json settings = t.must(hosted, "get_company_settings", json::object());
         // Switches to whichever type is not stored, so the first send is a real change on either
         // route: "llc" becomes "s_corp", and anything else becomes "llc".
         settings["entity_type"] = settings.value("entity_type", std::string()) == "llc" ? "s_corp" : "llc";
         return json{{"settings", settings}};
       }},
      {"company_settings", "close_period_through",
       [](DocumentAudit&, bool hosted) { return json{{"date", hosted ? "2023-06-30" : "2023-03-31"}}; }},
      {"budgets", "update_budget",
       [budget](DocumentAudit& t, bool hosted) {
         const std::int64_t id = budget(t, hosted);
         json b = t.must(hosted, "get_budget", {{"id", id}});
         b["notes"] = "Trimmed";
         return json{{"budget", b}};
       }},
      {"budget_items", "update_budget_item",
       [budget](DocumentAudit& t, bool hosted) {
         json item = {{"budget_id", budget(t, hosted)}, {"account_id", t.ledger("6400")},
                      {"period_start", "2024-01-01"}, {"period_end", "2024-12-31"},
                      {"budgeted_amount", 500}, {"actual_amount", 0}, {"variance", 0}};
         item["id"] = t.id_of(t.must(hosted, "create_budget_item", {{"item", item}}));
         // The item was created with 500, so only the amount differs from what is stored; the id
         // set just above tells the update which row it is.
         item["budgeted_amount"] = 650;
         return json{{"item", item}};
       }},
      {"budget_alerts", "update_budget_alert",
       [budget](DocumentAudit& t, bool hosted) {
         json alert = {{"budget_id", budget(t, hosted)}, {"alert_type", "overspend"}, {"threshold_percent", 80},
                       {"is_enabled", true}};
         alert["id"] = t.id_of(t.must(hosted, "create_budget_alert", {{"alert", alert}}));
         alert["threshold_percent"] = 90;
         return json{{"alert", alert}};
       }},
      {"accounts", "set_opening_balance",
       [](DocumentAudit& t, bool hosted) {
         // The host names its arguments as its records do.
         return json{{hosted ? "account_id" : "accountId", t.ledger(hosted ? "1010" : "6400")},
                     {"date", "2023-12-31"}, {"amount", 1250.5}};
       }},
      // A register entry keeps its details (to be printed, among others) beside the entry.
      {"journal_entries", "update_bank_register_entry",
       [](DocumentAudit& t, bool hosted) {
         // The register entry needs a bank account tied to a ledger account, so one is made first.
         const std::int64_t bank = t.id_of(t.must(hosted, "create_bank_account",
                                                  {{"account",
                                                    {{"name", "Operating"}, {"account_type", "checking"},
                                                     {"ledger_account_id", t.ledger("1010")}, {"current_balance", 0}}}}));
         json entry = {{"bank_account_id", bank}, {"entry_type", "check"}, {"date", "2024-03-01"}, {"amount", 60},
                       {"category_account_id", t.ledger("6200")}, {"payee", "Acme"}, {"to_print", false}};
         const std::int64_t id = t.id_of(t.must(hosted, "create_bank_register_entry", {{"entry", entry}}));
         // Only the print flag differs from what was created. Date, amount and accounts stay the
         // same, so this checks that a change to the details alone is still one row for the entry.
         entry["to_print"] = true;
         return json{{hosted ? "journal_entry_id" : "journalEntryId", id}, {"entry", entry}};
       }},
      // The single-row edits that keep no audit row of their own at the desktop.
      {"garnishments", "update_garnishment",
       [](DocumentAudit& t, bool hosted) {
         json g = {{"employee_id", t.employee(hosted)}, {"garnishment_type", "child_support"},
                   {"description", "Order 17"}, {"method", "fixed"}, {"amount", 120}, {"percent", 0},
                   {"max_percent", 50}, {"priority", 1}, {"is_active", true}};
         g["id"] = t.id_of(t.must(hosted, "create_garnishment", {{"garnishment", g}}));
         g["amount"] = 140;
         return json{{"garnishment", g}};
       },
       false},
      {"receipts", "update_receipt",
       [](DocumentAudit& t, bool) {
         return json{{"receipt",
                      {{"id", t.receipt()}, {"file_name", "r.jpg"}, {"original_name", "cafe.jpg"},
                       {"file_path", "receipts/r.jpg"}, {"file_size", 3}, {"vendor_name", "Cafe Rio"},
                       {"amount", 4.5}, {"receipt_date", "2024-03-02"}, {"status", "pending"}}}};
       },
       false},
      {"receipts", "discard_receipt", [](DocumentAudit& t, bool) { return json{{"id", t.receipt()}}; }, false},
      {"tax_jurisdictions", "update_tax_jurisdiction",
       [](DocumentAudit& t, bool hosted) {
         json j = {{"name", hosted ? "Ohio" : "Iowa"}, {"jurisdiction_type", "state"}, {"state_code", "OH"},
                   {"tax_rate", 5.75}, {"is_active", true}, {"filing_frequency", "monthly"}};
         j["id"] = t.id_of(t.must(hosted, "create_tax_jurisdiction", {{"jurisdiction", j}}));
         j["filing_frequency"] = "quarterly";
         return json{{"jurisdiction", j}};
       },
       false},
      {"tax_rates", "update_tax_rate",
       [](DocumentAudit& t, bool hosted) {
         json r = {{"name", hosted ? "County H" : "County D"}, {"rate", 1.25}};
         r["id"] = t.id_of(t.must(hosted, "create_tax_rate", {{"rate", r}}));
         r["description"] = "Transit";
         return json{{"rate", r}};
       },
       false},
      {"local_tax_definitions", "update_local_tax_definition",
       [](DocumentAudit& t, bool hosted) {
         json d = {{"name", hosted ? "City H" : "City D"}, {"tax_type", "flat"}, {"default_rate", 0.015},
                   {"is_employer_paid", false}, {"is_active", true}, {"display_order", 0}};
         d["id"] = t.id_of(t.must(hosted, "create_local_tax_definition", {{"definition", d}}));
         d["default_rate"] = 0.02;
         return json{{"definition", d}};
       },
       false},
      {"sales_tax_filings", "update_sales_tax_filing",
       [](DocumentAudit& t, bool hosted) {
         // A filing belongs to a jurisdiction, so each route makes its own first, under its own
         // name.
         const std::int64_t jurisdiction = t.id_of(t.must(
             hosted, "create_tax_jurisdiction",
             {{"jurisdiction",
               {{"name", hosted ? "Utah" : "Idaho"}, {"jurisdiction_type", "state"}, {"tax_rate", 6},
                {"is_active", true}, {"filing_frequency", "quarterly"}}}}));
         json f = {{"jurisdiction_id", jurisdiction}, {"period_start", "2024-01-01"}, {"period_end", "2024-03-31"},
                   {"gross_sales", 1000}, {"taxable_sales", 800}, {"exempt_sales", 200}, {"tax_collected", 48},
                   {"tax_due", 48}, {"adjustments", 0}, {"status", "draft"}};
         f["id"] = t.id_of(t.must(hosted, "create_sales_tax_filing", {{"filing", f}}));
         f["notes"] = "Checked";
         return json{{"filing", f}};
       },
       false},
      {"mileage_entries", "approve_mileage_entry",
       [](DocumentAudit& t, bool hosted) {
         // The total follows from the trip: 12 x 0.67 = 8.04. Approval needs nothing but the id.
         return json{{"id", t.id_of(t.must(hosted, "create_mileage_entry",
                                           {{"entry",
                                             {{"entry_date", "2024-04-02"}, {"starting_location", "Office"},
                                              {"ending_location", "Site"}, {"distance", 12}, {"rate_per_mile", 0.67},
                                              {"total_amount", 8.04}}}}))}};
       },
       false},
      // Its brackets are part of the tax: the same list saved again is no change.
      {"local_tax_definitions", "save_local_tax_brackets",
       [](DocumentAudit& t, bool hosted) {
         const std::int64_t id = t.id_of(t.must(
             hosted, "create_local_tax_definition",
             {{"definition",
               {{"name", hosted ? "Town H" : "Town D"}, {"tax_type", "graduated"}, {"default_rate", 0},
                {"is_employer_paid", false}, {"is_active", true}, {"display_order", 0}}}}));
         // The second bracket starts where the first ends, and its flat amount is the tax on the
         // full first one: 20000 x 0.01 = 200. It has no `max_income`, being the last. The audit
         // row is expected under the tax's table, not one for brackets.
         const json brackets = json::array(
             {{{"local_tax_id", id}, {"min_income", 0}, {"max_income", 20000}, {"rate", 0.01}, {"flat_amount", 0},
               {"display_order", 0}},
              {{"local_tax_id", id}, {"min_income", 20000}, {"rate", 0.02}, {"flat_amount", 200}, {"display_order", 1}}});
         return json{{hosted ? "local_tax_id" : "localTaxId", id}, {"brackets", brackets}};
       },
       false},
      {"employees", "clear_employee_bank_details",
       [](DocumentAudit& t, bool hosted) {
         const std::int64_t id = t.employee(hosted);
         // Gives the new employee a bank detail to lose; the employee is created without one, and
         // clearing nothing would be no change for the first send to record.
         t.exec(fmt::format("UPDATE employees SET bank_account_last_four = '6789' WHERE id = {}", id));
         return json{{hosted ? "employee_id" : "employeeId", id}};
       },
       false},
      {"customers", "set_customer_payment_terms",
       [](DocumentAudit& t, bool hosted) {
         return json{{hosted ? "customer_id" : "customerId", t.customer(hosted)}, {"terms", 45}};
       },
       false},
      {"employees", "terminate_employee",
       [](DocumentAudit& t, bool hosted) {
         return json{{"request", {{"employee_id", t.employee(hosted)}, {"termination_date", "2024-05-31"}}}};
       }},
  };
  // The desktop goes first and leaves its changes behind, so some arguments differ by route to
  // keep the host's first send a real change: the books close through 2023-03-31 and then
  // 2023-06-30, and the opening balance goes to account 6400 and then 1010. Both closing dates lie
  // before the entries dated 2023-12-31 and later.
  for (const bool hosted : {false, true}) {
    for (const auto& c : changes) {
      SCOPED_TRACE(fmt::format("{} {}", c.command, hosted ? "through the host" : "at the desktop"));
      // Built once, before the mark. The records it creates are thus left out of the count, and
      // both sends carry the same values; building it again would make a new customer or switch
      // the entity type back.
      const json args = c.args(*this, hosted);
      const std::vector<std::string> one_row = {std::string(c.table) + ":UPDATE"};
      std::int64_t mark = last_audit();
      must(hosted, c.command, args);
      // The `||` binds before the `?`, so one row is expected when either holds.
      EXPECT_EQ(audit_since(mark), hosted || c.desktop_history ? one_row : std::vector<std::string>{}) << "the change";
      mark = last_audit();
      // The repeat must be accepted as well as silent, because `must` fails on a refusal. This
      // holds for approving an approved mileage entry, discarding a discarded receipt and
      // terminating an employee already terminated.
      must(hosted, c.command, args);
      EXPECT_EQ(audit_since(mark), std::vector<std::string>{}) << "the same change again";
    }
  }
}

}  // namespace
}  // namespace velquorn::test
