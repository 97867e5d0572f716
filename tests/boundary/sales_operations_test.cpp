// Sales and purchasing through the host: every write once on a seeded company, checked against
// how it must finish (notices in order, author stamps, audit rows by the user, leases after),
// and the edge cases of invoices and payments — the deletions whose checks share the removal's
// transaction above all, answered alike by the page's command and the host.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/commands.h"
#include "boundary/remote_company.h"
#include "common/base64.h"
#include "common/clock.h"
#include "boundary/operation_table.h"
#include "common/command_contract.h"
#include "support/command_call.h"

namespace velquorn::test {
namespace {

// One valid call of a write: its arguments made on the seeded company, and what it must leave.
struct WriteCall {
  // Also used as the trace label, so a failure inside the shared loop names the call it belongs
  // to.
  std::string_view operation;
  // The table of the main row, which is not always a row of the kind the operation names:
  // record_payment lists invoices here, because the invoice is the row that is leased and
  // announced. It is also pasted into the SQL that reads the author stamps.
  std::string_view table;
  // Decides what check_finishing expects. create: a change notice and both stamps. update: a
  // change notice, a freed lease and updated_by. write: the same notices, but no stamp is read,
  // since the row may be gone. light: a change notice with the lease kept. stamp and stamp_new:
  // stamps only, the main row itself not announced. none: nothing but what parents lists.
  Finish finish;
  // Makes what the call works on; answers the arguments and the main row's id (0 for a create).
  std::function<std::pair<json, std::int64_t>()> seed;
  // Rows announced before the main row, by table, with their ids (read after the call).
  std::function<std::vector<std::pair<std::string, std::int64_t>>()> parents = {};
  // False only skips the check for a new audit row; it does not demand that none was written.
  bool audited = true;  // the service logs the change (credits applied or refunded are not logged yet)
};

// Builders such as bill() and invoice() only make the JSON, while the new_ helpers and made() send
// it through the host as Ann. The helpers return ids, so they use EXPECT, because gtest's ASSERT
// macros work only in functions returning void. A helper whose create failed records the failure
// and, as a rule, hands back 0, an id that check_finishing takes to mean "the call makes the row".
class SalesOperations : public RemoteCompanyTest {
 protected:
  // The base class goes first, because the inserts below need the database it provides.
  void SetUp() override {
    RemoteCompanyTest::SetUp();
    exec_sql(*db, "INSERT INTO customers (company_name) VALUES ('Alder Goods');"
                  "INSERT INTO vendors (company_name) VALUES ('Birch Paper')");
    // The highest id is the row just inserted, whatever the company held before, so no test has to
    // assume a fixed id.
    customer = query_int(*db, "SELECT MAX(id) FROM customers");
    vendor = query_int(*db, "SELECT MAX(id) FROM vendors");
  }

  // A bill with one untaxed line, so every figure follows from the amount: with 75, the line is 1
  // x 75, and subtotal, total and balance due are all 75 with nothing paid. Each call takes a new
  // number, so two bills in one test do not collide unless the same JSON is sent twice.
  json bill(double amount, std::string_view status = "unpaid") const {
    return json{{"bill_number", fmt::format("B-{}", ++numbered)},
                {"vendor_id", vendor},
                {"bill_date", "2024-06-01"},
                {"due_date", "2024-07-01"},
                {"status", status},
                {"subtotal", amount},
                {"tax_amount", 0},
                {"total", amount},
                {"amount_paid", 0},
                {"balance_due", amount},
                {"line_items", json::array({{{"account_id", account_id(*db, "6400")},
                                             {"description", "Paper"},
                                             {"quantity", 1},
                                             {"unit_price", amount},
                                             {"line_total", amount},
                                             {"line_order", 0}}})}};
  }
  // create_bill answers with the bare id, unlike create_invoice, which answers with an object
  // carrying it. That is why this helper reads the reply itself rather than going through made().
  std::int64_t new_bill(double amount, std::string_view status = "unpaid") {
    const json id = ask(ann, "create_bill", {{"bill", bill(amount, status)}});
    EXPECT_TRUE(id.is_number_integer()) << id.dump();
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  }
  // The totals are worked out from the quantity at a unit price of 10: the default 4 gives a line,
  // subtotal and total of 40. received_purchase_order() relies on that default, so a change here
  // must be matched there.
  json purchase_order(double quantity = 4) const {
    return json{{"po_number", fmt::format("PO-{}", ++numbered)},
                {"vendor_id", vendor},
                {"order_date", "2024-06-01"},
                {"status", "sent"},
                {"subtotal", quantity * 10},
                {"tax_amount", 0},
                {"total", quantity * 10},
                {"line_items", json::array({{{"description", "Toner"},
                                             {"quantity", quantity},
                                             {"unit_price", 10},
                                             {"received_quantity", 0},
                                             {"line_total", quantity * 10},
                                             {"line_order", 0}}})}};
  }
  std::int64_t new_purchase_order() {
    const json id = ask(ann, "create_purchase_order", {{"order", purchase_order()}});
    EXPECT_TRUE(id.is_number_integer()) << id.dump();
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  }
  // An order with all its goods received; its id.
  std::int64_t received_purchase_order() {
    // Creating the order answers only its id, so the order is read back to learn the id of its
    // single line, which the receipt has to name.
    const auto po = new_purchase_order();
    const auto line = ask(ann, "get_purchase_order", {{"id", po}})["line_items"][0]["id"];
    // Four is the whole default quantity of purchase_order(), which leaves nothing outstanding on
    // the order.
    const json receipt = ask(ann, "receive_purchase_order_items",
                             {{"request", {{"purchase_order_id", po},
                                           {"receipt_date", "2024-06-03"},
                                           {"items", json::array({{{"line_item_id", line}, {"quantity_received", 4}}})}}}});
    EXPECT_TRUE(receipt.is_number_integer()) << receipt.dump();
    return po;
  }

  // The number is left blank for create_invoice; an update must carry the stored number instead.
  // The far due date keeps the invoice from being overdue until a test moves it. No totals are
  // sent: the one line of 1 x 100 gives the balance of 100.00 that the payment tests count on.
  json invoice(std::string_view status, double price = 100) const {
    return json{{"invoice_number", ""},
                {"customer_id", customer},
                {"invoice_date", "2024-06-01"},
                {"due_date", "2099-12-31"},
                {"status", status},
                {"line_items", json::array({{{"description", "Work"}, {"quantity", 1}, {"unit_price", price},
                                             {"line_order", 0}}})}};
  }
  // An invoice made through the host; its id.
  std::int64_t new_invoice(std::string_view status, double price = 100) {
    const json made = ask(ann, "create_invoice", {{"invoice", invoice(status, price)}});
    EXPECT_TRUE(made.is_object() && made["id"].is_number_integer()) << made.dump();
    return made.value("id", std::int64_t{0});
  }
  // Records part or all of an invoice's balance and answers the payment's id, not the invoice's.
  // The amount has to fit what is still open, because a larger one is refused.
  std::int64_t new_payment(std::int64_t invoice_id, double amount) {
    const json paid = ask(ann, "record_payment",
                          {{"payment", {{"invoice_id", invoice_id}, {"payment_date", "2024-06-10"}, {"amount", amount}}}});
    EXPECT_TRUE(paid.is_object() && paid["id"].is_number_integer()) << paid.dump();
    return paid.value("id", std::int64_t{0});
  }
  // One line of 1 x 80 by default, with the number left blank as for a new invoice.
  json estimate(double price = 80) const {
    return json{{"estimate_number", ""},
                {"customer_id", customer},
                {"estimate_date", "2024-06-01"},
                {"line_items", json::array({{{"description", "Plan"}, {"quantity", 1}, {"unit_price", price}}})}};
  }
  // One line of two kits, so the default order comes to 2 x 60 = 120.
  json order(double price = 60) const {
    return json{{"order_number", ""},
                {"customer_id", customer},
                {"order_date", "2024-06-01"},
                {"line_items", json::array({{{"description", "Kit"}, {"quantity", 2}, {"unit_price", price}}})}};
  }
  // A record made through the host; its id.
  std::int64_t made(std::string_view operation, std::string_view key, json record) {
    // The key is the argument name the operation expects its record under, such as "estimate" or
    // "order". It works only for operations that answer with an object holding an id; those that
    // answer with a bare id have helpers of their own.
    const json m = ask(ann, operation, {{key, std::move(record)}});
    EXPECT_TRUE(m.is_object() && m["id"].is_number_integer()) << operation << " " << m.dump();
    return m.is_object() ? m.value("id", std::int64_t{0}) : 0;
  }
  std::int64_t new_customer(std::string_view name) {
    const json id = ask(ann, "create_customer", {{"customer", {{"company_name", name}}}});
    EXPECT_TRUE(id.is_number_integer()) << id.dump();
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  }
  // The contact belongs to the fixture's customer, so that customer is the one its notices are
  // expected to name.
  std::int64_t new_contact(std::string_view name) {
    const json id = ask(ann, "create_customer_contact", {{"contact", {{"customer_id", customer}, {"name", name}}}});
    EXPECT_TRUE(id.is_number_integer()) << id.dump();
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  }

