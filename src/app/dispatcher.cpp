#include "app/dispatcher.h"

#include "app/command_table.h"

#include "app/memory_return.h"
#include "common/steady_clock.h"
#include "common/text_cut.h"
#include "db/database.h"
#include "db/month_balances.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

namespace velquorn::app {

std::string command_not_found(std::string_view name) {
  return fmt::format("Command {} not found", unicode::echoed(name));
}

struct Dispatcher::Pool {
  // The arenas are limited before the workers start allocating.
  explicit Pool(std::size_t n) : size(n), memory(), pool(n) {}
  std::size_t size;
  MemoryReturn memory;
  asio::thread_pool pool;
};

namespace {

// The commands whose writes may share one durable commit with other callers' (db/connection_turns.h):
// each writes through Transaction alone, in one hold of the connection, and its reply needs only
// its own rows. A command joins only by being named here.
constexpr std::array<std::string_view, 1> kGroupedWrites = {"create_journal_entry"};

bool writes_grouped(const CommandEntry& entry) {
  return entry.contract.effect == Effect::write && std::ranges::find(kGroupedWrites, entry.name) != kGroupedWrites.end();
}

std::size_t default_workers() {
  const std::size_t hw = std::thread::hardware_concurrency();
  return std::max<std::size_t>(8, hw);
}

}  // namespace

Dispatcher::Dispatcher(const CommandTable& table, const StateRegistry& states, std::size_t workers)
    : table_(table),
      states_(states),
      pool_(std::make_unique<Pool>(workers ? workers : default_workers())) {}

Dispatcher::~Dispatcher() {
  // join() without stop() lets every queued task run to its end first.
  pool_->pool.join();
}

std::size_t Dispatcher::worker_count() const { return pool_->size; }

std::size_t Dispatcher::memory_returns() const { return pool_->memory.returns(); }

void Dispatcher::run(const CommandEntry& entry, CommandCall& call, const ReplyOutlet::Take& stream,
                     const abandon::Flag& abandoned) const {
  // The call's own work decides whether it was large: under many callers an ordinary call spends
  // most of its wall time waiting for the connection, which leaves nothing to give back.
  const auto started = clock::thread_work_time();
  CommandReply reply;
  ReplyOutlet outlet(stream);
  const abandon::CallScope caller(abandoned);
  // The gate's turn too: under many posters it joins the group open on the connection instead of
  // waiting for its commit.
  const bool grouped_write = writes_grouped(entry);
  const db::GroupedWrites grouped(grouped_write);
  // A command that throws despite the rule is still answered, so the page never waits forever.
  try {
    const auto& gate = table_.lock_gate();
    const bool gated = gate && entry.contract.while_locked != WhileLocked::open;
    // Lines another program committed to the open file show in the kept totals this command
    // reads, not only after a restart.
    const bool reads_books = std::ranges::find(entry.states, std::string_view("db")) != entry.states.end();
    // A command that does not read the books takes no turn for the gate's sake: a signed-in
    // run's gate reads nothing.
    auto db = reads_books ? states_.find<db::Database>() : nullptr;
    bool locked = false;
    bool outside_writes = false;
    std::optional<db::Connection> held;
    if (db) {
      // The gate and the look for other programs' writes take one turn on the connection
      // between them: under many callers each turn is a wait behind all the others' commands.
      // The gate still reads the password as it stands now.
      held.emplace(db->lock());
      locked = gated && gate(states_);
      outside_writes = !locked && db::outside_writes_to_notice(*held);
    } else {
      locked = gated && gate(states_);
    }
    // A posting keeps this turn for its write, which takes the connection again inside it: a turn
    // of its own would be one more hand-off among all the posters waiting, each of which wakes
    // them all. Every other command gives it back, so that its work between reads lets others in.
    if (!grouped_write || locked || outside_writes) held.reset();
    if (locked)
      reply = detail::reject(std::string(kLockedText));
    else {
      // Rare, and outside the turn above: making the totals good may wait for their builds.
      if (outside_writes) db::notice_outside_writes(*db);
      reply = entry.run(call, states_);
    }
  } catch (const std::exception& e) {
    reply = detail::reject(json_words::from_library(e.what()));
  } catch (...) {
    reply = detail::reject(fmt::format("command `{}` failed", entry.name));
  }
  const std::size_t reply_bytes = outlet.passed() + reply.body.size();
  if (call.respond) call.respond(std::move(reply));
  pool_->memory.after_call(clock::thread_work_time() - started, reply_bytes);
}

bool Dispatcher::run_in_caller(CommandCall& call, const abandon::Flag& abandoned) {
  const CommandEntry* entry = table_.find(call.name);
  if (!entry || entry->kind != CommandKind::Async || !writes_grouped(*entry)) return false;
  call.files_taken = true;
  run(*entry, call, {}, abandoned);
  return true;
}

bool Dispatcher::dispatch_command(CommandCall call) { return dispatch_command(std::move(call), {}, {}); }

bool Dispatcher::dispatch_command(CommandCall call, ReplyOutlet::Take stream) {
  return dispatch_command(std::move(call), std::move(stream), {});
}

bool Dispatcher::dispatch_command(CommandCall call, ReplyOutlet::Take stream, abandon::Flag abandoned) {
  const CommandEntry* entry = table_.find(call.name);
  if (!entry) return false;
  // The call is the dispatcher's alone from here: nothing reads its payload after the command.
  call.files_taken = true;
  if (entry->kind == CommandKind::Sync) {
    // Its pieces would wait for a reader that only starts once it has returned: it answers whole.
    run(*entry, call, {}, abandoned);
  } else {
    asio::post(pool_->pool, [this, entry, call = std::move(call), stream = std::move(stream),
                             abandoned = std::move(abandoned)]() mutable {
      run(*entry, call, stream, abandoned);
    });
  }
  return true;
}

}  // namespace velquorn::app
