/*
 * Answers four remote reads of reference data: the company settings and three filtered lists. A
 * list operation has filter_of check the arguments, picks the filter's values out with member,
 * hands them to the service as a typed filter and turns the outcome into a reply through
 * list_reply. A refused argument ends the call before the database is read. The schemas come in
 * two layers, one for the filter's own members and one for the `{ filter }` around it.
 */
#include "boundary/lookups.h"

#include <utility>

#include "boundary/remote_args.h"
#include "models/company/company_settings.h"
#include "models/sales_tax/sales_tax.h"
#include "services/company/company_settings_service.h"
#include "services/sales_tax/tax_jurisdiction_service.h"
#include "services/tracking/tracking_service.h"

namespace velquorn::boundary::commands::lookups {

namespace {

using args::Field;
using args::Presence;
using args::Schema;
using args::Type;

// Optional and not defaulted, so that an is_active left out stays distinct from one sent as false.
constexpr Field kJurisdictionFilterFields[] = {
    {.name = "is_active", .type = Type::boolean, .presence = Presence::optional},
    {.name = "jurisdiction_type", .type = Type::text, .presence = Presence::optional},
    {.name = "state_code", .type = Type::text, .presence = Presence::optional},
};
constexpr Field kClassFilterFields[] = {
    {.name = "search", .type = Type::text, .presence = Presence::optional},
    {.name = "is_active", .type = Type::boolean, .presence = Presence::optional},
    {.name = "parent_id", .type = Type::i64, .presence = Presence::optional},
};
constexpr Field kLocationFilterFields[] = {
    {.name = "search", .type = Type::text, .presence = Presence::optional},
    {.name = "is_active", .type = Type::boolean, .presence = Presence::optional},
};
// The argument fields below keep the address of these filter schemas, so they have to be named
// objects that live as long as the program, declared before the fields that point at them.
const Schema kJurisdictionFilter{"TaxJurisdictionFilter", kJurisdictionFilterFields};
const Schema kClassFilter{"ClassFilter", kClassFilterFields};
const Schema kLocationFilter{"LocationFilter", kLocationFilterFields};

// Each list takes `{ filter }`, the filter empty when absent or null.
const Field kJurisdictionArgFields[] = {{.name = "filter", .type = Type::record, .presence = Presence::defaulted,
                                         .default_json = "{}", .record = &kJurisdictionFilter}};
const Field kClassArgFields[] = {{.name = "filter", .type = Type::record, .presence = Presence::defaulted,
                                  .default_json = "{}", .record = &kClassFilter}};
const Field kLocationArgFields[] = {{.name = "filter", .type = Type::record, .presence = Presence::defaulted,
                                     .default_json = "{}", .record = &kLocationFilter}};
const Schema kJurisdictionListArgs{"JurisdictionListArgs", kJurisdictionArgFields};
const Schema kClassListArgs{"ClassListArgs", kClassArgFields};
const Schema kLocationListArgs{"LocationListArgs", kLocationArgFields};

// A filter's member as read: absent (a defaulted, empty filter holds none) or null sets nothing.
template <class T>
std::optional<T> member(const json& filter, const char* name) {
  // The name must be spelt as in the schema's fields: a misspelt one is simply not found, and the
  // condition drops out of the filter without an error. T must suit the declared type as well,
  // std::string for Type::text and std::int64_t for Type::i64, since get throws on a mismatch.
  const auto it = filter.find(name);
  if (it == filter.end() || it->is_null()) return std::nullopt;
  return it->get<T>();
}

// The filter of `{ filter }` as read, or the reader's refusal.
std::expected<json, BoundaryError> filter_of(const Schema& schema, const json& given) {
  auto read = args::read(schema, given);
  if (!read) return std::unexpected(invalid_args(std::move(read.error())));
  // The member is there even when the caller sent no filter, because the schema defaults it to an
  // empty object.
  return std::move((*read)["filter"]);
}

template <class T>
BoundaryResult list_reply(Result<T> rows) {
  // A failure of the service becomes an error reply here, so the list operations need no check of
  // their own after the call.
  if (!rows) return std::unexpected(service_error(rows.error()));
  return json(*rows);
}

}  // namespace

// Takes no arguments; whatever the caller sends is ignored, not refused.
BoundaryResult get_company_settings(RemoteSession& session, json) {
  auto settings = company_settings_service::load_company_settings(*session.database);
  if (!settings) return std::unexpected(service_error(settings.error()));
  return json(*settings);
}

BoundaryResult get_tax_jurisdictions(RemoteSession& session, json given) {
  auto f = filter_of(kJurisdictionListArgs, given);
  if (!f) return std::unexpected(std::move(f.error()));
  // The values are matched to the filter's members by position. The last two are both optional
  // strings, so swapping them would still compile and would search states by jurisdiction type.
  models::TaxJurisdictionFilter filter{member<bool>(*f, "is_active"), member<std::string>(*f, "jurisdiction_type"),
                                       member<std::string>(*f, "state_code")};
  return list_reply(tax_jurisdiction_service::list_tax_jurisdictions(*session.database, filter));
}

BoundaryResult get_classes(RemoteSession& session, json given) {
  auto f = filter_of(kClassListArgs, given);
  if (!f) return std::unexpected(std::move(f.error()));
  // Here the text comes first and the flag second, the reverse of the jurisdiction filter. A null
  // parent_id counts as not given, so it cannot be used to ask for the classes that have no
  // parent.
  tracking_service::ClassFilter filter{member<std::string>(*f, "search"), member<bool>(*f, "is_active"),
                                       member<std::int64_t>(*f, "parent_id")};
  return list_reply(tracking_service::query_classes(*session.database, filter));
}

BoundaryResult get_locations(RemoteSession& session, json given) {
  auto f = filter_of(kLocationListArgs, given);
  if (!f) return std::unexpected(std::move(f.error()));
  // For `{"filter": {"search": "north"}}` this holds "north" and an unset is_active; for `{}` both
  // are unset.
  tracking_service::LocationFilter filter{member<std::string>(*f, "search"), member<bool>(*f, "is_active")};
  return list_reply(tracking_service::list_locations(*session.database, filter));
}

}  // namespace velquorn::boundary::commands::lookups
