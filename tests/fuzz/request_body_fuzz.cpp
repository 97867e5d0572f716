// A command call's body as the loopback server receives it: read by the one reader of request
// bodies (strict JSON, no repeated key, nesting bounded), then decoded by the command table for
// commands declared with the arguments of a few real ones: whole numbers of several widths,
// amounts, flags, texts, lists of ids, file bytes as base64, optional arguments, and records with lists
// of records in them (a received payment with its applications and credits, a deposit with its
// items and fees, a bank line's categorization with its splits). Their functions answer what they
// were given, so no database is touched: the reading and decoding are what is tried.
//
// Every call must be answered: a refusal is a sentence, and an answer is JSON that the strict
// reader takes back.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_table.h"
#include "app/request_body.h"
#include "common/file_bytes.h"
#include "common/json.h"
#include "common/json_depth.h"
#include "fuzz/fuzz_target.h"
#include "models/banking/bank_categorize.h"
#include "models/sales/money_in.h"

namespace {

using namespace velquorn;
using app::arg;
using app::CommandKind;
using app::opt;

const app::CommandTable& commands() {
  static const app::CommandTable table = [] {
    app::CommandTable t;
    t.add("create_deposit", {Area::banking, app::Effect::write}, CommandKind::Async,
          [](models::NewDeposit deposit) { return json(deposit); }, arg<models::NewDeposit>("deposit"));
    t.add("receive_customer_payment", {Area::sales, app::Effect::write}, CommandKind::Async,
          [](models::NewReceivedPayment payment) { return json(payment); },
          arg<models::NewReceivedPayment>("payment"));
    t.add("categorize_bank_transaction", {Area::banking, app::Effect::write}, CommandKind::Async,
          [](models::CategorizeTransactionRequest request) { return json(request); },
          arg<models::CategorizeTransactionRequest>("request"));
    t.add("reverse_journal_entry", {Area::books, app::Effect::write}, CommandKind::Async,
          [](std::int64_t id, std::string date, std::optional<std::string> memo) {
            return json{{"id", id}, {"date", date}, {"memo", memo}};
          },
          arg<std::int64_t>("entryId"), arg<std::string>("date"), opt<std::string>("memo"));
    t.add("create_pay_run", {Area::payroll, app::Effect::write}, CommandKind::Async,
          [](std::string start, std::string end, std::string pay_date,
             std::optional<std::vector<std::int64_t>> employees, std::optional<bool> off_cycle) {
            return json{{"start", start}, {"end", end}, {"payDate", pay_date},
                        {"employeeIds", employees}, {"offCycle", off_cycle}};
          },
          arg<std::string>("payPeriodStart"), arg<std::string>("payPeriodEnd"),
          arg<std::string>("payDate"), opt<std::vector<std::int64_t>>("employeeIds"),
          opt<bool>("offCycle"));
    t.add("parse_state_tax_excel_bytes", {Area::payroll, app::Effect::read}, CommandKind::Sync,
          [](file_bytes::FileBytes file, std::string state, std::int32_t year) {
            return json{{"bytes", file.bytes ? json(file.bytes->size()) : json(file.bytes.error().message)},
                        {"state", state},
                        {"year", year}};
          },
          arg<file_bytes::FileBytes>("bytesBase64"), arg<std::string>("stateCode"),
          arg<std::int32_t>("taxYear"));
    t.add("adjust_stock", {Area::sales, app::Effect::write}, CommandKind::Async,
          [](std::int64_t product, double change, std::string type, std::optional<std::string> notes) {
            return json{{"product", product}, {"change", change}, {"type", type}, {"notes", notes}};
          },
          arg<std::int64_t>("productId"), arg<double>("quantityChange"),
          arg<std::string>("adjustmentType"), opt<std::string>("notes"));
    t.add("get_bank_accounts", {Area::banking, app::Effect::read}, CommandKind::Async, [] { return json::array(); });
    t.freeze();
    return t;
  }();
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto payload = app::payload_from_body("application/json", body);
  if (!payload) {
    if (payload.error().message.empty()) std::abort();
    return 0;
  }
  for (const auto& entry : commands().entries()) {
    app::CommandCall call;
    call.name = std::string(entry.name);
    call.payload = *payload;
    app::CommandReply reply;
    try {
      reply = entry.run(call, app::StateRegistry{});
    } catch (...) {
      std::abort();  // no exception leaves the table
    }
    if (reply.body.empty()) std::abort();
    if (reply.ok && !parse_json_without_repeated_keys(reply.body).value) std::abort();
  }
  return 0;
}
