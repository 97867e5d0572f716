#pragma once
// The command dispatcher: the one door through which every call from the page reaches a command.
// It finds the command by its exact name in the frozen table, runs synchronous commands on the
// thread that delivers the call and hands asynchronous ones to a worker pool. Every call that it
// accepts is answered exactly once through the call's responder.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "app/command_calls.h"
#include "common/abandon.h"
#include "common/reply_outlet.h"

namespace velquorn::app {

// The rejection the shell gives a call whose name is not in the table.
std::string command_not_found(std::string_view name);

// The rejection of every command but the lock screen's own (those whose contract says
// WhileLocked::open) while the application is locked.
inline constexpr std::string_view kLockedText =
    "Velquorn is locked. Enter the application password to continue.";

class Dispatcher {
 public:
  // The table must be frozen; table and states must outlive the dispatcher. `workers` 0 picks
  // the default: the machine's hardware threads, at least 8.
  Dispatcher(const CommandTable& table, const StateRegistry& states, std::size_t workers = 0);
  // Waits for every task already handed to the pool, so no accepted call goes unanswered.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // True when the name is a command: the answer then goes through call.respond, before the
  // return for a synchronous command, later for an asynchronous one. False when it is not: the
  // call is dropped unanswered and the caller rejects it with command_not_found().
  bool dispatch_command(CommandCall call);
  // The same, with an outlet for a long reply (common/reply_outlet.h): a command that writes its
  // reply in pieces hands them to `stream` as it goes (from its worker; a synchronous command
  // answers whole), and its answer then carries the rest only.
  bool dispatch_command(CommandCall call, ReplyOutlet::Take stream);
  // The same for a caller that may go away before the answer (common/abandon.h): whoever
  // delivers the call raises `abandoned` once its caller has gone, and a long command stops at
  // its next step.
  bool dispatch_command(CommandCall call, ReplyOutlet::Take stream, abandon::Flag abandoned);

  // For a caller that already has a thread of its own for each call (a connection of the loopback
  // server): a command whose writes share durable commits with other callers' (a posting) runs on
  // the calling thread and is answered through call.respond before the return (true). Handing it
  // to a worker and its answer back costs two thread wake-ups each time, and it never answers in
  // pieces, so nothing would read them while it runs. False for every other call, which is left
  // as it was for dispatch_command().
  bool run_in_caller(CommandCall& call, const abandon::Flag& abandoned = {});

  std::size_t worker_count() const;
  // How many times memory has been handed back after large calls.
  std::size_t memory_returns() const;

 private:
  struct Pool;
  void run(const CommandEntry& entry, CommandCall& call, const ReplyOutlet::Take& stream,
           const abandon::Flag& abandoned) const;

  const CommandTable& table_;
  const StateRegistry& states_;
  std::unique_ptr<Pool> pool_;
};

}  // namespace velquorn::app
