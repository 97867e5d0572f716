#include "boundary/news.h"

#include "boundary/company_host_records.h"
#include "boundary/operation_table.h"
#include "boundary/remote_args.h"

namespace velquorn::boundary::news {

namespace {
constexpr args::Field kCatchUpFields[] = {
    {.name = "seen", .type = args::Type::u64, .presence = args::Presence::defaulted, .default_json = "0"}};
const args::Schema kCatchUpArgs{"CatchUpArgs", kCatchUpFields};
}  // namespace

void publish(CompanyHostRecords& host, Notice notice) {
  host.with_news([&](NewsRing& ring) {
    notice.seq = ring.next_seq++;
    ring.notices.push_back(std::move(notice));
    while (ring.notices.size() > NewsRing::kCapacity) ring.notices.pop_front();
  });
}

void publish_row_changed(CompanyHostRecords& host, std::string_view table, std::int64_t id) {
  publish(host, Notice::row_changed(std::string(table), id));
}

void publish_records_freed(CompanyHostRecords& host, std::string_view table, std::span<const std::int64_t> ids) {
  for (const auto id : ids) publish(host, Notice::record_freed(std::string(table), id));
}

json notice_json(const Notice& n) {
  json v = json::object();
  v["seq"] = n.seq;
  v["kind"] = notice_kind_word(n.kind);
  switch (n.kind) {
    case NoticeKind::row_changed:
    case NoticeKind::record_freed:
      v["table"] = n.table;
      v["id"] = n.id;
      break;
    case NoticeKind::record_busy:
      v["table"] = n.table;
      v["id"] = n.id;
      v["holder"] = n.holder;
      break;
    case NoticeKind::maintenance_on:
      v["holder"] = n.holder;
      break;
    case NoticeKind::maintenance_off:
      break;
  }
  return v;
}

bool visible_to(const RemoteSession& session, const Notice& notice) {
  if (session.grants.admin) return true;
  if (notice.kind == NoticeKind::maintenance_on || notice.kind == NoticeKind::maintenance_off) return true;
  const auto area = leases::lease_area(notice.table);
  return area && session.grants.can_read(*area);
}

BoundaryResult catch_up(RemoteSession& session, json given) {
  auto read = args::read(kCatchUpArgs, given);
  if (!read) return std::unexpected(commands::invalid_args(std::move(read.error())));
  const std::uint64_t seen = (*read)["seen"].get<std::uint64_t>();
  // Only the visible notices are copied under the lock; their JSON is built after it.
  std::vector<Notice> found;
  std::uint64_t latest = 0;
  bool start_over = false;
  session.host->with_news([&](const NewsRing& ring) {
    latest = ring.latest();
    start_over = seen > latest || (seen < latest && seen + 1 < ring.oldest());
    if (start_over || seen == latest) return;
    // Numbers are consecutive, so the first notice after `seen` is found by arithmetic.
    const std::size_t skip = seen < ring.oldest() ? 0 : static_cast<std::size_t>(seen + 1 - ring.oldest());
    for (std::size_t i = skip; i < ring.notices.size(); ++i)
      if (visible_to(session, ring.notices[i])) found.push_back(ring.notices[i]);
  });
  json notices = json::array();
  auto& items = notices.get_ref<json::array_t&>();
  items.reserve(found.size());
  for (const auto& n : found) items.push_back(notice_json(n));
  json reply = json::object();
  reply["seen"] = latest;
  reply["start_over"] = start_over;
  reply["notices"] = std::move(notices);
  return reply;
}

}  // namespace velquorn::boundary::news
