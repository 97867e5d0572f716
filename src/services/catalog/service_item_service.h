#pragma once
// The service item store: reading, numbering and writing rows of `services`. Shared by the service
// commands, the host's service operations, returned checks, opening-balance invoices, the imports
// and the Web Connector client. The store functions hold no rules beyond numbering a blank code;
// callers validate, and callers that need an audit entry write it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"
#include "models/catalog/service.h"

namespace velquorn::service_item_service {

using models::Service;

using models::ServiceFilter;
using models::ServiceListRow;

// The service whose code equals `code` byte for byte (no trimming, case counts), or none.
Result<std::optional<Service>> find_service_by_code(db::Database& db, std::string_view code);

// One service; any failure, a missing row included, is NotFound "Service {id} not found".
Result<Service> load_service(db::Database& db, std::int64_t id);

// Stores a new service and returns its id. A present, non-empty code is stored exactly as given;
// otherwise the code is "SVC-" and the highest id plus one, at least four digits. The record's id
// and times are ignored. A code already in use fails on the column's uniqueness.
Result<std::int64_t> insert_service(db::Database& db, const Service& service);

// The input check of create and update: a name that is not blank, a price that is not negative.
Status validate_service_input(const Service& service);

// Writes every editable field of the stored row (the code as given: empty stays empty, absent
// becomes NULL). Validation "Service ID required" without an id; an id that names no row changes
// nothing and is no error.
Status update_service_row(db::Database& db, const Service& service);

// Removes the row. A service that a document line still refers to is refused by the database's
// foreign key ("FOREIGN KEY constraint failed"); an id that names no row is no error.
Status delete_service_row(db::Database& db, std::int64_t id);

// The list in natural name order, filtered and paged as the filter says.
Result<std::vector<ServiceListRow>> query_services(db::Database& db, const ServiceFilter& filter);

// The audit text of a service: {"code": ..., "name": ...}, a missing code as null.
std::string service_audit_json(const std::optional<std::string>& code, std::string_view name);

// The record screens' changes, each validated and written with its audit row in one
// transaction; create and update answer the stored service, its generated code included. An
// update without an id is refused with the bare text "Service ID required".
Result<Service> create_service(db::Database& db, Service service);
Result<Service> update_service(db::Database& db, Service service);
Status delete_service(db::Database& db, std::int64_t id);

}  // namespace velquorn::service_item_service
