/*
 * Defines the enums, the records that make up a report definition, and the replies for results,
 * saved reports and the schema.
 */
#include "models/reports/custom_report.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_ENUM_DEFINE(FieldKind)
VQ_ENUM_DEFINE(FilterOp)
VQ_ENUM_DEFINE(AggregateFunc)
VQ_ENUM_DEFINE(SortDir)
VQ_RECORD_DEFINE(ReportFilter)
VQ_RECORD_DEFINE(ReportAggregate)
VQ_RECORD_DEFINE(ReportSort)
VQ_RECORD_DEFINE(ReportQuery)
VQ_REPLY_DEFINE(ReportColumn);
VQ_REPLY_DEFINE(ReportResult);
VQ_REPLY_DEFINE(SavedReport);
VQ_REPLY_DEFINE(SchemaField);
VQ_REPLY_DEFINE(SchemaSource);

}  // namespace velquorn::models
