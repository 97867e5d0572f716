#pragma once
// The administrators' remote operations on the hosted company's users (the same services as the
// host page's own commands), and the rights a user's rows give a session.
#include <vector>

#include "boundary/boundary_types.h"
#include "services/hosting/company_user_service.h"

namespace velquorn::boundary {

// What a user's administrator flag and grant rows allow: an administrator every area in both;
// anyone else `can_write` as write and read, `can_read` as read; rows naming none of the five
// areas are passed over.
AreaGrants area_grants(bool is_admin, const std::vector<company_user_service::GrantRecord>& grants);

namespace commands::admin {

BoundaryResult list_users(RemoteSession& session, json args);
BoundaryResult create_user(RemoteSession& session, json args);
BoundaryResult set_user_grants(RemoteSession& session, json args);
BoundaryResult set_user_active(RemoteSession& session, json args);
BoundaryResult change_user_password(RemoteSession& session, json args);

}  // namespace commands::admin
}  // namespace velquorn::boundary