  // Each call once, on rows its seed makes, checked against how it must finish.
  void check_finishing(const std::vector<WriteCall>& calls) {
    // All calls run on the same company and their rows pile up, so nothing here compares absolute
    // counts of notices or audit rows; each round notes where it starts. An ASSERT that fails
    // returns from this function, which leaves the remaining calls of the table unchecked.
    for (const auto& call : calls) {
      SCOPED_TRACE(std::string(call.operation));
      // The seed runs before the counts below are taken, so its own creates, payments and receipts
      // are not mistaken for the effect of the call. The id is not const because a create fills it
      // in from the reply.
      auto [args, id] = call.seed();
      // The writer holds the row: a change that frees leases frees it, any other leaves it held.
      const bool leased = id != 0 && boundary::leases::lease_area(call.table).has_value();
      // A create has no row to hold yet, and a table without a lease area cannot be leased, so
      // both skip this. The lifetime of 60 seconds in the answer is the sign that the lease was
      // really granted; without it the later check on held leases would prove nothing.
      if (leased) {
        ASSERT_EQ(lease(ann, call.table, id)["ttl_seconds"], 60);
      }
      // Taken after the lease as well as after the seed, so whatever either of them sent lies
      // before this mark.
      const std::size_t seen = notices().size();
      const std::int64_t audited = query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE user_id = 7");

      const json reply = ask(ann, call.operation, args);
      ASSERT_FALSE(reply.contains("err")) << reply.dump();
      // Only a call whose main row is expected to be announced or stamped needs this. For
      // Finish::none the reply may be a list or null, and the rows to expect come from parents
      // alone.
      if (id == 0 && call.finish != Finish::none) {
        // The row the call made: its id, or the new record carrying it.
        const json& made = reply.is_object() ? reply["id"] : reply;
        ASSERT_TRUE(made.is_number_integer()) << reply.dump();
        id = made.get<std::int64_t>();
      }

      // The order of this list is part of the contract: first the other rows, then the main row,
      // then its freed lease. For convert_estimate_to_invoice it is the estimate, then the new
      // invoice; for update_invoice it is the invoice changed, then the same invoice freed.
      nlohmann::json expected = nlohmann::json::array();
      // Called only now, after the operation, because some of these rows do not exist before it,
      // such as the bill a recurring template generates.
      if (call.parents)
        for (const auto& [table, parent] : call.parents()) expected.push_back(changed(table, parent));
      // The stamping kinds leave the main row out: a contact is announced as a change of its
      // customer, and that notice comes from parents.
      const bool announces = call.finish != Finish::none && call.finish != Finish::stamp && call.finish != Finish::stamp_new;
      if (announces) expected.push_back(changed(call.table, id));
      // The freed notice is expected for a deletion too, since the lease on a removed row has to
      // go with it.
      const bool frees = call.finish == Finish::update || call.finish == Finish::write;
      if (frees) expected.push_back(freed(call.table, id));
      EXPECT_EQ(notices_since(seen), expected);
      // One lease may remain, the one taken above, and only if the call does not free it. This
      // counts all leases held, so it depends on each round releasing its own at the end.
      EXPECT_EQ(leases_held(), leased && !frees ? 1u : 0u);
      // The stamp is the user's name as text, while the audit rows below are counted by the user's
      // id, so the two checks cover separate records of who made the change.
      if (call.finish == Finish::create || call.finish == Finish::stamp_new) {
        EXPECT_EQ(query_text(*db, fmt::format("SELECT created_by FROM {} WHERE id = ?1", call.table), id), "Ann");
      }
      if (call.finish == Finish::create || call.finish == Finish::update || call.finish == Finish::stamp ||
          call.finish == Finish::stamp_new) {
        EXPECT_EQ(query_text(*db, fmt::format("SELECT updated_by FROM {} WHERE id = ?1", call.table), id), "Ann");
      }
      // Looks for at least one more row than before, not for an exact number, because a single
      // call may log more than one row.
      if (call.audited) {
        EXPECT_GT(query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE user_id = 7"), audited)
            << "the change is logged under the user's id";
      }
      // Whatever the call left held, the next one starts without leases.
      if (leased) ask(ann, "release_lease", {{"table", call.table}, {"id", id}});
    }
  }

  std::int64_t customer = 0;
  std::int64_t vendor = 0;
  // Mutable so that the const builders can draw from it. Bills and purchase orders share the one
  // counter, so a test may see B-1 followed by PO-2. gtest builds a new fixture for each test,
  // which starts the numbering again.
  mutable int numbered = 0;
};

// The table is built first and its seeds run later, one by one, inside check_finishing. The locals
// above the table carry ids from a seed to the parents function of the same entry, so they are
// captured by reference and must live until the walk is over.
TEST_F(SalesOperations, EveryWriteFinishesAsItsContractSays) {
  // Besides invoices it holds the ids of estimates, sales orders and purchase orders. Sharing one
  // variable works because each entry that reads it in parents has set it in its own seed just
  // before.
  std::int64_t seeded_invoice = 0;  // the row a call announces besides its own
  std::vector<std::int64_t> paid_bills;
  // The ids are captured by reference on purpose. While the table is being built paid_bills is
  // still empty, and pay_two fills it only when a seed runs; a copy taken here would stay empty
  // and expect no notices at all. The table name is copied, since the parameter ends with this
  // call.
  const auto announced = [&](std::string table, const std::vector<std::int64_t>& ids) {
    return [table, &ids] {
      std::vector<std::pair<std::string, std::int64_t>> out;
      for (const auto id : ids) out.emplace_back(table, id);
      return out;
    };
  };
  // Makes two new bills of 30 and 45 for the same vendor and pays both in full in one request. It
  // also replaces paid_bills, so the notices are expected for the bills of the latest run, in the
  // order they were listed.
  const auto pay_two = [&] {
    paid_bills = {new_bill(30), new_bill(45)};
    return json{{"request", {{"payment_date", "2024-06-12"},
                             {"bills", json::array({{{"bill_id", paid_bills[0]}, {"amount", 30}},
                                                    {{"bill_id", paid_bills[1]}, {"amount", 45}}})}}}};
  };
  const std::vector<WriteCall> calls = {
      {"create_invoice", "invoices", Finish::create,
       [&] { return std::pair{json{{"invoice", invoice("sent")}}, std::int64_t{0}}; }},
      {"update_invoice", "invoices", Finish::update,
       [&] {
         // The payload replaces the whole invoice, so it needs the id and the number the host
         // assigned: the builder leaves the number blank, and an update with a blank number is
         // refused as a validation error. The price goes from 100 to 120 to make it a real change.
         const auto id = new_invoice("draft");
         json changed = invoice("draft", 120);
         changed["id"] = id;
         changed["invoice_number"] = query_text(*db, "SELECT invoice_number FROM invoices WHERE id = ?1", id);
         return std::pair{json{{"invoice", changed}}, id};
       }},
      {"void_invoice", "invoices", Finish::write,
       [&] {
         const auto id = new_invoice("sent");
         return std::pair{json{{"id", id}}, id};
       }},
      {"delete_invoice", "invoices", Finish::write,
       [&] {
         // It has to be a draft without payments. An issued invoice is refused by delete_invoice
         // and can only be voided, which is what the entry above does with a sent one.
         const auto id = new_invoice("draft");
         return std::pair{json{{"id", id}}, id};
       }},
      {"record_payment", "invoices", Finish::light,
       [&] {
         // The id returned is the invoice's, not the payment's. Ann leases that invoice, and the
         // light finish expects her to hold it still once the payment of 25 is in.
         const auto id = new_invoice("sent");
         return std::pair{json{{"payment", {{"invoice_id", id}, {"payment_date", "2024-06-10"}, {"amount", 25}}}}, id};
       }},
      {"delete_payment", "invoices", Finish::light,
       [&] {
         // The call names only the payment, yet the row expected to be announced is the invoice
         // the payment belonged to, so the seed answers the invoice's id beside the payment's.
         seeded_invoice = new_invoice("sent");
         return std::pair{json{{"payment_id", new_payment(seeded_invoice, 25)}}, seeded_invoice};
       }},
      {"create_estimate", "estimates", Finish::create,
       [&] { return std::pair{json{{"estimate", estimate()}}, std::int64_t{0}}; }},
      {"update_estimate", "estimates", Finish::update,
       [&] {
         const auto id = made("create_estimate", "estimate", estimate());
         // Reading the stored estimate back gives the update its id, number and lines, so the note
         // is the only difference. The other update entries that start from a get work the same
         // way.
         json changed = ask(ann, "get_estimate", {{"id", id}});
         changed["notes"] = "Revised";
         return std::pair{json{{"estimate", changed}}, id};
       }},
      {"delete_estimate", "estimates", Finish::write,
       [&] {
         const auto id = made("create_estimate", "estimate", estimate());
         return std::pair{json{{"id", id}}, id};
       }},
      {"convert_estimate_to_invoice", "invoices", Finish::create,
       [&] {
         // The estimate is a row that already exists and the invoice is the one the call makes, so
         // the main id stays 0 and is read from the reply, while the estimate is announced first
         // through parents.
         seeded_invoice = made("create_estimate", "estimate", estimate());
         return std::pair{json{{"estimate_id", seeded_invoice}}, std::int64_t{0}};
       },
       [&] { return std::vector<std::pair<std::string, std::int64_t>>{{"estimates", seeded_invoice}}; }},
      {"create_sales_order", "sales_orders", Finish::create,
       [&] { return std::pair{json{{"order", order()}}, std::int64_t{0}}; }},
      {"update_sales_order", "sales_orders", Finish::update,
       [&] {
         const auto id = made("create_sales_order", "order", order());
         json changed = ask(ann, "get_sales_order", {{"id", id}});
         changed["notes"] = "Rush";
         return std::pair{json{{"order", changed}}, id};
       }},
      {"cancel_sales_order", "sales_orders", Finish::write,
       [&] {
         const auto id = made("create_sales_order", "order", order());
         return std::pair{json{{"id", id}}, id};
       }},
      {"close_sales_order_short", "sales_orders", Finish::write,
       [&] {
         const auto id = made("create_sales_order", "order", order());
         return std::pair{json{{"id", id}}, id};
       }},
      {"delete_sales_order", "sales_orders", Finish::write,
       [&] {
         const auto id = made("create_sales_order", "order", order());
         return std::pair{json{{"id", id}}, id};
       }},
      {"create_invoice_from_sales_order", "invoices", Finish::create,
       [&] {
         // As with an estimate, the order is announced before the invoice made from it.
         seeded_invoice = made("create_sales_order", "order", order());
         return std::pair{json{{"request", {{"sales_order_id", seeded_invoice}, {"invoice_date", "2024-06-05"}}}},
                          std::int64_t{0}};
       },
       [&] { return std::vector<std::pair<std::string, std::int64_t>>{{"sales_orders", seeded_invoice}}; }},
      {"create_bill", "bills", Finish::create,
       [&] { return std::pair{json{{"bill", bill(75)}}, std::int64_t{0}}; }},
      {"update_bill", "bills", Finish::update,
       [&] {
         const auto id = new_bill(75);
         json changed = ask(ann, "get_bill", {{"id", id}});
         changed["notes"] = "Second shipment";
         return std::pair{json{{"bill", changed}}, id};
       }},
      {"delete_bill", "bills", Finish::write,
       [&] {
         const auto id = new_bill(0);  // nothing to post: never reached the books
         return std::pair{json{{"id", id}}, id};
       }},
      {"void_bill", "bills", Finish::write,
       [&] {
         const auto id = new_bill(75);
         return std::pair{json{{"id", id}}, id};
       }},
      {"record_bill_payment", "bills", Finish::light,
       [&] {
         // The bill is the main row here, and 20 of its 75 is paid, so a balance stays open.
         const auto id = new_bill(75);
         return std::pair{json{{"payment", {{"bill_id", id}, {"payment_date", "2024-06-10"}, {"amount", 20}}}}, id};
       }},
      {"delete_bill_payment", "bills", Finish::light,
       [&] {
         const auto id = new_bill(75);
         // record_bill_payment answers with the payment's bare id, so the whole reply is passed on
         // as payment_id.
         const json paid =
             ask(ann, "record_bill_payment", {{"payment", {{"bill_id", id}, {"payment_date", "2024-06-10"}, {"amount", 20}}}});
         return std::pair{json{{"payment_id", paid}}, id};
       }},
      {"pay_bills", "bills", Finish::none, [&] { return std::pair{pay_two(), std::int64_t{0}}; },
       announced("bills", paid_bills)},
      {"delete_vendor_payment", "bills", Finish::none,
       [&] {
         // pay_bills answers with a list of payments. Both bills are of one vendor, and removing
         // the first payment in the list is expected to announce both of them, in the order they
         // were paid.
         const json paid = ask(ann, "pay_bills", pay_two());
         return std::pair{json{{"id", paid[0]["id"]}}, std::int64_t{0}};
       },
       announced("bills", paid_bills)},
      {"create_purchase_order", "purchase_orders", Finish::create,
       [&] { return std::pair{json{{"order", purchase_order()}}, std::int64_t{0}}; }},
      {"update_purchase_order", "purchase_orders", Finish::update,
       [&] {
         const auto id = new_purchase_order();
         json changed = ask(ann, "get_purchase_order", {{"id", id}});
         changed["notes"] = "Deliver to dock 2";
         return std::pair{json{{"order", changed}}, id};
       }},
      {"delete_purchase_order", "purchase_orders", Finish::write,
       [&] {
         const auto id = new_purchase_order();
         return std::pair{json{{"id", id}}, id};
       }},
      {"update_purchase_order_status", "purchase_orders", Finish::write,
       [&] {
         const auto id = new_purchase_order();
         // Moves the order from the "sent" it was made with to another status; the freed lease is
         // expected just as for an edit of the whole order.
         return std::pair{json{{"id", id}, {"status", "cancelled"}}, id};
       }},
      {"receive_purchase_order_items", "purchase_orders", Finish::write,
       [&] {
         // Receives 1 of the 4 ordered, so the order is only partly filled. The order is the main
         // row and is expected to be announced and freed, though the request is about its line.
         const auto id = new_purchase_order();
         const auto line = ask(ann, "get_purchase_order", {{"id", id}})["line_items"][0]["id"];
         return std::pair{json{{"request", {{"purchase_order_id", id},
                                            {"receipt_date", "2024-06-03"},
                                            {"items", json::array({{{"line_item_id", line}, {"quantity_received", 1}}})}}}},
                          id};
       }},
      {"convert_purchase_order_to_bill", "bills", Finish::create,
       [&] {
         // Uses an order whose goods have all arrived, so there is a received quantity for the
         // bill to take up. The purchase order is announced before the bill.
         seeded_invoice = received_purchase_order();
         return std::pair{json{{"request", {{"purchase_order_id", seeded_invoice},
                                            {"bill_date", "2024-06-04"},
                                            {"due_date", "2024-07-04"}}}},
                          std::int64_t{0}};
       },
       [&] { return std::vector<std::pair<std::string, std::int64_t>>{{"purchase_orders", seeded_invoice}}; }},
      {"bill_purchase_order", "bills", Finish::create,
       [&] {
         // Bills 2 of the 4 received by naming the line, where the entry above names no lines. The
         // notices are expected to be the same for both ways.
         seeded_invoice = received_purchase_order();
         const auto line = ask(ann, "get_purchase_order", {{"id", seeded_invoice}})["line_items"][0]["id"];
         return std::pair{json{{"request", {{"purchase_order_id", seeded_invoice},
                                            {"bill_date", "2024-06-04"},
                                            {"due_date", "2024-07-04"},
                                            {"lines", json::array({{{"line_item_id", line}, {"quantity", 2}}})}}}},
                          std::int64_t{0}};
       },
       [&] { return std::vector<std::pair<std::string, std::int64_t>>{{"purchase_orders", seeded_invoice}}; }},
      {"create_customer", "customers", Finish::create,
       [&] { return std::pair{json{{"customer", {{"company_name", "Birch Hall"}}}}, std::int64_t{0}}; }},
      {"update_customer", "customers", Finish::update,
       [&] { return std::pair{json{{"customer", {{"id", customer}, {"company_name", "Alder & Sons"}}}}, customer}; }},
      {"delete_customer", "customers", Finish::write,
       [&] {
         // A customer of its own, because the fixture's has invoices by now, and a customer with
         // history cannot be deleted.
         const auto id = new_customer("Spare Co");
         return std::pair{json{{"id", id}}, id};
       }},
      {"create_customer_contact", "customer_contacts", Finish::stamp_new,
       [&] { return std::pair{json{{"contact", {{"customer_id", customer}, {"name", "Ann Lee"}}}}, std::int64_t{0}}; },
       [&] { return std::vector<std::pair<std::string, std::int64_t>>{{"customers", customer}}; }, false},
      {"update_customer_contact", "customer_contacts", Finish::stamp,
       [&] {
         // Finish::stamp expects updated_by to be set on the contact but only its customer to be
         // announced, with no notice that names the contact itself.
         const auto id = new_contact("Bo Diaz");
         return std::pair{json{{"contact", {{"id", id}, {"customer_id", customer}, {"name", "Bo Díaz"}}}}, id};
       },
       [&] { return std::vector<std::pair<std::string, std::int64_t>>{{"customers", customer}}; }, false},
      {"delete_customer_contact", "customer_contacts", Finish::none,
       [&] { return std::pair{json{{"id", new_contact("Cy Park")}}, std::int64_t{0}}; }, {}, false},
  };
  check_finishing(calls);
}

// Works like the table test above it. Several entries here make rows as a side effect, such as a
// generated bill or a credit from a write-off, whose ids are known only once the call has run.
TEST_F(SalesOperations, CreditsRecurringDocumentsAndReceivedPaymentsFinishAsTheirContractsSay) {
  // One bank account serves the whole table: refunds are paid from it and received payments go
  // into it.
  const auto bank = add_bank_account(*db, "1019");
  std::int64_t subject = 0;  // the row a call announces besides its own
  // Holds a second id where one is not enough, and also carries the received payment from the
  // record_returned_check entry to the undo_returned_check entry after it.
  std::int64_t other = 0;
  // Finds the row a call has just made. It gives the right answer only when evaluated after the
  // call, which is why it is used inside parents functions and not in the seeds.
  const auto last = [&](const char* table) { return query_int(*db, fmt::format("SELECT MAX(id) FROM {}", table)); };
  // Turns a braced list into the vector that parents must return, which keeps the entries below
  // short.
  const auto rows = [](std::initializer_list<std::pair<std::string, std::int64_t>> list) {
    return std::vector<std::pair<std::string, std::int64_t>>(list);
  };
  const auto vendor_credit = [&](double amount) {
    const json id = ask(ann, "issue_vendor_credit",
                        {{"credit", {{"vendor_id", vendor}, {"credit_date", "2024-06-02"}, {"amount", amount}}}});
    EXPECT_TRUE(id.is_number_integer()) << id.dump();
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  };
  const auto customer_credit = [&](double amount) {
    const json id = ask(ann, "issue_customer_credit",
                        {{"credit", {{"customer_id", customer}, {"credit_date", "2024-06-02"}, {"amount", amount}}}});
    EXPECT_TRUE(id.is_number_integer()) << id.dump();
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  };
  // One line of 1 x 900. The next run date is the only thing the callers vary: a date in 2024 for
  // single templates, and one in 2000 for the template that must be due.
  const auto recurring_bill = [&](std::string_view next) {
    return json{{"name", "Rent"},
                {"vendor_id", vendor},
                {"next_run_date", next},
                {"lines", json::array({{{"account_id", account_id(*db, "6400")},
                                        {"description", "Rent"},
                                        {"quantity", 1},
                                        {"unit_price", 900},
                                        {"line_total", 900},
                                        {"line_order", 0}}})}};
  };
  // The template of the future invoice travels as a string holding JSON, hence the dump() at its
  // end; the fields around it are ordinary JSON.
  const auto recurring_invoice = [&](std::string_view next) {
    return json{{"customer_id", customer},
                {"start_date", "2024-01-01"},
                {"next_run_date", next},
                {"template_data",
                 json{{"discount_percent", 0},
                      {"line_items", json::array({{{"description", "Care plan"}, {"quantity", 1}, {"unit_price", 50}}})}}
                     .dump()}};
  };
  // The whole amount is applied to one invoice, so nothing is left over to become a customer
  // credit and the invoice is the only row its notices should name.
  const auto received = [&](std::int64_t invoice_id, double amount) {
    const json p = ask(ann, "receive_customer_payment",
                       {{"payment", {{"customer_id", customer},
                                     {"payment_date", "2024-06-10"},
                                     {"amount", amount},
                                     {"bank_account_id", bank},
                                     {"applications", json::array({{{"invoice_id", invoice_id}, {"amount", amount}}})}}}});
    EXPECT_TRUE(p.is_object()) << p.dump();
    return p.is_object() ? p.value("id", std::int64_t{0}) : 0;
  };
  const std::vector<WriteCall> calls = {
      {"issue_vendor_credit", "vendor_credits", Finish::create,
       [&] {
         return std::pair{json{{"credit", {{"vendor_id", vendor}, {"credit_date", "2024-06-02"}, {"amount", 30}}}},
                          std::int64_t{0}};
       }},
      {"apply_vendor_credit", "bills", Finish::light,
       [&] {
         // Uses 20 of a 30 credit on a bill of 75, so neither is used up. The credit is announced
         // first and the bill, as the main row, after it; the lease on the bill stays.
         subject = vendor_credit(30);
         const auto b = new_bill(75);
         return std::pair{json{{"credit_id", subject}, {"bill_id", b}, {"amount", 20}}, b};
       },
       [&] { return rows({{"vendor_credits", subject}}); }, false},
      {"refund_vendor_credit", "vendor_credits", Finish::light,
       [&] {
         const auto c = vendor_credit(30);
         return std::pair{json{{"credit_id", c}, {"amount", 10}, {"refund_date", "2024-06-05"}, {"bank_account_id", bank}},
                          c};
       },
       {}, false},
      {"create_recurring_bill", "recurring_bills", Finish::create,
       [&] { return std::pair{json{{"recurring", recurring_bill("2024-07-01")}}, std::int64_t{0}}; }},
      {"update_recurring_bill", "recurring_bills", Finish::update,
       [&] {
         // Creating a template answers with the full record, so it can be changed and sent
         // straight back without reading it first.
         json made = ask(ann, "create_recurring_bill", {{"recurring", recurring_bill("2024-07-01")}});
         made["name"] = "Office rent";
         return std::pair{json{{"recurring", made}}, made.value("id", std::int64_t{0})};
       }},
      {"delete_recurring_bill", "recurring_bills", Finish::write,
       [&] {
         const auto id = ask(ann, "create_recurring_bill", {{"recurring", recurring_bill("2024-07-01")}})["id"];
         return std::pair{json{{"id", id}}, id.get<std::int64_t>()};
       }},
      {"generate_next_recurring_bill", "recurring_bills", Finish::light,
       [&] {
         // Two notices are expected: the new bill, then the template as the main row. The
         // template's lease is kept, as the finish is light.
         const auto id = ask(ann, "create_recurring_bill", {{"recurring", recurring_bill("2024-07-01")}})["id"];
         return std::pair{json{{"id", id}}, id.get<std::int64_t>()};
       },
       [&] { return rows({{"bills", last("bills")}}); }},
      {"generate_due_recurring_bills", "recurring_bills", Finish::none,
       [&] {
         // Only this template is due, and only once.
         exec_sql(*db, "UPDATE recurring_bills SET is_active = 0");
         // The end date is set to the very day of the first run. The template is due on that day
         // once and then is past its end, so the call makes a single bill, and the expected list
         // can name it as the newest one. Without the end date, a template due since 2000 could
         // bring more bills.
         subject = ask(ann, "create_recurring_bill", {{"recurring", recurring_bill("2000-01-01")}})["id"].get<std::int64_t>();
         exec_sql(*db, fmt::format("UPDATE recurring_bills SET end_date = '2000-01-01' WHERE id = {}", subject));
         return std::pair{json::object(), std::int64_t{0}};
       },
       [&] { return rows({{"bills", last("bills")}, {"recurring_bills", subject}}); }},
      {"create_recurring_invoice", "recurring_invoices", Finish::create,
       [&] { return std::pair{json{{"recurring", recurring_invoice("2024-07-01")}}, std::int64_t{0}}; }},
      {"update_recurring_invoice", "recurring_invoices", Finish::update,
       [&] {
         json made = ask(ann, "create_recurring_invoice", {{"recurring", recurring_invoice("2024-07-01")}});
         made["next_run_date"] = "2024-08-01";
         return std::pair{json{{"recurring", made}}, made.value("id", std::int64_t{0})};
       }},
      {"delete_recurring_invoice", "recurring_invoices", Finish::write,
       [&] {
         const auto id = ask(ann, "create_recurring_invoice", {{"recurring", recurring_invoice("2024-07-01")}})["id"];
         return std::pair{json{{"id", id}}, id.get<std::int64_t>()};
       }},
      {"generate_recurring_invoice", "invoices", Finish::none,
       [&] {
         // Here the template is announced before the invoice, while process_recurring_invoices
         // below announces the invoice first. The two orders are checked as they are and are not
         // interchangeable.
         subject = ask(ann, "create_recurring_invoice", {{"recurring", recurring_invoice("2024-07-01")}})["id"]
                       .get<std::int64_t>();
         return std::pair{json{{"id", subject}}, std::int64_t{0}};
       },
       [&] { return rows({{"recurring_invoices", subject}, {"invoices", last("invoices")}}); }},
      {"process_recurring_invoices", "invoices", Finish::none,
       [&] {
         // Only this template is due, and only once: it is due today, and its next date is not.
         exec_sql(*db, "UPDATE recurring_invoices SET is_active = 0");
         // Today's date makes the template due now with no earlier runs to catch up on. Switching
         // the older templates off beforehand keeps their invoices out of the notices.
         const std::string today = clock::today_text();
         subject = ask(ann, "create_recurring_invoice", {{"recurring", recurring_invoice(today)}})["id"]
                       .get<std::int64_t>();
         return std::pair{json::object(), std::int64_t{0}};
       },
       [&] { return rows({{"invoices", last("invoices")}, {"recurring_invoices", subject}}); }},
      {"receive_customer_payment", "invoices", Finish::none,
       [&] {
         subject = new_invoice("sent");
         return std::pair{json{{"payment", {{"customer_id", customer},
                                            {"payment_date", "2024-06-10"},
                                            {"amount", 60},
                                            {"bank_account_id", bank},
                                            {"applications", json::array({{{"invoice_id", subject}, {"amount", 60}}})}}}},
                          std::int64_t{0}};
       },
       [&] { return rows({{"invoices", subject}}); }},
      {"delete_received_payment", "invoices", Finish::none,
       [&] {
         // The payment of 60 is made in the seed, so its notice falls before the mark, and the one
         // notice expected is for the invoice whose balance the removal opens again.
         subject = new_invoice("sent");
         return std::pair{json{{"id", received(subject, 60)}}, std::int64_t{0}};
       },
       [&] { return rows({{"invoices", subject}}); }},
      {"record_returned_check", "invoices", Finish::none,
       [&] {
         // The return names the payment by type and id. No fee is asked for, so no fee invoice is
         // made and only the paid invoice is announced.
         subject = new_invoice("sent");
         other = received(subject, 60);
         return std::pair{json{{"request", {{"source_type", "received_payment"},
                                            {"source_id", other},
                                            {"return_date", "2024-06-20"}}}},
                          std::int64_t{0}};
       },
       [&] { return rows({{"invoices", subject}}); }},
      {"undo_returned_check", "invoices", Finish::none,
       [&] {
         // Relies on the payment id the entry above left in the shared variable, so the two
         // entries must stay next to each other in this order.
         ask(ann, "record_returned_check",
             {{"request", {{"source_type", "received_payment"}, {"source_id", other}, {"return_date", "2024-06-20"}}}});
         return std::pair{json{{"source_type", "received_payment"}, {"source_id", other}}, std::int64_t{0}};
       }},
      {"issue_customer_credit", "customer_credits", Finish::create,
       [&] {
         return std::pair{json{{"credit", {{"customer_id", customer}, {"credit_date", "2024-06-02"}, {"amount", 30}}}},
                          std::int64_t{0}};
       }},
      {"apply_customer_credit", "invoices", Finish::light,
       [&] {
         // The credit is announced before the invoice it was applied to, 20 of its 30 being used.
         subject = customer_credit(30);
         const auto i = new_invoice("sent");
         return std::pair{json{{"credit_id", subject}, {"invoice_id", i}, {"amount", 20}}, i};
       },
       [&] { return rows({{"customer_credits", subject}}); }, false},
      {"apply_customer_credits", "invoices", Finish::none,
       [&] {
         // The call for several credits at once announces the invoice first and then the credit,
         // the reverse of apply_customer_credit above.
         subject = customer_credit(30);
         other = new_invoice("sent");
         return std::pair{json{{"customer_id", customer},
                               {"uses", json::array({{{"credit_id", subject}, {"invoice_id", other}, {"amount", 15}}})}},
                          std::int64_t{0}};
       },
       [&] { return rows({{"invoices", other}, {"customer_credits", subject}}); }, false},
      {"refund_customer_credit", "customer_credits", Finish::light,
       [&] {
         const auto c = customer_credit(30);
         return std::pair{json{{"refund", {{"credit_id", c}, {"amount", 10}, {"refund_date", "2024-06-05"},
                                           {"bank_account_id", bank}}}},
                          c};
       },
       {}, false},
      {"write_off_invoice", "customer_credits", Finish::light,
       [&] {
         // The main row is the credit that the write-off makes, so the id stays 0 and is read from
         // the reply although the finish is light. The invoice written off is announced ahead of
         // it.
         subject = new_invoice("sent");
         return std::pair{json{{"request", {{"invoice_id", subject}, {"write_off_date", "2024-06-20"}}}}, std::int64_t{0}};
       },
       [&] { return rows({{"invoices", subject}}); }},
      {"reverse_write_off", "invoices", Finish::none,
       [&] {
         // A write-off is undone through the credit it made, whose bare id is the reply to
         // write_off_invoice; the notice is then for the invoice alone.
         subject = new_invoice("sent");
         const json credit =
             ask(ann, "write_off_invoice", {{"request", {{"invoice_id", subject}, {"write_off_date", "2024-06-20"}}}});
         return std::pair{json{{"credit_id", credit}}, std::int64_t{0}};
       },
       [&] { return rows({{"invoices", subject}}); }},
  };
  check_finishing(calls);
}

// The writes whose notices name rows the service found or made, over more than one row: each is
// logged under the user and announces what the host's own steps for it announced, row by row in
// their order, with nothing announced for a refusal.
TEST_F(SalesOperations, WritesAnnouncingTheRowsTheyTouchedAnnounceEachInOrder) {
  // These cases check the same things as the tables above, but with two invoices or credits in one
  // call, where the order of the rows among themselves can go wrong.
  const auto bank = add_bank_account(*db, "1019");
  const auto credit = [&](double amount) {
    const json id = ask(ann, "issue_customer_credit",
                        {{"credit", {{"customer_id", customer}, {"credit_date", "2024-06-02"}, {"amount", amount}}}});
    EXPECT_TRUE(id.is_number_integer()) << id.dump();
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  };
  // The amount and the shares are given separately so that a case can pay more than it applies.
  const auto payment = [&](double amount, const std::vector<std::pair<std::int64_t, double>>& shares) {
    json applications = json::array();
    for (const auto& [invoice_id, share] : shares) applications.push_back({{"invoice_id", invoice_id}, {"amount", share}});
    return json{{"payment", {{"customer_id", customer},
                             {"payment_date", "2024-06-10"},
                             {"amount", amount},
                             {"bank_account_id", bank},
                             {"applications", applications}}}};
  };
  using Rows = std::vector<std::pair<std::string, std::int64_t>>;
  struct Case {
    std::string_view operation;
    // Makes the rows; answers the arguments and the notices the call must send, in order.
    std::function<std::pair<json, Rows>()> seed;
    // Rows the reply names that the call must announce too (read off the reply).
    std::function<Rows(const json& reply)> from_reply = {};
    bool audited = true;  // the service logs the change (credits applied are not logged yet)
  };
  // Shared by all the cases; each seed sets what it uses before it builds its expected rows, so
  // nothing carries over from the case before.
  std::int64_t a = 0, b = 0;
  const Case cases[] = {
      {"receive_customer_payment",
       [&] {
         // 250 comes in and 100 goes to each of two invoices, which leaves 50. That remainder
         // becomes a customer credit whose id only the reply knows, so from_reply adds it as the
         // last expected row.
         a = new_invoice("sent");
         b = new_invoice("sent");
         return std::pair{payment(250, {{a, 100}, {b, 100}}), Rows{{"invoices", a}, {"invoices", b}}};
       },
       [](const json& reply) { return Rows{{"customer_credits", reply["credit_id"].get<std::int64_t>()}}; }},
      {"receive_customer_payment",
       [&] {
         // The amount is applied in full, so there is no remainder, no credit, and only the
         // invoice to announce.
         a = new_invoice("sent");
         return std::pair{payment(40, {{a, 40}}), Rows{{"invoices", a}}};
       }},
      {"delete_received_payment",
       [&] {
         a = new_invoice("sent");
         b = new_invoice("sent");
         const json made = ask(ann, "receive_customer_payment", payment(200, {{a, 100}, {b, 100}}));
         return std::pair{json{{"id", made["id"]}}, Rows{{"invoices", a}, {"invoices", b}}};
       }},
      {"record_returned_check",
       [&] {
         // One check paid both invoices, so its return opens both again. The fee of 25 is charged
         // on an invoice of its own, named in the reply as fee_invoice_id and expected after the
         // other two.
         a = new_invoice("sent");
         b = new_invoice("sent");
         const json made = ask(ann, "receive_customer_payment", payment(200, {{a, 100}, {b, 100}}));
         return std::pair{json{{"request", {{"source_type", "received_payment"},
                                            {"source_id", made["id"]},
                                            {"return_date", "2024-06-20"},
                                            {"customer_fee", 25}}}},
                          Rows{{"invoices", a}, {"invoices", b}}};
       },
       [](const json& reply) { return Rows{{"invoices", reply["fee_invoice_id"].get<std::int64_t>()}}; }},
      {"apply_customer_credits",
       [&] {
         // The notices are grouped by table, both invoices and then both credits, and do not
         // follow the pairs in which the credits were used.
         a = new_invoice("sent");
         b = new_invoice("sent");
         const auto first = credit(30);
         const auto second = credit(20);
         return std::pair{json{{"customer_id", customer},
                               {"uses", json::array({{{"credit_id", first}, {"invoice_id", a}, {"amount", 30}},
                                                     {{"credit_id", second}, {"invoice_id", b}, {"amount", 20}}})}},
                          Rows{{"invoices", a}, {"invoices", b}, {"customer_credits", first}, {"customer_credits", second}}};
       },
       {},
       false},
      {"reverse_write_off",
       [&] {
         a = new_invoice("sent");
         const json made = ask(ann, "write_off_invoice", {{"request", {{"invoice_id", a}, {"write_off_date", "2024-06-20"}}}});
         return std::pair{json{{"credit_id", made}}, Rows{{"invoices", a}}};
       }},
      {"delete_payment",
       [&] {
         a = new_invoice("sent");
         return std::pair{json{{"payment_id", new_payment(a, 10)}}, Rows{{"invoices", a}}};
       }},
  };
  // No lease is taken in this loop, so none may be held after a call, and the expected notices are
  // changes only.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation));
    auto [args, rows] = c.seed();
    const std::size_t seen = notices().size();
    const std::int64_t audited = query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE user_id = 7");
    const json reply = ask(ann, c.operation, args);
    ASSERT_FALSE(reply.contains("err")) << reply.dump();
    // Rows read from the reply go after those the seed already knew, which matches the order in
    // which the call must announce them.
    if (c.from_reply)
      for (auto& row : c.from_reply(reply)) rows.push_back(std::move(row));
    nlohmann::json expected = nlohmann::json::array();
    for (const auto& [table, id] : rows) expected.push_back(changed(table, id));
    EXPECT_EQ(notices_since(seen), expected);
    if (c.audited) {
      EXPECT_GT(query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE user_id = 7"), audited);
    }
    EXPECT_EQ(leases_held(), 0u);
  }

  // A share larger than the invoice's balance is refused: nothing stored, nothing announced.
  a = new_invoice("sent");
  // A snapshot of the stored rows as text, so one comparison shows that the refusal left nothing
  // behind. The invoice owes 100, so a share of 500 cannot be taken.
  const std::string before = stored_rows(*db);
  const std::size_t seen = notices().size();
  EXPECT_TRUE(ask(ann, "receive_customer_payment", payment(500, {{a, 500}})).contains("err"));
  EXPECT_EQ(stored_rows(*db), before);
  EXPECT_EQ(notices().size(), seen);
}

// Two conditions stand in the way of a deletion, being issued and having payments, so there is one
// invoice for each and a plain draft for which neither holds.
TEST_F(SalesOperations, AnInvoiceIsDeletedOnlyBeforeItReachesTheBooksAndAFailedCheckIsAnError) {
  const auto draft = new_invoice("draft");
  const auto sent = new_invoice("sent");
  const auto paid_draft = new_invoice("draft");
  // The invoice is still a draft with 10 paid on it, which shows that the payment alone is enough
  // to refuse the deletion.
  new_payment(paid_draft, 10);
  const std::string issued =
      "This invoice has been issued or has payments and can't be deleted. Void it instead \u2014 that reverses "
      "its accounting entries.";
  const std::string before = stored_rows(*db);
  const auto audited = audit_rows();
  const std::size_t seen = notices().size();
  for (const auto id : {sent, paid_draft}) {
    EXPECT_EQ(err_only(ask(bob, "delete_invoice", {{"id", id}})), err("business_rule", issued)) << id;
  }
  EXPECT_EQ(stored_rows(*db), before);
  EXPECT_EQ(audit_rows(), audited);
  EXPECT_EQ(notices().size(), seen);

  // The payments cannot be counted: an error, and the invoice stays.
  exec_sql(*db, "ALTER TABLE payments RENAME TO payments_away");
  const json failed = ask(bob, "delete_invoice", {{"id", draft}});
  // Put back before the checks, since the statements after this point need the payments table
  // again.
  exec_sql(*db, "ALTER TABLE payments_away RENAME TO payments");
  // Only the code is compared. What matters is that a check that could not be carried out is not
  // read as "no payments", which would have let the draft go.
  EXPECT_EQ(failed["err"]["code"], "internal") << failed.dump();
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM invoices WHERE id = ?1", draft), 1);
  EXPECT_EQ(notices().size(), seen);

  // Passes the id by position in place of by name. The single notice found below also proves that
  // the refusals before it announced nothing.
  EXPECT_EQ(ask(bob, "delete_invoice", json::array({draft})), nullptr);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM invoices WHERE id = ?1", draft), 0);
  EXPECT_EQ(notices_since(seen), nlohmann::json::array({changed("invoices", draft)}));
  // No such invoice: nothing to remove, and no error.
  EXPECT_EQ(ask(bob, "delete_invoice", {{"id", 9999}}), nullptr);
}

// Ann holds the invoice all the way through while Bob sends the payments, so any lease check on
// payments would show up as record_busy.
TEST_F(SalesOperations, PaymentsChangeTheirInvoiceWithoutItsLeaseAndAreCheckedFirst) {
  const auto id = new_invoice("sent");
  ASSERT_EQ(lease(ann, "invoices", id)["ttl_seconds"], 60);
  const std::string before = stored_rows(*db);
  const std::size_t seen = notices().size();
  // An empty message means that only the code is compared.
  struct Refusal {
    json payment;
    std::string code;
    std::string message;
  };
  // The cases are a zero amount, a date not written YYYY-MM-DD, a missing date, and 500 against a
  // balance of 100. Badly formed arguments answer invalid_args, while well-formed ones that break
  // a rule answer validation.
  const Refusal refusals[] = {
      {{{"invoice_id", id}, {"payment_date", "2024-06-10"}, {"amount", 0}}, "validation",
       "Validation error: Payment amount must be greater than zero"},
      {{{"invoice_id", id}, {"payment_date", "June 10"}, {"amount", 5}}, "invalid_args",
       "Payment date must be a date written YYYY-MM-DD, not \"June 10\"."},
      {{{"invoice_id", id}, {"amount", 5}}, "invalid_args", ""},
      {{{"invoice_id", id}, {"payment_date", "2024-06-10"}, {"amount", 500}}, "validation",
       "Validation error: Payment amount 500.00 exceeds balance due 100.00"},
  };
  for (const auto& r : refusals) {
    const json got = ask(bob, "record_payment", {{"payment", r.payment}});
    EXPECT_EQ(got["err"]["code"], r.code) << r.payment.dump() << got.dump();
    if (!r.message.empty()) {
      EXPECT_EQ(got["err"]["message"], r.message);
    }
  }
  EXPECT_EQ(stored_rows(*db), before);
  EXPECT_EQ(notices().size(), seen);

  const json paid = ask(bob, "record_payment",
                        {{"payment", {{"invoice_id", id}, {"payment_date", "2024-06-10"}, {"amount", 40}}}});
  ASSERT_TRUE(paid.is_object()) << paid.dump();
  EXPECT_EQ(paid["invoice_id"], id);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM payments WHERE id = ?1", paid["id"].get<std::int64_t>()), 1);
  EXPECT_EQ(notices_since(seen), nlohmann::json::array({changed("invoices", id)}));
  EXPECT_EQ(leases_held(), 1u) << "Ann still holds her invoice";

  // An unknown payment is the service's refusal, and nothing is announced.
  EXPECT_EQ(err_only(ask(bob, "delete_payment", {{"payment_id", 4242}})),
            err("not_found", "Not found: Payment 4242 not found"));
  // The one notice counted here is that of the payment of 40; the refused deletion added none.
  EXPECT_EQ(notices().size(), seen + 1);
}

// Each refusal is asked for twice, through the host and through the page's command on the same
// database, and both must give the same words. A rule changed for only one of the two would fail
// here.
TEST_F(SalesOperations, APaymentIsRemovedOnlyAloneAndTheHostAndThePageAnswerAlike) {
  const app::CommandTable table = app::build_command_table();
  app::StateRegistry states;
  // Gives the local commands the same database the host works on, so both see the rows prepared
  // below.
  states.manage(shared_db_view());
  // The invoice of 100 takes four payments of 10, one for each reason a payment cannot be removed
  // on its own; the fifth case is the reversal inserted below.
  const auto id = new_invoice("sent");
  const auto deposited = new_payment(id, 10);
  const auto received = new_payment(id, 10);
  const auto returned = new_payment(id, 10);
  const auto early = new_payment(id, 10);
  const auto bank = add_bank_account(*db, "1019");
  // The states are written straight into the tables, which sets up only the links the deletion
  // checks look at. One payment is put in a deposit, one in a received payment, one is reversed by
  // a -10 row that points back at it, and one is dated 2024-05-20, inside the books closed through
  // 2024-05-31.
  exec_sql(*db, fmt::format("INSERT INTO deposits (deposit_number, bank_account_id, deposit_date, total) "
                            "VALUES ('DEP-7', {}, '2024-06-11', 10); "
                            "UPDATE payments SET deposit_id = (SELECT id FROM deposits) WHERE id = {}; "
                            "INSERT INTO received_payments (receipt_number, customer_id, payment_date, amount) "
                            "VALUES ('PMT-3', {}, '2024-06-10', 10); "
                            "UPDATE payments SET received_payment_id = (SELECT id FROM received_payments) WHERE id = {}; "
                            "INSERT INTO payments (invoice_id, payment_date, amount, returns_payment_id) "
                            "VALUES ({}, '2024-06-12', -10, {}); "
                            "UPDATE payments SET payment_date = '2024-05-20' WHERE id = {}; "
                            "UPDATE company_settings SET period_closed_through = '2024-05-31'",
                            bank, deposited, customer, received, id, returned, early));
  // The reversal is the last payment inserted, so it has the highest id.
  const auto reversal = query_int(*db, "SELECT MAX(id) FROM payments");
  struct Case {
    std::int64_t payment;
    std::string message;
  };
  // The empty message marks the closed-period case, whose text is compared only by its beginning.
  // The last entry is an id that does not exist, the one case that answers not_found instead of
  // validation.
  const Case cases[] = {
      {deposited, "Validation error: This payment was taken to the bank in deposit DEP-7. Delete that deposit first, "
                  "then remove the payment."},
      {received, "Validation error: This is part of payment PMT-3, which paid more than one invoice. Remove PMT-3 "
                 "from Receive Payment instead."},
      {returned, "Validation error: This check was returned by the bank. Undo the return first if the payment "
                 "itself was entered wrong."},
      {reversal, "Validation error: This records a returned check. Undo the return from the payment it took back."},
      {early, ""},
      {4242, "Not found: Payment 4242 not found"},
  };
  const std::string before = stored_rows(*db);
  const auto audited = audit_rows();
  for (const auto& c : cases) {
    const json remote = ask(bob, "delete_payment", {{"payment_id", c.payment}});
    // The page names the argument paymentId where the host expects payment_id; the rest of the
    // comparison is on the text of the answer.
    const Reply local = call_command(table, states, "delete_payment", {{"paymentId", c.payment}});
    ASSERT_TRUE(remote.contains("err")) << c.payment;
    ASSERT_FALSE(local.ok) << c.payment;
    EXPECT_EQ(remote["err"]["message"], local.text) << c.payment;
    if (!c.message.empty()) {
      EXPECT_EQ(remote["err"]["message"], c.message);
    } else {
      EXPECT_TRUE(remote["err"]["message"].get<std::string>().starts_with(
          "Validation error: The books are closed through 2024-05-31, so deleting a payment dated 2024-05-20"))
          << remote.dump();
    }
    EXPECT_EQ(remote["err"]["code"], c.payment == 4242 ? "not_found" : "validation");
  }
  EXPECT_EQ(stored_rows(*db), before);
  EXPECT_EQ(audit_rows(), audited);

  // A failure after the payment row is gone takes the row, its entry and the balance back.
  exec_sql(*db, "UPDATE company_settings SET period_closed_through = NULL");
  // Makes the update of the invoice's balance fail. In SQLite, RAISE(ABORT) undoes only the
  // statement that fired the trigger, so the deleted payment comes back only if the service rolls
  // back the whole transaction.
  exec_sql(*db, "CREATE TRIGGER refuse_refresh BEFORE UPDATE OF balance_due ON invoices "
                "BEGIN SELECT RAISE(ABORT, 'refresh refused'); END");
  // A new snapshot is needed, because the settings have changed since the first one.
  const std::string open = stored_rows(*db);
  const std::size_t seen = notices().size();
  const json failed = ask(bob, "delete_payment", {{"payment_id", early}});
  ASSERT_TRUE(failed.contains("err"));
  EXPECT_EQ(stored_rows(*db), open);
  EXPECT_EQ(notices().size(), seen);
  exec_sql(*db, "DROP TRIGGER refuse_refresh");
  // With the trigger gone the same request succeeds, so it was the trigger and no other rule that
  // stopped it.
  EXPECT_EQ(ask(bob, "delete_payment", {{"payment_id", early}}), nullptr);
  EXPECT_EQ(notices_since(seen), nlohmann::json::array({changed("invoices", id)}));
  // Exactly one row: the failed attempt must not have left an audit entry of its own. User 8 is
  // Bob, who asked for the deletion.
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE table_name = 'payments' AND action = 'DELETE' "
                           "AND record_id = ?1 AND user_id = 8",
                      early),
            1);
}

// Three checks are told apart by what each caller lacks: Bob's faulty payloads meet the invoice
// check, his good one meets Ann's lease, and Ann, who holds the lease, meets the version check.
TEST_F(SalesOperations, InvoicesAreCheckedBeforeLeasesAndVersions) {
  const auto id = new_invoice("draft");
  const auto number = query_text(*db, "SELECT invoice_number FROM invoices WHERE id = ?1", id);
  ASSERT_EQ(lease(ann, "invoices", id)["ttl_seconds"], 60);
  json unnumbered = invoice("draft");
  unnumbered["id"] = id;
  json without_id = invoice("draft");
  without_id["invoice_number"] = "INV-X";
  json changed = invoice("draft", 150);
  changed["id"] = id;
  changed["invoice_number"] = number;
  const std::string before = stored_rows(*db);
  // The invoice's own check answers before Ann's lease does; without an id, the service's words.
  EXPECT_EQ(ask(bob, "update_invoice", {{"invoice", unnumbered}})["err"]["code"], "validation");
  EXPECT_EQ(err_only(ask(bob, "update_invoice", {{"invoice", without_id}})),
            err("validation", "Validation error: Invoice ID required"));
  // The same payload that Ann saves below, so the lease is the only thing that can refuse it here.
  const json busy = ask(bob, "update_invoice", {{"invoice", changed}});
  EXPECT_EQ(busy["err"]["code"], "record_busy");
  EXPECT_EQ(busy["err"]["message"], "Ann is editing this record.");
  const std::int64_t version = query_int(*db, "SELECT row_version FROM invoices WHERE id = ?1", id);
  // Ann holds the lease, so this gets past the check that stopped Bob and fails on the version,
  // which is one behind the stored one.
  const json stale = ask(ann, "update_invoice", {{"invoice", changed}, {"expected_row_version", version - 1}});
  EXPECT_EQ(stale["err"]["code"], "stale");
  EXPECT_EQ(stored_rows(*db), before);

  const json saved = ask(ann, "update_invoice", {{"invoice", changed}, {"expected_row_version", version}});
  ASSERT_TRUE(saved.is_object()) << saved.dump();
  // No total was sent. It comes from the line of 1 x 150, and saving also gives up Ann's lease.
  EXPECT_EQ(saved["total"], 150.0);
  EXPECT_EQ(leases_held(), 0u);

  // A new invoice is checked before anything is stored.
  json empty = invoice("draft");
  // Without lines there is nothing to invoice, and the snapshot shows that the refusal stored no
  // part of it.
  empty["line_items"] = json::array();
  const std::string unchanged = stored_rows(*db);
  EXPECT_TRUE(ask(ann, "create_invoice", {{"invoice", empty}}).contains("err"));
  EXPECT_EQ(stored_rows(*db), unchanged);
}

// An order repeating another's number is the caller's to mend, in the program's words, and leaves
// nothing behind; the page gets the same words.
TEST_F(SalesOperations, OrdersRepeatingAnotherOrdersNumberAreRefusedAsTheCallersToMend) {
  json sales_order = order();
  sales_order["order_number"] = "SO-77";
  // Kept as one JSON value and sent twice, because each call to the builder would draw a new
  // number and the repeat would never happen.
  const json purchase = purchase_order();
  ASSERT_TRUE(ask(ann, "create_sales_order", {{"order", sales_order}}).is_object());
  ASSERT_TRUE(ask(ann, "create_purchase_order", {{"order", purchase}}).is_number_integer());
  const std::string before = stored_rows(*db);
  const auto audited = audit_rows();
  EXPECT_EQ(err_only(ask(bob, "create_sales_order", {{"order", sales_order}})),
            err("validation", "Validation error: Another record already has this order number."));
  EXPECT_EQ(err_only(ask(bob, "create_purchase_order", {{"order", purchase}})),
            err("validation", "Validation error: Another record already has this po number."));
  EXPECT_EQ(stored_rows(*db), before);
  EXPECT_EQ(audit_rows(), audited);
}

TEST_F(SalesOperations, InvoiceReadsByNameAndByPosition) {
  const auto id = new_invoice("sent");
  // Only the due date is changed, and the stored status stays "sent". The list below must still
  // answer "overdue", so that status is worked out on reading.
  exec_sql(*db, "UPDATE invoices SET due_date = '2024-06-05'");
  const json overdue = ask(bob, "list_invoices", {{"filter", {{"overdue_only", true}}}});
  ASSERT_EQ(overdue.size(), 1u) << overdue.dump();
  EXPECT_EQ(overdue[0]["status"], "overdue");
  // An empty list of positional arguments stands for a call with no filter.
  EXPECT_EQ(ask(bob, "list_invoices", json::array()).size(), 1u);
  // A search no stored text could match is refused in words, before the database meets a pattern
  // it cannot take; the longest one allowed is searched.
  EXPECT_EQ(err_only(ask(bob, "list_invoices", {{"filter", {{"search", std::string(64 << 10, 'x')}}}})),
            err("validation", "Validation error: A search can be at most 4000 characters."));
  // Exactly 4000 characters is still allowed, and finding nothing is an empty list, not an error.
  // The refused search above has 65536.
  EXPECT_EQ(ask(bob, "list_invoices", {{"filter", {{"search", std::string(4000, 'x')}}}}), json::array());
  EXPECT_EQ(ask(bob, "get_invoice", json::array({id}))["id"], id);
  // Both ways of passing arguments must agree, with null standing for a tax rate that is not
  // given.
  EXPECT_EQ(ask(bob, "freight_tax_rate", json::array({customer, nullptr})),
            ask(bob, "freight_tax_rate", {{"customer_id", customer}, {"tax_rate_id", nullptr}}));
  EXPECT_EQ(ask(bob, "get_open_invoices_for_payment", {{"customer_id", customer}}).size(), 1u);
  new_payment(id, 30);
  EXPECT_EQ(ask(bob, "list_invoice_payments", {{"invoice_id", id}}).size(), 1u);
  EXPECT_EQ(ask(bob, "list_customer_payments", {{"customer_id", customer}})[0]["amount"], 30.0);
}

TEST_F(SalesOperations, CustomersAndTheirContacts) {
  const std::string before = stored_rows(*db);
  // Empty strings count as no name at all. The next create shows that a person's name without a
  // company name is enough.
  const json nameless = ask(ann, "create_customer", {{"customer", {{"company_name", ""}, {"first_name", ""}}}});
  EXPECT_EQ(nameless["err"]["code"], "validation") << nameless.dump();
  EXPECT_EQ(stored_rows(*db), before);
  const json lee = ask(ann, "create_customer", {{"customer", {{"last_name", "Lee"}, {"first_name", "Ann"}}}});
  ASSERT_TRUE(lee.is_number_integer()) << lee.dump();
  const auto listed = ask(bob, "list_customers", json::object());
  // The customer from SetUp and the one just made. The two calls after this check that an empty
  // list and an empty filter mean the same as no arguments.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(ask(bob, "list_customers", json::array()), listed);
  EXPECT_EQ(ask(bob, "list_customers", {{"filter", json::object()}}), listed);
  EXPECT_EQ(err_only(ask(ann, "update_customer", {{"customer", {{"company_name", "No id"}}}})),
            err("validation", "Validation error: Customer ID required"));

  ASSERT_EQ(lease(ann, "customers", customer)["ttl_seconds"], 60);
  EXPECT_EQ(ask(bob, "update_customer", {{"customer", {{"id", customer}, {"company_name", "Bob's"}}}})["err"]["code"],
            "record_busy");
  // A contact is not held by its customer's lease, and is announced as a change of the customer.
  const std::size_t seen = notices().size();
  const json contact = ask(bob, "create_customer_contact", {{"contact", {{"customer_id", customer}, {"name", "Di"}}}});
  ASSERT_TRUE(contact.is_number_integer()) << contact.dump();
  EXPECT_EQ(query_text(*db, "SELECT created_by FROM customer_contacts WHERE id = ?1", contact.get<std::int64_t>()), "Bob");
  EXPECT_EQ(ask(bob, "update_customer_contact",
                {{"contact", {{"id", contact}, {"customer_id", customer}, {"name", "Di Ross"}}}}),
            nullptr);
  // Both notices name the customer, one for the contact's creation and one for its update. Bob
  // could make these changes although Ann holds the customer.
  EXPECT_EQ(notices_since(seen),
            nlohmann::json::array({changed("customers", customer), changed("customers", customer)}));
  EXPECT_EQ(ask(bob, "list_customer_contacts", {{"customer_id", customer}})[0]["name"], "Di Ross");
  EXPECT_EQ(ask(bob, "list_customer_contacts", {{"customer_id", lee}}), json::array());
  // Deleting a contact, known or not, answers null and announces nothing.
  EXPECT_EQ(ask(bob, "delete_customer_contact", {{"id", contact}}), nullptr);
  EXPECT_EQ(ask(bob, "delete_customer_contact", {{"id", 4242}}), nullptr);
  EXPECT_EQ(notices().size(), seen + 2);

  // A draft invoice already counts as history for the deletion below.
  new_invoice("draft");
  // Ann's lease has to go first, or Bob could be refused for the lease and the rule about history
  // would not be reached.
  ask(ann, "release_lease", {{"table", "customers"}, {"id", customer}});
  EXPECT_EQ(err_only(ask(bob, "delete_customer", {{"id", customer}})),
            err("validation", "Validation error: Cannot delete customer with existing history. Deactivate it instead."));
}

TEST_F(SalesOperations, InvoicesMadeFromEstimatesAndOrdersAreCheckedAndLoggedByTheirUser) {
  const auto est = made("create_estimate", "estimate", estimate());
  // With the estimate leased by Ann, Bob's conversion is refused, while hers goes through and
  // leaves her lease in place.
  ASSERT_EQ(lease(ann, "estimates", est)["ttl_seconds"], 60);
  EXPECT_EQ(ask(bob, "convert_estimate_to_invoice", {{"estimate_id", est}})["err"]["code"], "record_busy");
  const std::size_t seen = notices().size();
  const json inv = ask(ann, "convert_estimate_to_invoice", json::array({est}));
  ASSERT_TRUE(inv.is_object()) << inv.dump();
  const auto id = inv["id"].get<std::int64_t>();
  EXPECT_EQ(notices_since(seen),
            nlohmann::json::array({changed("estimates", est), changed("invoices", id)}));
  EXPECT_EQ(leases_held(), 1u) << "Ann still holds the estimate";
  // Exactly one insert is logged for the new invoice, under the id of the user who converted the
  // estimate.
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE table_name = 'invoices' AND action = 'INSERT' "
                           "AND record_id = ?1 AND user_id = 7",
                      id),
            1);
  EXPECT_EQ(query_text(*db, "SELECT created_by FROM invoices WHERE id = ?1", id), "Ann");

  // An order whose invoice the invoice check refuses, then a cancelled one: nothing is stored or
  // announced.
  const auto so = made("create_sales_order", "order", order());
  const std::string before = stored_rows(*db);
  const auto audited = audit_rows();
  const json undated = ask(bob, "create_invoice_from_sales_order",
                           {{"request", {{"sales_order_id", so}, {"invoice_date", "someday"}}}});
  // The whole reply is compared, so the error must carry this code and message and nothing more.
  EXPECT_EQ(undated, json({{"err", {{"code", "invalid_args"},
                                    {"message", "Invoice date must be a date written YYYY-MM-DD, "
                                                "not \"someday\"."}}}}))
      << undated.dump();
  EXPECT_EQ(stored_rows(*db), before);
  EXPECT_EQ(audit_rows(), audited);
  // The same order is used again: the refused attempt changed nothing, so it can still be
  // cancelled, and from then on the refusal is about the cancellation.
  ASSERT_EQ(ask(bob, "cancel_sales_order", {{"id", so}}), nullptr);
  const std::size_t after_cancel = notices().size();
  EXPECT_EQ(err_only(ask(bob, "create_invoice_from_sales_order",
                         {{"request", {{"sales_order_id", so}, {"invoice_date", "2024-06-05"}}}})),
            err("validation", "Validation error: This order was cancelled; it cannot be invoiced."));
  EXPECT_EQ(notices().size(), after_cancel);

  // The order is made by Ann and invoiced by Bob. The audit row must carry 8, the id of the one
  // who made the invoice, not that of the order's author.
  const json from_order = ask(bob, "create_invoice_from_sales_order",
                              {{"request", {{"sales_order_id", made("create_sales_order", "order", order())},
                                            {"invoice_date", "2024-06-05"}}}});
  ASSERT_TRUE(from_order.is_object()) << from_order.dump();
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE table_name = 'invoices' AND action = 'INSERT' "
                           "AND record_id = ?1 AND user_id = 8",
                      from_order["id"].get<std::int64_t>()),
            1);
}

