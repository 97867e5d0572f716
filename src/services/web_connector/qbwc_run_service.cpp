#include "services/web_connector/qbwc_run_service.h"

#include <fmt/format.h>

#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "common/ascii.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "services/company/company_settings_service.h"
#include "services/web_connector/qbwc_connection_service.h"
#include "services/web_connector/qbwc_file.h"
#include "services/web_connector/qbwc_soap.h"
#include "services/security/credential_service.h"

namespace velquorn::qbwc {

namespace {

// One run of a connection in one open company at a time. The company is told apart by its open
// database object, so the same id in two companies never collides.
class RunningConnections {
 public:
  bool try_add(const db::Database* db, std::int64_t id) {
    std::lock_guard lock(mutex_);
    return running_.emplace(db, id).second;
  }
  void remove(const db::Database* db, std::int64_t id) {
    std::lock_guard lock(mutex_);
    running_.erase({db, id});
  }

 private:
  std::mutex mutex_;
  std::set<std::pair<const db::Database*, std::int64_t>> running_;
};

RunningConnections& running_connections() {
  static RunningConnections set;
  return set;
}

class RunningPair {
 public:
  RunningPair(const db::Database* db, std::int64_t id) : db_(db), id_(id) {}
  RunningPair(const RunningPair&) = delete;
  RunningPair& operator=(const RunningPair&) = delete;
  ~RunningPair() { running_connections().remove(db_, id_); }

