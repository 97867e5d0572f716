/*
 * Enters the customer commands in the command table, each with a contract, a kind and the function
 * that does the work. That work lies in customer_service and customer_merge_service; the one
 * function with a body here only reshapes the merge preview for its reply. For a write, the
 * contract names the table, where the row's id sits in the arguments, and the checks, leases and
 * versions that apply, so these can be handled outside the service function.
 */
#include "commands/sales/customer_commands.h"

#include <optional>
#include <string>

#include "app/command_table.h"
#include "commands/record_check.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/sales/customer_merge_service.h"
#include "services/sales/customer_service.h"

namespace velquorn {

namespace customer_commands {

// Keeps the order in which the merge service lists the tables. An error from the service is passed
// on as it came, and an empty preview gives an empty list, not an error.
Result<std::vector<models::CustomerMergeCount>> preview_customer_merge(db::Database& db,
                                                                      std::int64_t loser_id) {
  auto preview = customer_merge_service::preview_merge(db, loser_id);
  if (!preview) return fail(preview.error());
  std::vector<models::CustomerMergeCount> out;
  out.reserve(preview->size());
  // The binding refers into the local preview, so the move takes each table name out of it without
  // a copy. The names in preview must not be read after this loop.
  for (auto& [table, count] : *preview) out.push_back({std::move(table), count});
  return out;
}

// A customer's own checks, for a host to run before it looks at leases and versions.
constexpr auto check_customer_args =
    &app::record_check<models::Customer, "customer", &customer_service::validate_customer_input>;

}  // namespace customer_commands

// The sources after each function pointer (db, then the named arguments) stand in the order of
// that function's parameters. A changed signature needs the same change here.
void register_customer_commands(app::CommandTable& table) {
  using namespace registering;
  namespace cc = customer_commands;
  const auto db = state<db::Database>("db");

  // Both bases are constants, so a chain such as writes.record(...) yields a contract of its own
  // and leaves the base as it was for the next command.
  constexpr app::Contract reads{Area::sales, Effect::read};
  constexpr app::Contract writes{Area::sales, Effect::write};
  table.add("get_customers", reads.renamed("list_customers").record("CustomerListArgs"), CommandKind::Async,
            &customer_service::query_customers, db, app::dflt<customer_service::CustomerFilter>("filter"));
  table.add("get_customer", reads.record("IdArgs"), CommandKind::Async, &customer_service::load_customer, db,
            arg<std::int64_t>("id"));
  // There is no id_path, lease or version, because the row does not exist before the call; the new
  // id is the reply.
  table.add("create_customer",
            writes.record("CustomerArgs")
                .replies(ReplyKind::id)
                .writes({.table = "customers", .finish = Finish::create, .check = cc::check_customer_args}),
            CommandKind::Async, &customer_service::create_customer, db, arg<models::Customer>("customer"));
  // The id is read at "customer.id", inside the argument named "customer". Renaming that argument
  // means changing the path too, or the id is no longer found there.
  table.add("update_customer",
            writes.record("CustomerArgs")
                .replies(ReplyKind::null)
                .writes({.table = "customers",
                         .finish = Finish::update,
                         .id_path = "customer.id",
                         .missing_id = {"validation", "Validation error: Customer ID required"},
                         .lease = true,
                         .version = true,
                         .check = cc::check_customer_args}),
            CommandKind::Async, &customer_service::update_customer, db, arg<models::Customer>("customer"));
  // The arguments are only an id and the terms, with no customer record among them, so the
  // contract asks for the lease but for no version and no record check.
  table.add("set_customer_payment_terms",
            writes.record("TermsArgs")
                .replies(ReplyKind::null)
                .writes({.table = "customers", .finish = Finish::update, .id_path = "customerId", .lease = true}),
            CommandKind::Async, &customer_service::update_customer_payment_terms, db,
            arg<std::int64_t>("customerId"),
            arg<std::int32_t>("terms"));
  table.add("delete_customer",
            writes.record("IdArgs").writes({.table = "customers", .finish = Finish::write, .id_path = "id", .lease = true}),
            CommandKind::Async, &customer_service::delete_customer, db, arg<std::int64_t>("id"));

  // A contact is stamped as its own row and announced as a change of its customer, whose
  // screen shows it; a customer's lease does not hold its contacts.
  table.add("get_customer_contacts", reads.renamed("list_customer_contacts").record("CustomerIdArgs"),
            CommandKind::Sync, &customer_service::load_customer_contacts, db,
            arg<std::int64_t>("customerId"));
  table.add("create_customer_contact",
            writes.record("ContactArgs")
                .writes({.table = "customer_contacts",
                         .finish = Finish::stamp_new,
                         .parent = {.table = "customers", .id_path = "contact.customer_id"}}),
            CommandKind::Sync, &customer_service::insert_customer_contact, db,
            arg<models::CustomerContact>("contact"));
  // Two ids come from the one contact record: its own at "contact.id" and its customer's at
  // "contact.customer_id". The second decides which customer is announced as changed, so it has to
  // be filled in as well.
  table.add("update_customer_contact",
            writes.record("ContactArgs")
                .writes({.table = "customer_contacts",
                         .finish = Finish::stamp,
                         .id_path = "contact.id",
                         .missing_id = {"validation", "Validation error: Contact ID required"},
                         .parent = {.table = "customers", .id_path = "contact.customer_id"}}),
            CommandKind::Sync, &customer_service::update_customer_contact_record, db,
            arg<models::CustomerContact>("contact"));
  // The only argument is the contact's id, so there is no customer id in it for a parent entry to
  // point at.
  table.add("delete_customer_contact",
            writes.record("IdArgs").writes({.table = "customer_contacts", .finish = Finish::none}),
            CommandKind::Sync, &customer_service::delete_customer_contact_row, db, arg<std::int64_t>("id"));

  // Takes just the customer that would be merged away; the survivor plays no part in the counts.
  table.add("preview_customer_merge", reads.record("LoserArgs"), CommandKind::Sync,
            &cc::preview_customer_merge, db, arg<std::int64_t>("loserId"));
  // Both customers' leases and both rows' finishing steps are its host steps'.
  // The survivor is the changed row; the merged customer is finished first, as a row written too.
  table.add("merge_customers",
            writes.record("MergeArgs").writes({.table = "customers",
                                               .finish = Finish::update,
                                               .id_path = "survivorId",
                                               .lease = true,
                                               .parent = {.table = "customers",
                                                          .id_path = "loserId",
                                                          .lease = true,
                                                          .finish = Finish::write}}),
            CommandKind::Sync,
            &customer_merge_service::merge_customers, db, arg<std::int64_t>("survivorId"),
            arg<std::int64_t>("loserId"));
}

}  // namespace velquorn
