#include "app/command_table.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/row_version_gate.h"
#include "common/field_words.h"
#include "common/json_depth.h"
#include "common/text_cut.h"
#include "db/database.h"
#include "services/accountant_copy/accountant_changes_service.h"

namespace velquorn::app {

namespace detail {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string state_not_managed(std::string_view field, std::string_view command) {
  return fmt::format(
      "state not managed for field `{}` on command `{}`. You must call `.manage()` before using "
      "this command",
      field, command);
}

const json* find_key(const CommandCall& call, std::string_view command, std::string_view key,
                     std::string& error, bool required) {
  if (std::holds_alternative<std::string>(call.payload)) {
    error = invalid_args(
        key, command,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    command, key));
    return nullptr;
  }
  const json& payload = std::get<json>(call.payload);
  if (payload.is_object()) {
    // ordered_json looks keys up by linear search over its few members; no allocation.
    for (auto it = payload.begin(); it != payload.end(); ++it)
      if (it.key() == key) return &it.value();
  }
  if (required)
    error = invalid_args(key, command,
                         fmt::format("command {} missing required key {}", command, key));
  return nullptr;
}

bool read_whole(const json& v, std::int64_t lo, std::uint64_t hi, std::string& reason,
                std::int64_t& as_signed, std::uint64_t& as_unsigned) {
  if (v.is_number_unsigned()) {
    as_unsigned = v.get<std::uint64_t>();
    if (as_unsigned <= hi) return true;
  } else if (v.is_number_integer()) {
    as_signed = v.get<std::int64_t>();
    if (as_signed >= lo && (as_signed < 0 || static_cast<std::uint64_t>(as_signed) <= hi))
      return true;
  } else {
    reason = json_words::expected_found("a whole number", v);
    return false;
  }
  reason = json_words::expected_found(json_words::whole_number(lo, hi), v);
  return false;
}

bool text_within_bound(std::string_view key, const std::string& text, std::string& reason) {
  const std::size_t max = text_limits::bound_by_key(key);
  if (max == 0 || text_limits::within(text, max)) return true;
  reason = field_words::too_long(key, max);
  return false;
}

bool date_as_given(std::string_view key, const std::string& text, std::string& reason) {
  if (field_words::is_date(text)) return true;
  reason = field_words::not_a_date(key, text);
  return false;
}

// Every rejection a command answers is made by one of these two, so the bound on its length holds
// for the page, the loopback server and the host alike.
CommandReply reject(std::string text) { return CommandReply{false, unicode::bounded_refusal(std::move(text))}; }

CommandReply refuse(const AppError& error) {
  return CommandReply{false, unicode::bounded_refusal(error.to_string()), false, error.kind};
}

namespace {

// An argument's refusal as the reader words it, without the page's frame around it.
std::string bare_reason(std::string error, std::string_view command) {
  const std::string frame = fmt::format("` for command `{}`: ", command);
  if (!error.starts_with("invalid args `")) return error;
  const auto at = error.find(frame);
  if (at == std::string::npos) return error;
  return error.substr(at + frame.size());
}

}  // namespace

namespace {

// The readers of the page's calls refuse a deeper text before it is built; a call made in this
// process (a test, another part of the program) is held to the same limit here, before any
// parameter is read, so no command meets a value that the library can only copy, compare or
// write out by recursing as deep as it nests.
bool payload_too_deep(const CommandCall& call) {
  const json* payload = std::get_if<json>(&call.payload);
  return payload && nested_deeper_than(*payload, kMaxJsonDepth);
}

}  // namespace

bool refused_in_a_copy(const Contract& contract) {
  switch (contract.copy) {
    case CopyRule::refused: return true;
    case CopyRule::own_rule: return false;
    case CopyRule::by_effect: return contract.effect == Effect::write;
  }
  return true;
}

namespace {

// A command that checks the version of the row it changes: the command as registered, and its row.
struct VersionedCommand {
  std::shared_ptr<void> bound;
  row_version_gate::VersionedRow row;
};

CommandReply run_command(BoundHead& head, const CommandCall& call, const StateRegistry& reg,
                         const row_version_gate::VersionedRow* versioned);

CommandReply run_versioned_command(void* bound, const CommandCall& call, const StateRegistry& reg) {
  auto& command = *static_cast<VersionedCommand*>(bound);
  return run_command(*static_cast<BoundHead*>(command.bound.get()), call, reg, &command.row);
}

}  // namespace

CommandReply run_bound_command(void* bound, const CommandCall& call, const StateRegistry& reg) {
  return run_command(*static_cast<BoundHead*>(bound), call, reg, nullptr);
}

namespace {

CommandReply run_command(BoundHead& head, const CommandCall& call, const StateRegistry& reg,
                         const row_version_gate::VersionedRow* versioned) {
  const std::string_view command = head.name;
  const std::span<const SlotOps* const> ops = head.ops;
  // The slots side by side in one block: on the stack for the usual few parameters, from the
  // heap for large records. The table refuses more than kMostSlots parameters when it compiles.
  constexpr std::size_t kMostSlots = kMostParams;
  constexpr std::size_t kLocalBytes = 2048;
  if (payload_too_deep(call)) {
    CommandReply refused = reject(fmt::format("invalid args for command `{}`: the arguments hold {}", command,
                                              json_words::too_deep(kMaxJsonDepth)));
    refused.bad_args = true;
    return refused;
  }
  std::array<std::size_t, kMostSlots> offset{};
  std::size_t total = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    total = (total + ops[i]->align - 1) / ops[i]->align * ops[i]->align;
    offset[i] = total;
    total += ops[i]->size;
  }
  alignas(std::max_align_t) std::byte local[kLocalBytes];
  std::unique_ptr<std::byte[]> heap;
  std::byte* block = local;
  if (total > kLocalBytes) {
    heap.reset(new std::byte[total]);  // aligned for any fundamental type
    block = heap.get();
  }
  std::array<void*, kMostSlots> slots{};
  std::size_t made = 0;
  struct Cleanup {
    std::span<const SlotOps* const> ops;
    std::array<void*, kMostSlots>& slots;
    std::size_t& made;
    ~Cleanup() {
      while (made > 0) {
        --made;
        ops[made]->destroy(slots[made]);
      }
    }
  } cleanup{ops, slots, made};
  for (std::size_t i = 0; i < ops.size(); ++i) {
    slots[i] = block + offset[i];
    ops[i]->make(slots[i]);
    ++made;
  }
  std::string error;
  for (std::size_t i = 0; i < ops.size(); ++i)
    if (!ops[i]->fill(head.texts[i], call, reg, command, slots[i], error)) {
      CommandReply refused =
          reject(call.bare_arg_errors ? bare_reason(std::move(error), command) : std::move(error));
      refused.bad_args = true;
      return refused;
    }
  // Where no company is open (the commands that run before one is) there are no books to keep. A
  // copy's refusal keeps its kind, so that a host answers its clients a rule, not a fault.
  if (head.books_must_be_writable)
    if (const auto db = reg.find<db::Database>())
      if (auto writable = accountant_changes_service::ensure_books_writable(*db); !writable)
        return refuse(writable.error());
  if (versioned)
    if (const auto db = reg.find<db::Database>()) {
      // Held from the check to the end of the change: no other change of the row comes between.
      auto held = db->lock();
      if (auto refused = row_version_gate::refusal(*versioned, command, call, *db)) return std::move(*refused);
      return head.invoke(head, slots.data());
    }
  return head.invoke(head, slots.data());
}

}  // namespace

