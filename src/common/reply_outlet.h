#pragma once
// Where a long reply's text may go while it is still being written. A command whose reply can be
// very large (a whole journal) writes its JSON text into one string as it reads rows and calls
// pass_on() as it goes: when whoever runs the command has opened an outlet on this thread (the
// loopback server, which sends the text to the browser in pieces), the text written so far leaves
// at once and the string starts again; without one, nothing happens and the string grows to the
// whole reply as before. Either way, the pieces handed on followed by what is left in the string
// at the end are exactly the reply's text.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velquorn {

class ReplyOutlet {
 public:
  // Takes the next piece of the reply; false when nobody is reading any more.
  using Take = std::function<bool(std::string_view piece)>;

  // The outlet of the command run on this thread while the object lives (none for an empty Take).
  explicit ReplyOutlet(Take take);
  ~ReplyOutlet();
  ReplyOutlet(const ReplyOutlet&) = delete;
  ReplyOutlet& operator=(const ReplyOutlet&) = delete;

  // Bytes handed on through this outlet.
  std::size_t passed() const { return passed_; }

  // The size a piece grows to before it is handed on.
  static constexpr std::size_t kPiece = 256 * 1024;

  // Hands `text` on and empties it once it holds kPiece bytes or more and an outlet is open on this
  // thread. False when the reader has gone: the command should stop and fail.
  static bool pass_on(std::string& text);

 private:
  Take take_;
  std::size_t passed_ = 0;
  ReplyOutlet* outer_ = nullptr;
};

}  // namespace velquorn
