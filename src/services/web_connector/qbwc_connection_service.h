#pragma once
// Web Connector connections, the rows of `qbwc_connections`. The password a program issued is
// stored through the credential service and never read back to the page.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/web_connector/qbwc_connection.h"

namespace velquorn::db {
class Database;
}
namespace velquorn::security {
struct SessionKey;
}

namespace velquorn::qbwc {

// Adds the file's connection, or refreshes the one with the same address and user name (the
// look-up and the write are one hold of the lock, so a pair never gets two rows).
Result<models::QbwcConnection> save_qbwc_connection(db::Database& db,
                                                    const security::SessionKey& key,
                                                    std::string_view content,
                                                    std::string_view password);

// A blank or absent password keeps the stored one.
Result<models::QbwcConnection> update_qbwc_connection_settings(
    db::Database& db, const security::SessionKey& key, std::int64_t id,
    const std::optional<std::string>& password, std::optional<std::int32_t> run_every_minutes,
    bool is_active);

Status delete_qbwc_connection_row(db::Database& db, std::int64_t id);

// Ordered by name, byte order.
Result<std::vector<models::QbwcConnection>> load_qbwc_connections(db::Database& db);

Result<models::QbwcConnection> load_connection(db::Database& db, std::int64_t id);

}  // namespace velquorn::qbwc
