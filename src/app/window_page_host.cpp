/*
 * Adapts the window's page interface to the command dispatcher and the embedded page. Both forms
 * of `call` end in one dispatch, whose reply is repacked for the window; file requests go straight
 * to the page and never reach the dispatcher.
 */
#include "app/window_page_host.h"

#include <utility>

#include "app/dispatcher.h"

namespace velquorn::app {

namespace {

class WindowPageHost final : public platform::PageHost {
 public:
  WindowPageHost(const CommandTable& table, const StateRegistry& states, const PageFiles& page)
      : page_(page), dispatcher_(table, states) {}

  void call(std::string name, json args, platform::Window* window,
            std::function<void(platform::PageReply)> respond) override {
    // The empty stream and flag select the longer overload, so both forms share one path.
    call(std::move(name), std::move(args), window, {}, {}, std::move(respond));
  }

  void call(std::string name, json args, platform::Window* window, ReplyOutlet::Take stream,
            abandon::Flag abandoned, std::function<void(platform::PageReply)> respond) override {
    CommandCall call;
    // Copied, not moved: the refusal below still needs the name after `call` has been given away.
    call.name = name;
    call.payload = std::move(args);
    call.window = window;
    // The lambda keeps its own copy of `respond`, leaving the original usable when the dispatcher
    // returns false and the answer must be given here.
    call.respond = [respond](CommandReply r) { respond({r.ok, std::move(r.body)}); };
    if (!dispatcher_.dispatch_command(std::move(call), std::move(stream), std::move(abandoned)))
      respond({false, command_not_found(name)});
  }

  Result<platform::PageFile> page_file(std::string_view path) const override {
    auto answer = page_.answer(path);
    if (!answer) return std::unexpected(answer.error());
    return platform::PageFile{std::move(answer->content_type), std::move(answer->body),
                              std::move(answer->policy)};
  }

 private:
  const PageFiles& page_;
  Dispatcher dispatcher_;  // last: destroyed first, so its workers end before the rest
};

}  // namespace

std::unique_ptr<platform::PageHost> make_window_page_host(const CommandTable& table,
                                                          StateRegistry& states,
                                                          std::shared_ptr<platform::Platform> platform,
                                                          const PageFiles& page) {
  states.manage<platform::Platform>(std::move(platform));
  return std::make_unique<WindowPageHost>(table, states, page);
}

}  // namespace velquorn::app