namespace {
thread_local bool keep_reply_values = false;
}  // namespace

bool keeping_reply_values() { return keep_reply_values; }

CommandReply answer_json(json&& value) {
  if (keep_reply_values) return CommandReply{true, {}, false, ErrorKind::Other, std::optional<json>(std::in_place, std::move(value))};
  return answer_json(static_cast<const json&>(value));
}

CommandReply answer_json(const json& value) {
  if (keep_reply_values) return CommandReply{true, {}, false, ErrorKind::Other, std::optional<json>(std::in_place, value)};
  // A stored text with broken UTF-8 is answered with replacement characters rather than not at
  // all.
  return CommandReply{true, value.dump(-1, ' ', false, json::error_handler_t::replace)};
}

}  // namespace detail

KeepReplyValues::KeepReplyValues() : previous_(detail::keep_reply_values) { detail::keep_reply_values = true; }
KeepReplyValues::~KeepReplyValues() { detail::keep_reply_values = previous_; }

void CommandTable::add_entry(std::string_view name, const Contract& contract, CommandKind kind,
                             std::span<const NoteParam> notes,
                             std::span<const detail::SlotOps* const> ops,
                             std::span<const void* const> params, detail::BoundHead* bound,
                             CommandReply (*invoke)(detail::BoundHead&, void* const*),
                             void (*destroy)(void*), models::ts::TypeFn reply) {
  std::shared_ptr<void> owned(bound, destroy);
  bound->name = name;
  bound->books_must_be_writable = detail::refused_in_a_copy(contract);
  bound->ops = ops;
  for (std::size_t i = 0; i < ops.size(); ++i) bound->texts[i] = ops[i]->text(params[i]);
  bound->invoke = invoke;
  const auto versioned = row_version_gate::versioned_row_of(name, contract);
  CommandRunner runner =
      versioned ? CommandRunner(std::make_shared<detail::VersionedCommand>(std::move(owned), *versioned),
                                &detail::run_versioned_command)
                : CommandRunner(std::move(owned), &detail::run_bound_command);
  CommandEntry e{name, contract, kind, {}, {}, std::move(runner), false, reply};
  for (std::size_t i = 0; i < notes.size(); ++i) notes[i](e, params[i]);
  entries_.push_back(std::move(e));
  sorted_ = false;
}

void CommandTable::freeze() {
  std::sort(entries_.begin(), entries_.end(),
            [](const CommandEntry& a, const CommandEntry& b) { return a.name < b.name; });
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    if (entries_[i].name == entries_[i - 1].name) {
      std::fprintf(stderr, "command registered twice: %.*s\n",
                   static_cast<int>(entries_[i].name.size()), entries_[i].name.data());
      std::abort();
    }
  }
  sorted_ = true;
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  if (!sorted_) return nullptr;
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const CommandEntry& e, std::string_view n) { return e.name < n; });
  if (it == entries_.end() || it->name != name) return nullptr;
  return &*it;
}

}  // namespace velquorn::app
