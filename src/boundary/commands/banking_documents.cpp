// Documents drawn on the host for a client to save, print or show: the bytes travel back as
// base64 and the host writes no file. Printing checks numbers or stamps them in the same write
// that draws them, and takes that back when the document is too large to send.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "boundary/commands/banking_handlers.h"
#include "boundary/commands/banking_outside.h"
#include "boundary/commands/handler_args.h"
#include "boundary/runner.h"
#include "services/security/session_secrets.h"
#include "services/security/thread_key.h"
#include "boundary/wire.h"
#include "common/base64.h"
#include "models/banking/bank_register.h"
#include "services/banking/register_check_service.h"
#include "services/documents/check_pdf.h"
#include "services/documents/customer_statement_pdf.h"
#include "services/documents/deposit_slip_pdf.h"
#include "services/giving/giving_pdf.h"
#include "services/documents/invoice_pdf.h"
#include "services/documents/tax_form_copies_pdf.h"
#include "services/documents/vendor_checks_pdf.h"
#include "services/giving/giving_statement_service.h"
#include "services/purchases/vendor_payment_service.h"
#include "services/sales/customer_statement_service.h"

namespace velquorn::boundary::commands::banking {

namespace {

// Shared by the customer statement and the giving statement, so a change here reaches both. The
// dates are declared as text and handed to the services as strings; no handler here parses them or
// compares start with end.
const args::Field kStatementFields[] = {{.name = "customer_id"},
                                        {.name = "start_date", .type = args::Type::text},
                                        {.name = "end_date", .type = args::Type::text}};
// Declared ahead of kStatementsFields because that array takes its address. It describes one
// element of the list, not a member of the arguments.
const args::Field kCustomerIdItem{.name = "item"};
const args::Field kStatementsFields[] = {{.name = "customer_ids", .type = args::Type::list, .item = &kCustomerIdItem},
                                         {.name = "start_date", .type = args::Type::text},
                                         {.name = "end_date", .type = args::Type::text}};
const args::Field kGiftFields[] = {{.name = "source_type", .type = args::Type::text}, {.name = "source_id"}};
const args::Field kPeriodFields[] = {{.name = "start_date", .type = args::Type::text},
                                     {.name = "end_date", .type = args::Type::text}};

}  // namespace

// These four stand outside the unnamed namespace, unlike the kDoc schemas below, so an extern
// declaration in a header can name them. Moved inside it, they would be private to this source
// file.
const args::Schema kStatementArgs{"StatementArgs", kStatementFields};
const args::Schema kStatementsArgs{"StatementsArgs", kStatementsFields};
const args::Schema kGiftArgs{"GiftArgs", kGiftFields};
const args::Schema kPeriodArgs{"PeriodArgs", kPeriodFields};

namespace {

const args::Field kDocCreditFields[] = {{.name = "credit_id"}};
const args::Schema kDocCreditArgs{"CreditIdArgs", kDocCreditFields};
const args::Field kDocIdItem{.name = "item"};
const args::Field kDocYearFields[] = {{.name = "year", .type = args::Type::i32}};
const args::Schema kDocYearArgs{"YearArgs", kDocYearFields};
// Two ways of leaving a field out: an optional one has no default, so render_check_pdf tests it
// before use, while a defaulted one is read straight as a string. default_json holds JSON text,
// which is why a string default carries its own quotes.
const args::Field kDocCheckFields[] = {
    {.name = "payee", .type = args::Type::text},
    {.name = "payee_address", .type = args::Type::text, .presence = args::Presence::optional},
    {.name = "amount", .type = args::Type::f64},
    {.name = "date", .type = args::Type::text},
    {.name = "memo", .type = args::Type::text, .presence = args::Presence::defaulted, .default_json = "\"\""},
    {.name = "check_number", .type = args::Type::text, .presence = args::Presence::defaulted, .default_json = "\"\""},
    {.name = "currency", .type = args::Type::text, .presence = args::Presence::optional}};
const args::Schema kDocCheckArgs{"CheckArgs", kDocCheckFields};
const args::Field kDocIdsFields[] = {{.name = "ids", .type = args::Type::list, .item = &kDocIdItem}};
const args::Schema kDocIdsArgs{"IdsArgs", kDocIdsFields};
const args::Field kDocPrintRegisterFields[] = {
    {.name = "request", .type = args::Type::object, .object_name = "PrintRegisterChecks"}};
const args::Schema kDocPrintRegisterArgs{"PrintRegisterArgs", kDocPrintRegisterFields};

// Takes the builder's Result whole, so a handler can pass the call straight in and a failed
// drawing becomes a boundary error here. Success is a bare JSON string, not an object. Base64
// turns each 3 bytes into 4 characters, so a 300,000-byte PDF travels as 400,000.
BoundaryResult pdf_reply(Result<std::string> pdf) {
  if (!pdf) return std::unexpected(service_error(pdf.error()));
  return json(base64::encode(*pdf));
}

// Keeps the order sent and any duplicates: [7, 3, 7] gives three entries, and an empty list an
// empty vector. The caller must have read the list through its schema first, since get throws on
// an element such as a string or null.
std::vector<std::int64_t> ids_of(const json& list) {
  std::vector<std::int64_t> ids;
  for (const auto& id : list) ids.push_back(id.get<std::int64_t>());
  return ids;
}

// Whether `reply` can go out in one frame; asked before the change it reports is committed.
bool fits(const json& reply) {
  // Writes the real frame and measures it, because the envelope adds to the size of the payload.
  // UINT64_MAX is the largest value the first argument can take, so the measure is made with the
  // widest number. A frame of exactly reply_bytes still fits. Only the two handlers that open a
  // RemoteWrite ask this; the others have no change to take back.
  return wire::write_boundary_reply(UINT64_MAX, BoundaryResult(reply)).size() <= outside_limits().reply_bytes;
}

}  // namespace

// Works in two stages, the figures first and the drawing from them second. pdf_reply sees only the
// second stage's Result, so a failure to build the figures has to be turned into a boundary error
// here.
BoundaryResult render_customer_statement_pdf(RemoteSession& session, json given) {
  auto a = read_args(kStatementArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  db::Database& db = *session.database;
  auto statement = customer_statement_service::build_customer_statement(
      db, (*a)["customer_id"].get<std::int64_t>(), (*a)["start_date"].get<std::string>(),
      (*a)["end_date"].get<std::string>());
  if (!statement) return std::unexpected(service_error(statement.error()));
  return pdf_reply(pdf_service::build_customer_statement_pdf(db, *statement));
}

BoundaryResult render_customer_statements_pdf(RemoteSession& session, json given) {
  auto a = read_args(kStatementsArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  // One call covers every customer in the list and yields one PDF, so the reply is a single string
  // and carries no count, unlike the giving batch.
  return pdf_reply(pdf_service::build_customer_statements_pdf(*session.database, ids_of((*a)["customer_ids"]),
                                                              (*a)["start_date"].get<std::string>(),
                                                              (*a)["end_date"].get<std::string>()));
}

BoundaryResult render_credit_memo_pdf(RemoteSession& session, json given) {
  auto a = read_args(kDocCreditArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  return pdf_reply(pdf_service::build_credit_memo_pdf(*session.database, (*a)["credit_id"].get<std::int64_t>()));
}

// Shares its drawing routine with render_gift_receipt_pdf. Both load a statement and pass it to
// build_giving_pdf, with false here for a period and true there for a single gift, so a change to
// that routine affects both documents.
BoundaryResult render_giving_statement_pdf(RemoteSession& session, json given) {
  auto a = read_args(kStatementArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  db::Database& db = *session.database;
  auto statement = giving::load_giving_statement(db, (*a)["customer_id"].get<std::int64_t>(),
                                                 (*a)["start_date"].get<std::string>(),
                                                 (*a)["end_date"].get<std::string>());
  if (!statement) return std::unexpected(service_error(statement.error()));
  return pdf_reply(pdf_service::build_giving_pdf(db, *statement, false));
}

BoundaryResult render_giving_batch_pdf(RemoteSession& session, json given) {
  auto a = read_args(kPeriodArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  // No customers are named: the period alone decides what goes in. The result holds a count beside
  // the bytes, so the reply is an object built here instead of through pdf_reply, and a client
  // must read its "pdf" member.
  auto batch = pdf_service::build_giving_batch_pdf(*session.database, (*a)["start_date"].get<std::string>(),
                                                   (*a)["end_date"].get<std::string>());
  if (!batch) return std::unexpected(service_error(batch.error()));
  return json{{"count", batch->statements}, {"pdf", base64::encode(batch->pdf)}};
}

BoundaryResult render_gift_receipt_pdf(RemoteSession& session, json given) {
  auto a = read_args(kGiftArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  db::Database& db = *session.database;
  // The gift is found by type and id together, so the id alone does not identify it. The type is
  // passed on as sent, and an error from the lookup comes back as a service error.
  auto statement =
      giving::load_gift_receipt(db, (*a)["source_type"].get<std::string>(), (*a)["source_id"].get<std::int64_t>());
  if (!statement) return std::unexpected(service_error(statement.error()));
  return pdf_reply(pdf_service::build_giving_pdf(db, *statement, true));
}

BoundaryResult render_deposit_slip_pdf(RemoteSession& session, json given) {
  auto a = read_args(args::kIdArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  return pdf_reply(pdf_service::draw_deposit_slip_pdf(*session.database, (*a)["id"].get<std::int64_t>()));
}

BoundaryResult render_1099nec_pdf(RemoteSession& session, json given) {
  auto a = read_args(kDocYearArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  // The local owns the key until the drawing is done; the builder gets only a bare pointer and
  // must not be given one that outlives this call.
  const auto key = credential_service::session_key_for_thread();
  return pdf_reply(pdf_service::build_1099nec_pdf(*session.database, (*a)["year"].get<std::int32_t>(), key.get()));
}

// Draws from the values sent, not from a stored payment. No RemoteWrite is opened, so this handler
// marks nothing as printed and announces nothing, and check_number goes to the drawing just as the
// client gave it.
BoundaryResult render_check_pdf(RemoteSession& session, json given) {
  auto a = read_args(kDocCheckArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  // Both optional fields may be null, and get<std::string> throws on null, hence the is_string
  // tests below. The references point into *a, which must stay alive until the PDF is built.
  const json& address = (*a)["payee_address"];
  const json& currency = (*a)["currency"];
  return pdf_reply(pdf_service::generate_single_check_pdf(
      *session.database, (*a)["payee"].get<std::string>(), address.is_string() ? address.get<std::string>() : "",
      (*a)["amount"].get<double>(), (*a)["date"].get<std::string>(), (*a)["memo"].get<std::string>(),
      (*a)["check_number"].get<std::string>(), currency.is_string() ? currency.get<std::string>() : ""));
}

// Whatever arguments arrive are ignored; the database is the drawing's only input.
BoundaryResult render_check_alignment_test_pdf(RemoteSession& session, json) {
  return pdf_reply(pdf_service::generate_check_alignment_test_pdf(*session.database));
}

// Drawing, marking and the size check all happen inside one write, and every return before commit
// leaves the payments' marks uncommitted. The order matters: draw, mark, measure, announce,
// commit, and only then reply.
BoundaryResult render_vendor_checks_pdf(RemoteSession& session, json given) {
  auto a = read_args(kDocIdsArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  const auto ids = ids_of((*a)["ids"]);
  // From here on the work goes through write.database() and not session.database, so that the
  // drawing and the marks belong to the same write.
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  auto pdf = pdf_service::generate_vendor_checks_pdf(write.database(), ids);
  if (!pdf) return std::unexpected(service_error(pdf.error()));
  // Marked only after the drawing has succeeded, so a failed PDF returns before any mark is made.
  if (auto r = vendor_payment_service::mark_vendor_payments_printed(write.database(), ids); !r)
    return std::unexpected(service_error(r.error()));
  json reply = base64::encode(*pdf);
  // Must stay ahead of commit. Otherwise checks could be recorded as printed while their document
  // was too large to reach the client.
  if (!fits(reply)) return std::unexpected(too_large_error());
  // One announcement for each id in the list, so an id sent twice is announced twice.
  for (const auto id : ids) write.announce("vendor_payments", id);
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return reply;
}

// Differs from the vendor checks in that preparation comes before drawing, because the PDF is
// drawn from the checks that prepare_register_checks returns. The same list then feeds the reply
// and the announcements, so the paper, the reported numbers and the changed entries agree.
BoundaryResult render_register_checks_pdf(RemoteSession& session, json given) {
  auto request = read_member<models::PrintRegisterChecks>(kDocPrintRegisterArgs, given, "request");
  if (!request) return std::unexpected(std::move(request.error()));
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  auto checks = register_check_service::prepare_register_checks(write.database(), *request);
  if (!checks) return std::unexpected(service_error(checks.error()));
  // A failed drawing returns with the write uncommitted, so numbers stamped during preparation do
  // not stay behind.
  auto pdf = pdf_service::generate_register_checks_pdf(write.database(), *checks);
  if (!pdf) return std::unexpected(service_error(pdf.error()));
  // Tells the client which number went with which entry, in the order the checks were prepared. A
  // check with reference "1042" on entry 88 gives check_number "1042" and journal_entry_id 88; one
  // without a reference gives empty text. Starting from json::array() makes zero checks an empty
  // list instead of null.
  json printed = json::array();
  for (const auto& check : *checks)
    printed.push_back({{"check_number", check.entry.reference.value_or("")}, {"journal_entry_id", check.journal_entry_id}});
  json reply = {{"pdf", base64::encode(*pdf)}, {"printed", std::move(printed)}};
  // The numbers stand only with a document the client receives.
  if (!fits(reply)) return std::unexpected(too_large_error());
  // Each entry is announced by itself, but the bank account just once, however many checks were
  // drawn on it.
  for (const auto& check : *checks) write.announce("journal_entries", check.journal_entry_id);
  write.announce("bank_accounts", request->bank_account_id);
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return reply;
}

}  // namespace velquorn::boundary::commands::banking
