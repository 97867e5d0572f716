#pragma once
// One Web Connector session with an outside program, held in QuickBooks' place: sign in with the
// password the program issued, take its qbXML requests one at a time, answer each from the books
// and store how the run ended on the connection. Trouble with the outside program is never an
// error here: it is the run's result.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "services/web_connector/qbwc_handler.h"

namespace velquorn::db {
class Database;
}
namespace velquorn::security {
struct SessionKey;
}

namespace velquorn::qbwc {

class SoapTransport;

using models::QbwcRunResult;

inline constexpr int kMostCycles = 2000;
inline constexpr std::string_view kClientVersion = "2.3.0.215";
// The Host, Company and Preferences queries whose answer goes with the first request.
inline constexpr std::string_view kHcpRequest =
    R"(<?qbxml version="13.0"?><QBXML><QBXMLMsgsRq onError="continueOnError">)"
    R"(<HostQueryRq requestID="1"/><CompanyQueryRq requestID="2"/>)"
    R"(<PreferencesQueryRq requestID="3"/></QBXMLMsgsRq></QBXML>)";

// How a run that got past signing in ends: the first error heard, else any request refused
// (a code of 3000 or more, or 1000), else what was done, else nothing.
QbwcRunResult summarise(std::vector<QbwcOutcome> outcomes,
                                std::optional<std::string> last_error,
                                std::optional<std::string> nothing_message);

// Runs one connection whether or not it is switched on. A second run of a connection while one
// is going answers "busy" at once. The error is for a connection that cannot be loaded or a
// result that cannot be stored.
Result<QbwcRunResult> run_connection(SoapTransport& transport, db::Database& db,
                                             const security::SessionKey& key, std::int64_t id);

// The connections the schedule runs now: on, with an interval and a password, and never run or
// last run at least that interval ago.
Result<std::vector<std::int64_t>> due_connection_ids(db::Database& db);

// Runs every due connection, one after another; the first run that fails ends the call.
Result<std::vector<std::pair<std::int64_t, QbwcRunResult>>> run_due_connections(
    SoapTransport& transport, db::Database& db, const security::SessionKey& key);

}  // namespace velquorn::qbwc