 private:
  const db::Database* db_;
  std::int64_t id_;
};

QbwcRunResult result(std::string status, std::string message,
                     std::vector<QbwcOutcome> outcomes = {}) {
  return QbwcRunResult{std::move(status), std::move(message), std::move(outcomes)};
}

std::string company_file_name(db::Database& db) {
  auto settings = company_settings_service::load_company_settings(db);
  return (settings ? settings->company_name : std::string()) + ".QBW";
}

// The session proper, from the client version to closing; what it returns is stored.
QbwcRunResult exchange(const soap::Client& client, db::Database& db,
                       const models::QbwcConnection& connection, const std::string& password) {
  const std::string& app = connection.app_name;
  if (auto version = soap::client_version(client, kClientVersion)) {
    const std::string_view answer = *version;
    if (answer.starts_with("E:"))
      return result("error", fmt::format("{} won't work with this connection: {}", app,
                                         answer.substr(2)));
  }

  auto signed_in = soap::authenticate(client, connection.username, password);
  if (!signed_in) return result("error", std::move(signed_in.error()));
  const std::string ticket = signed_in->empty() ? std::string() : signed_in->front();
  if (signed_in->size() >= 2) {
    const std::string& second = (*signed_in)[1];
    if (second == "busy")
      return result("error", fmt::format("{} is busy; it will be tried again later.", app));
    if (second == "nvu")
      return result("error", fmt::format("{} refused the user name or password.", app));
    if (second == "none") {
      (void)soap::close_connection(client, ticket);
      return result("nothing", "Nothing to bring in.");
    }
  }

  const std::string file_name = company_file_name(db);
  std::vector<QbwcOutcome> outcomes;
  ProcessorContext context{outcomes, db, connection.id.value_or(0)};
  const std::string hcp_answer = process_qbxml_request(context, kHcpRequest);
  outcomes.clear();

  std::optional<std::string> last_error;
  std::optional<std::string> nothing_message;
  for (int cycle = 1; cycle <= kMostCycles; ++cycle) {
    auto request = soap::send_request_xml(client, ticket, cycle == 1 ? hcp_answer : std::string(),
                                          file_name, "US", "13", "0");
    if (!request) {
      last_error = std::move(request.error());
      break;
    }
    if (request->empty()) {
      if (auto why = soap::get_last_error(client, ticket);
          why && !why->empty() && !ascii::equal_ignoring_case(*why, "NoOp"))
        nothing_message = std::move(*why);
      break;
    }
    const std::string answer = process_qbxml_request(context, *request);
    auto percent =
        answer.empty()
            ? soap::receive_response_xml(
                  client, ticket, "", "0x80040400",
                  "QuickBooks found an error when parsing the provided XML text stream.")
            : soap::receive_response_xml(client, ticket, answer, "", "");
    if (!percent) {
      last_error = std::move(percent.error());
      break;
    }
    if (*percent < 0) {
      auto why = soap::get_last_error(client, ticket);
      last_error = why && !why->empty() ? std::move(*why)
                                        : fmt::format("{} reported an error.", app);
      break;
    }
    if (*percent >= 100) break;
  }
  (void)soap::close_connection(client, ticket);

  return summarise(std::move(outcomes), std::move(last_error), std::move(nothing_message));
}

}  // namespace

QbwcRunResult summarise(std::vector<QbwcOutcome> outcomes, std::optional<std::string> last_error,
                        std::optional<std::string> nothing_message) {
  int done = 0;
  int refused = 0;
  for (const QbwcOutcome& o : outcomes) {
    if (o.status_code == 0) ++done;
    if (o.status_code >= 3000 || o.status_code == 1000) ++refused;
  }
  if (last_error) return result("error", std::move(*last_error), std::move(outcomes));
  if (refused > 0)
    return result("error",
                  fmt::format("{} done, {} refused \u2014 see the list for why.", done, refused),
                  std::move(outcomes));
  if (!outcomes.empty())
    return result("ok", fmt::format("{} brought in.", done), std::move(outcomes));
  return result("nothing", nothing_message.value_or("Nothing to bring in."));
}

Result<QbwcRunResult> run_connection(SoapTransport& transport, db::Database& db,
                                     const security::SessionKey& key, std::int64_t id) {
  if (!running_connections().try_add(&db, id))
    return result("busy", "This connection is already syncing.");
  RunningPair pair(&db, id);

  auto connection = load_connection(db, id);
  if (!connection) return fail(std::move(connection.error()));
  std::string stored;
  {
    auto conn = db.lock();
    auto read = db::one_row(db::query_one(
        conn, "SELECT COALESCE(password, '') FROM qbwc_connections WHERE id = ?1",
        [](const db::Statement& st) { return st.get_text(0); }, id));
    if (!read) return fail(std::move(read.error()));
    stored = std::move(*read);
  }
  const std::string password = credential_service::decrypt_if_encrypted(db, key, stored);

  QbwcRunResult outcome;
  if (auto refused = check_app_url(connection->app_url)) {
    outcome = result("error", std::move(*refused));
  } else if (password.empty()) {
    outcome = result("error", "No password is saved for this connection.");
  } else {
    const soap::Client client{connection->app_url, transport};
    outcome = exchange(client, db, *connection, password);
  }

  auto conn = db.lock();
  if (auto s = db::execute(conn,
                           "UPDATE qbwc_connections SET last_run_at = datetime('now'), "
                           "last_status = ?1, last_message = ?2 WHERE id = ?3",
                           outcome.status, outcome.message, id);
      !s)
    return fail(std::move(s.error()));
  return outcome;
}

Result<std::vector<std::int64_t>> due_connection_ids(db::Database& db) {
  auto conn = db.lock();
  return db::query_all(
      conn,
      "SELECT id FROM qbwc_connections WHERE is_active = 1 AND run_every_minutes IS NOT NULL "
      "AND password IS NOT NULL AND password != '' AND (last_run_at IS NULL OR "
      "datetime(last_run_at, '+' || run_every_minutes || ' minutes') <= datetime('now'))",
      [](const db::Statement& st) { return st.get_int64(0); });
}

Result<std::vector<std::pair<std::int64_t, QbwcRunResult>>> run_due_connections(
    SoapTransport& transport, db::Database& db, const security::SessionKey& key) {
  auto ids = due_connection_ids(db);
  if (!ids) return fail(std::move(ids.error()));
  std::vector<std::pair<std::int64_t, QbwcRunResult>> results;
  for (const std::int64_t id : *ids) {
    auto run = run_connection(transport, db, key, id);
    if (!run) return fail(std::move(run.error()));
    results.emplace_back(id, std::move(*run));
  }
  return results;
}

}  // namespace velquorn::qbwc
