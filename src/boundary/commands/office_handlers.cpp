#include "boundary/commands/office_handlers.h"

#include <string_view>
#include <utility>

#include "boundary/commands/handler_args.h"
#include "boundary/remote_args.h"
#include "boundary/runner.h"
#include "models/company/company_settings.h"
#include "models/mileage/mileage.h"
#include "models/purchases/vendor_credit.h"
#include "models/sales/money_in.h"
#include "models/sales/payments.h"
#include "services/banking/deposit_service.h"
#include "services/company/company_settings_service.h"
#include "services/mileage/mileage_service.h"
#include "services/payroll/payroll_form_service.h"
#include "services/sales/credit_service.h"
#include "services/sales/customer_merge_service.h"
#include "services/sales/sales_receipt_service.h"

namespace velquorn::boundary::commands::office {

namespace {

const args::Field kReimburseFields[] = {
    {.name = "request", .type = args::Type::object, .object_name = "ReimburseMileageRequest"}};
const args::Schema kReimburseArgs{"ReimburseArgs", kReimburseFields};
const args::Field kMergeFields[] = {{.name = "survivor_id"}, {.name = "loser_id"}};
const args::Schema kMergeArgs{"MergeArgs", kMergeFields};
const args::Field kNewDepositFields[] = {{.name = "deposit", .type = args::Type::object, .object_name = "NewDeposit"}};
const args::Schema kNewDepositArgs{"NewDepositArgs", kNewDepositFields};
const args::Field kReceiptFields[] = {{.name = "receipt", .type = args::Type::object, .object_name = "SalesReceipt"}};
const args::Schema kReceiptArgs{"ReceiptArgs", kReceiptFields};
const args::Field kPrepaymentFields[] = {
    {.name = "prepayment", .type = args::Type::object, .object_name = "VendorPrepayment"}};
const args::Schema kPrepaymentArgs{"PrepaymentArgs", kPrepaymentFields};
const args::Field kSettingsFields[] = {
    {.name = "settings", .type = args::Type::object, .object_name = "CompanySettings"}};
const args::Schema kSettingsArgs{"CompanySettingsArgs", kSettingsFields};
const args::Field kTaxYearFields[] = {{.name = "tax_year", .type = args::Type::i32}};
const args::Schema kTaxYearArgs{"TaxYearArgs", kTaxYearFields};

// A new row made by `make` (answering its id and the reply), finished as `finish` on `table`,
// then the other row it touched announced: all one remote write.
template <class Make>
BoundaryResult made_then_announced(RemoteSession& session, Finish finish, std::string_view table,
                                   std::string_view other_table, Make&& make) {
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  std::int64_t id = 0;
  std::int64_t other = 0;
  json reply;
  if (auto r = make(write.database(), id, other, reply); !r) return std::unexpected(service_error(r.error()));
  if (auto r = write.finish(finish, table, id); !r) return std::unexpected(std::move(r.error()));
  write.announce(other_table, other);
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return reply;
}

}  // namespace

BoundaryResult reimburse_mileage_entries(RemoteSession& session, json given) {
  auto request = read_member<models::ReimburseMileageRequest>(kReimburseArgs, given, "request");
  if (!request) return std::unexpected(std::move(request.error()));
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  auto paid = mileage_service::post_mileage_reimbursement(write.database(), *request);
  if (!paid) return std::unexpected(service_error(paid.error()));
  if (auto r = write.finish(Finish::write, "journal_entries", paid->journal_entry_id); !r)
    return std::unexpected(std::move(r.error()));
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return json(*paid);
}

BoundaryResult merge_customers(RemoteSession& session, json given) {
  auto read = read_args(kMergeArgs, given);
  if (!read) return std::unexpected(std::move(read.error()));
  const auto survivor = (*read)["survivor_id"].get<std::int64_t>();
  const auto loser = (*read)["loser_id"].get<std::int64_t>();
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  for (const auto id : {survivor, loser})
    if (auto r = write.check_not_held_by_other("customers", id); !r) return std::unexpected(std::move(r.error()));
  if (auto r = customer_merge_service::merge_customers(write.database(), survivor, loser); !r)
    return std::unexpected(service_error(r.error()));
  if (auto r = write.finish(Finish::write, "customers", loser); !r) return std::unexpected(std::move(r.error()));
  if (auto r = write.finish(Finish::update, "customers", survivor); !r) return std::unexpected(std::move(r.error()));
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return json(nullptr);
}

BoundaryResult create_deposit(RemoteSession& session, json given) {
  auto deposit = read_member<models::NewDeposit>(kNewDepositArgs, given, "deposit");
  if (!deposit) return std::unexpected(std::move(deposit.error()));
  return made_then_announced(session, Finish::write, "deposits", "bank_accounts",
                             [&](db::Database& db, std::int64_t& id, std::int64_t& other, json& reply) -> Status {
                               auto made = deposit_service::record_deposit(db, *deposit);
                               if (!made) return fail(made.error());
                               id = made->id;
                               other = made->bank_account_id;
                               reply = *made;
                               return {};
                             });
}

BoundaryResult create_sales_receipt(RemoteSession& session, json given) {
  auto receipt = read_member<models::SalesReceipt>(kReceiptArgs, given, "receipt");
  if (!receipt) return std::unexpected(std::move(receipt.error()));
  return made_then_announced(session, Finish::write, "sales_receipts", "customers",
                             [&](db::Database& db, std::int64_t& id, std::int64_t& other, json& reply) -> Status {
                               auto made = sales_receipt_service::record_sales_receipt(db, std::move(*receipt));
                               if (!made) return fail(made.error());
                               id = made->id.value_or(0);
                               other = made->customer_id;
                               reply = *made;
                               return {};
                             });
}

BoundaryResult record_vendor_prepayment(RemoteSession& session, json given) {
  auto prepayment = read_member<models::VendorPrepayment>(kPrepaymentArgs, given, "prepayment");
  if (!prepayment) return std::unexpected(std::move(prepayment.error()));
  const std::int64_t bank_account = prepayment->bank_account_id;
  return made_then_announced(session, Finish::create, "vendor_credits", "bank_accounts",
                             [&](db::Database& db, std::int64_t& id, std::int64_t& other, json& reply) -> Status {
                               auto made = credit_service::record_prepayment(db, std::move(*prepayment));
                               if (!made) return fail(made.error());
                               id = *made;
                               other = bank_account;
                               reply = *made;
                               return {};
                             });
}

BoundaryResult update_company_settings(RemoteSession& session, json given) {
  auto sent = read_member<models::CompanySettings>(kSettingsArgs, given, "settings");
  if (!sent) return std::unexpected(std::move(sent.error()));
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  db::Database& db = write.database();
  auto stored = company_settings_service::load_company_settings(db);
  if (!stored) return std::unexpected(service_error(stored.error()));
  // The logo is a file of the host's: no client names one.
  sent->logo_path = stored->logo_path;
  auto saved = company_settings_service::update_company_settings(db, *sent);
  if (!saved) return std::unexpected(service_error(saved.error()));
  if (auto r = write.finish(Finish::light, "company_settings", 1); !r) return std::unexpected(std::move(r.error()));
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return json(*saved);
}

BoundaryResult get_efile_mandate_status(RemoteSession& session, json given) {
  if (!session.grants.can_read(Area::payroll) && !session.grants.can_read(Area::purchasing))
    return std::unexpected(BoundaryError::make("not_permitted", "You don't have access to Payroll or Purchasing."));
  auto read = read_args(kTaxYearArgs, given);
  if (!read) return std::unexpected(std::move(read.error()));
  auto status = payroll_form_service::count_information_returns(*session.database, (*read)["tax_year"].get<std::int32_t>());
  if (!status) return std::unexpected(service_error(status.error()));
  return json(*status);
}

}  // namespace velquorn::boundary::commands::office
