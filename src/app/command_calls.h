#pragma once
// The command table as the code that only holds or calls it sees it: a call and its reply, the
// shared states, a registered command's entry and the table. Registering commands
// (`CommandTable::add`, with the reading of arguments it makes for each command) is
// app/command_table.h's, which includes this one: a program that builds the whole table and hands
// it to a dispatcher need not compile that.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "common/command_contract.h"
#include "common/error.h"
#include "common/json.h"

namespace velquorn::platform {
class Window;
}

namespace velquorn::models::ts {
class Catalogue;
// A function that names a type for the page's catalogue (models/ts_types.h).
using TypeFn = std::string (*)(Catalogue&, bool input);
}  // namespace velquorn::models::ts

namespace velquorn::models::record {
struct RecordShape;
}

namespace velquorn::app {

// The shared state objects of the running program, one per type.
class StateRegistry {
 public:
  // Registering a type twice keeps the first object.
  template <class T>
  void manage(std::shared_ptr<T> object) {
    objects_.try_emplace(std::type_index(typeid(T)), std::move(object));
  }
  template <class T>
  std::shared_ptr<T> find() const {
    auto it = objects_.find(std::type_index(typeid(T)));
    if (it == objects_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

// How a call ends: resolved with JSON text, or rejected with a text.
struct CommandReply {
  bool ok = false;
  std::string body;  // JSON text when ok; the rejection text otherwise
  // Why a call was rejected: its arguments could not be read, or the command refused with an
  // error of this kind. A host answers each with its own code.
  bool bad_args = false;
  ErrorKind kind = ErrorKind::Other;
  // The value itself in place of its text, while the caller keeps values (`KeepReplyValues`).
  std::optional<json> value{};
};

// While one lives on a thread, a command's value that would be written out as JSON text is handed
// back as it is: a host that reads the value (a write's new id, a document's bytes) would
// otherwise write it only to read it back. Values written by parts (long lists) still come as text.
class KeepReplyValues {
 public:
  KeepReplyValues();
  ~KeepReplyValues();
  KeepReplyValues(const KeepReplyValues&) = delete;
  KeepReplyValues& operator=(const KeepReplyValues&) = delete;

 private:
  bool previous_;
};

// One call from the page.
struct CommandCall {
  std::string name;
  // The arguments, normally an object. A raw byte body (the variant's string) is refused by every
  // command that declares arguments.
  std::variant<json, std::string> payload = json::object();
  platform::Window* window = nullptr;
  std::function<void(CommandReply)> respond;
  // A call made for a remote user: a refused argument is answered with the reader's own words,
  // without the page's "invalid args `key` for command `name`" around them.
  bool bare_arg_errors = false;
  // Set by the call's owner when nothing reads the payload after the command has read its
  // arguments (the dispatcher, the host's runner): a whole file's text (LongText) is then moved out
  // of it rather than copied, and a file's base64 text (file_bytes::FileBytes) emptied once
  // decoded, so a large file is not held twice while its command runs. Other arguments are left
  // as they came.
  bool files_taken = false;
};

enum class CommandKind { Sync, Async };

// The contract types are the whole program's (common/command_contract.h): the host and the page's
// routing read them too.
using velquorn::CopyRule;
using velquorn::Contract;
using velquorn::Effect;
using velquorn::effect_name;
using velquorn::OnRead;
using velquorn::RenderMode;
using velquorn::ReplyKind;
using velquorn::WhileLocked;
using velquorn::HostWrite;

// What a command declares about one of its arguments, for tools that call every command (the
// hostile-input sweep): the key, whether it must be there, the JSON kind it is read from and, for
// a record, the record's fields as a default-made one writes them.
enum class ArgShape { Flag, Whole, Number, Text, List, Record };
struct ArgSpec {
  std::string_view key;
  bool required = true;
  ArgShape shape = ArgShape::Record;
  json sample;  // a record's default fields (an object); null for the other shapes
  bool defaulted = false;  // left out, it is the type's default
  models::ts::TypeFn type = nullptr;  // its type in the page's catalogue
  bool date = false;         // a text that must be a date
  std::size_t max_chars = 0;  // a text's bound in characters (0: none of its own)
  // A declared record's shape: how each of its fields is read (its dates, its texts' bounds).
  const models::record::RecordShape& (*record)() = nullptr;
};

// Runs one command: reads its parameters and calls it. Every command has one, and the code a
// command instantiates is what a registered command costs to compile, so the work that does not
// depend on the command's types (laying out the parameters, reading them in turn, cleaning up)
// is done once, out of line, by one runner that every command shares; per command there is only
// the call itself.
class CommandRunner {
 public:
  using Thunk = CommandReply (*)(void* bound, const CommandCall&, const StateRegistry&);
  CommandRunner() = default;
  CommandRunner(std::shared_ptr<void> bound, Thunk thunk)
      : bound_(std::move(bound)), thunk_(thunk) {}
  CommandReply operator()(const CommandCall& call, const StateRegistry& reg) const {
    return thunk_(bound_.get(), call, reg);
  }
  explicit operator bool() const { return thunk_ != nullptr; }

 private:
  std::shared_ptr<void> bound_;
  Thunk thunk_ = nullptr;
};

struct CommandEntry {
  std::string_view name;
  Contract contract;
  CommandKind kind;
  std::vector<std::string_view> states;  // the shared state parameters, in order
  std::vector<ArgSpec> args;             // the arguments read from the payload, in order
  CommandRunner run;
  bool needs_platform = false;           // takes the desktop's facilities or the window
  models::ts::TypeFn reply = nullptr;    // the reply's type in the page's catalogue
};

namespace detail {
struct SlotOps;
struct BoundHead;
}  // namespace detail

// Answers whether the application is locked right now: an application password is set and has
// not been entered in this run. The application lock's own module installs it; until then nothing
// is locked.
using LockGate = std::function<bool(const StateRegistry&)>;

class CommandTable {
 public:
  // Registers a command (the usage is at the top of app/command_table.h, which defines this). The
  // contract and the descriptors are taken by reference: taken by value, each command's copy of
  // them was laid out in its own frame, with the sanitizer's guards round each, for nothing.
  template <class F, class... P>
  void add(std::string_view name, const Contract& contract, CommandKind kind, F f,
           const P&... params);

  // Sorts the table for lookup; a duplicate name is a programming error and ends the process.
  void freeze();
  // Exact, case-sensitive match; allocates nothing.
  const CommandEntry* find(std::string_view name) const;
  std::span<const CommandEntry> entries() const { return entries_; }

  void set_lock_gate(LockGate gate) { lock_gate_ = std::move(gate); }
  const LockGate& lock_gate() const { return lock_gate_; }

 private:
  using NoteParam = void (*)(CommandEntry& e, const void* param);
  // Takes ownership of `bound`, which `destroy` deletes, also when the entry cannot be added, and
  // fills in its head: what the shared runner reads.
  void add_entry(std::string_view name, const Contract& contract, CommandKind kind,
                 std::span<const NoteParam> notes, std::span<const detail::SlotOps* const> ops,
                 std::span<const void* const> params, detail::BoundHead* bound,
                 CommandReply (*invoke)(detail::BoundHead&, void* const*), void (*destroy)(void*),
                 models::ts::TypeFn reply);

  // Notes what a parameter declares: a shared state's name, an argument's description, or that
  // the command needs the desktop's facilities.
  template <class P>
  static void note_param(CommandEntry& e, const void* param);
  std::vector<CommandEntry> entries_;
  LockGate lock_gate_;
  bool sorted_ = false;
};

}  // namespace velquorn::app
