#pragma once
// Receipts and attachments through the host: uploads stored under names the host makes,
// downloads read only after the row is found and access granted, and never a file larger than a
// reply can carry.
#include "boundary/boundary_types.h"

namespace velquorn::boundary::commands::files {

BoundaryResult get_receipt_image(RemoteSession& session, json args);
BoundaryResult upload_receipt(RemoteSession& session, json args);
BoundaryResult delete_receipt(RemoteSession& session, json args);
BoundaryResult get_attachments(RemoteSession& session, json args);
BoundaryResult upload_attachment(RemoteSession& session, json args);
BoundaryResult download_attachment(RemoteSession& session, json args);
BoundaryResult delete_attachment(RemoteSession& session, json args);

}  // namespace velquorn::boundary::commands::files