TEST_F(SalesOperations, EstimatesAndOrdersAreCheckedBeforeLeasesAndDrawnAsBase64) {
  const auto est = made("create_estimate", "estimate", estimate());
  json unnumbered = ask(ann, "get_estimate", {{"id", est}});
  // Read with the record, so that one less is sure to be a version that is out of date.
  const std::int64_t version = unnumbered["row_version"].get<std::int64_t>();
  unnumbered["estimate_number"] = "";
  EXPECT_EQ(ask(bob, "update_estimate", {{"estimate", unnumbered}})["err"]["code"], "validation");
  json no_id = estimate();
  no_id["estimate_number"] = "EST-X";
  EXPECT_EQ(err_only(ask(bob, "update_estimate", {{"estimate", no_id}})),
            err("validation", "Validation error: Estimate ID required"));
  json stale = ask(ann, "get_estimate", {{"id", est}});
  // Nobody holds the estimate here and the payload is complete, so only the version can refuse it.
  EXPECT_EQ(ask(bob, "update_estimate", {{"estimate", stale}, {"expected_row_version", version - 1}})["err"]["code"],
            "stale");
  EXPECT_EQ(err_only(ask(bob, "update_sales_order", {{"order", order()}})),
            err("validation", "Validation error: Sales order ID required"));
  // An argument the operation does not know is ignored and does not change the answer.
  EXPECT_EQ(ask(bob, "list_estimates", json::object()), ask(bob, "list_estimates", {{"filter", json::object()}, {"x", 1}}));
  EXPECT_EQ(ask(bob, "list_sales_orders", json::array()).size(), 0u);

  const auto so = made("create_sales_order", "order", order());
  // One document is asked for by name and the other by position, which covers both ways of passing
  // arguments to the drawing calls.
  for (const auto& [operation, args] : {std::pair{"render_estimate_pdf", json{{"estimate_id", est}}},
                                        std::pair{"render_sales_order_pdf", json::array({so})}}) {
    const json drawn = ask(bob, operation, args);
    ASSERT_TRUE(drawn.is_string()) << operation << drawn.dump().substr(0, 200);
    // The reply is text, so the drawing travels as base64. Once decoded it must begin with the
    // marker that opens a PDF file, which shows that a document came back without pinning its
    // content.
    const auto bytes = base64::decode(drawn.get<std::string>());
    ASSERT_TRUE(bytes) << operation;
    EXPECT_TRUE(std::string(bytes->begin(), bytes->end()).starts_with("%PDF-")) << operation;
  }
  EXPECT_EQ(ask(bob, "list_sales_order_invoice_refs", {{"id", so}}), json::array());
}

}  // namespace
}  // namespace velquorn::test
