/*
 * Numbers the change notices, keeps them in a bounded ring and hands each client those it has
 * missed and may see. All writing goes through publish, which alone assigns numbers; catch_up
 * reads the ring, filters with visible_to and shapes the result with notice_json. Its arithmetic
 * depends on the ring holding consecutive numbers in order.
 */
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
    // Numbering and appending share one callback, so the order in the ring is the order of the
    // numbers. Beyond the capacity the oldest notice is dropped from the front, which leaves no
    // gap in the middle.
    notice.seq = ring.next_seq++;
    ring.notices.push_back(std::move(notice));
    while (ring.notices.size() > NewsRing::kCapacity) ring.notices.pop_front();
  });
}

void publish_row_changed(CompanyHostRecords& host, std::string_view table, std::int64_t id) {
  publish(host, Notice::row_changed(std::string(table), id));
}

void publish_records_freed(CompanyHostRecords& host, std::string_view table, std::span<const std::int64_t> ids) {
  // Each id gets a notice and a number of its own; an empty list publishes nothing.
  for (const auto id : ids) publish(host, Notice::record_freed(std::string(table), id));
}

json notice_json(const Notice& n) {
  // Members appended in their order without the ordered map's search for each key: a full ring
  // answers a thousand of these.
  json v = json::object();
  auto& members = v.get_ref<json::object_t&>();
  // Five is the longest case, a record_busy notice: seq, kind, table, id and holder. Appending
  // this way does not look for an existing key, so each may be added only once.
  members.reserve(5);
  members.emplace_back("seq", n.seq);
  members.emplace_back("kind", notice_kind_word(n.kind));
  const bool names_row = n.kind == NoticeKind::row_changed || n.kind == NoticeKind::record_freed ||
                         n.kind == NoticeKind::record_busy;
  if (names_row) {
    members.emplace_back("table", n.table);
    members.emplace_back("id", n.id);
  }
  if (n.kind == NoticeKind::record_busy || n.kind == NoticeKind::maintenance_on) members.emplace_back("holder", n.holder);
  return v;
}

bool visible_to(const RemoteSession& session, const Notice& notice) {
  if (session.grants.admin) return true;
  if (notice.kind == NoticeKind::maintenance_on || notice.kind == NoticeKind::maintenance_off) return true;
  // A notice about a table that lease_area does not know reaches administrators only.
  const auto area = leases::lease_area(notice.table);
  return area && session.grants.can_read(*area);
}

BoundaryResult catch_up(RemoteSession& session, json given) {
  auto read = args::read(kCatchUpArgs, given);
  if (!read) return std::unexpected(commands::invalid_args(std::move(read.error())));
  const std::uint64_t seen = (*read)["seen"].get<std::uint64_t>();
  // The answer is built during the one scan under the ring's lock: a thousand small objects
  // cost less than copying the notices out first.
  json notices = json::array();
  auto& items = notices.get_ref<json::array_t&>();
  std::uint64_t latest = 0;
  bool start_over = false;
  session.host->with_news([&](const NewsRing& ring) {
    latest = ring.latest();
    // True when the client's number is ahead of the ring or when notices it needs were dropped.
    // With 501 to 1500 held, a client at 499 has lost number 500 and must start over, while one at
    // 500 has lost nothing. Testing seen < latest first also keeps seen + 1 from overflowing.
    start_over = seen > latest || (seen < latest && seen + 1 < ring.oldest());
    if (start_over || seen == latest) return;
    // Numbers are consecutive, so the first notice after `seen` is found by arithmetic.
    const std::size_t skip = seen < ring.oldest() ? 0 : static_cast<std::size_t>(seen + 1 - ring.oldest());
    // With 501 to 1500 held and seen at 700, skip is 200 and the scan starts at number 701. The
    // 800 places reserved are an upper bound, as hidden notices are left out.
    items.reserve(ring.notices.size() - skip);
    for (std::size_t i = skip; i < ring.notices.size(); ++i)
      if (visible_to(session, ring.notices[i])) items.push_back(notice_json(ring.notices[i]));
  });
  json reply = json::object();
  // The latest number in the ring, not the last one shown, so a client does not ask again for
  // notices it may not see.
  reply["seen"] = latest;
  reply["start_over"] = start_over;
  reply["notices"] = std::move(notices);
  return reply;
}

}  // namespace velquorn::boundary::news
