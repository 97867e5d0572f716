/*
 * Defines the service records and reads a Service row through the shared map_row template.
 */
#include "models/catalog/service.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(Service)
VQ_RECORD_DEFINE(ServiceFilter)
VQ_REPLY_DEFINE(ServiceListRow);

Result<Service> map_service_row(const db::Statement& st) { return map_row<Service>(st); }

}  // namespace velquorn::models
