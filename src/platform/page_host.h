#pragma once
// What a window needs of the program behind it: the page's files and a way to run the commands the
// page calls. The program (src/app) implements it, so the window code depends on nothing above
// the platform floor.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/abandon.h"
#include "common/error.h"
#include "common/json.h"
#include "common/reply_outlet.h"

namespace velquorn::platform {

class Platform;
class Window;

// A command's answer as the page reads it: `body` is the value's JSON text when `ok`, else the
// refusal's text.
struct PageReply {
  bool ok = false;
  std::string body;
};

// One of the page's own files, decompressed.
struct PageFile {
  std::string content_type;
  std::string body;
  std::string policy;  // the content security policy, set on HTML files only
};

class PageHost {
 public:
  virtual ~PageHost() = default;

  // Runs one command the page called from `window`. `respond` is called exactly once, on any
  // thread: at once for a quick command, later from a worker for the others.
  virtual void call(std::string name, json args, Window* window,
                    std::function<void(PageReply)> respond) = 0;
  // The same for a caller that reads the reply as it is written: a command that writes its reply
  // in pieces hands them to `stream` from its worker, and its answer then carries the rest only.
  // Raising `abandoned` (the reader has gone) stops a long command at its next step.
  virtual void call(std::string name, json args, Window* window, ReplyOutlet::Take stream,
                    abandon::Flag abandoned, std::function<void(PageReply)> respond) = 0;

  // The page's file at `path`, with the page's fallbacks; an error when not even the entry
  // document is there.
  virtual Result<PageFile> page_file(std::string_view path) const = 0;
};

// Made by the program once the window's Platform exists (its commands need it); it lives until
// the window has closed and is destroyed before the window's run returns, so every call in flight
// has been answered.
using PageHostMaker = std::function<std::unique_ptr<PageHost>(std::shared_ptr<Platform>)>;

}  // namespace velquorn::platform
