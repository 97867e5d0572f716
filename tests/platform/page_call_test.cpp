// Which requests to the window's streamed command channel reach a command: the page's own calls
// only, as the loopback server lets through only its own origin.
#include <gtest/gtest.h>

#if VELQUORN_DESKTOP
#include "platform/gtk/app_window.h"

namespace velquorn::platform::gtk {
namespace {

// A request passes when it comes from the window's own view, is a POST, and has an origin and a
// referring address that are each either absent or the page's own.
TEST(WindowCallChannel, OnlyThePagesOwnCallsReachACommand) {
  struct Case {
    const char* what;
    bool own_view;
    const char* method;
    // A null pointer means the header was not sent. The text "null" is a header that was sent, the
    // opaque origin, and is refused.
    const char* origin;
    const char* referer;
    bool allowed;
  };
  const Case cases[] = {
      {"the page's call as WebKit sends it", true, "POST", nullptr, "velquorn://app/", true},
      {"a call from a page deeper in the page's address", true, "POST", nullptr, "velquorn://app/reports/gl?x=1", true},
      {"a call naming the page's own origin", true, "POST", "velquorn://app", "velquorn://app/", true},
      {"a call naming neither", true, "POST", nullptr, nullptr, true},
      {"another web view's request", false, "POST", nullptr, "velquorn://app/", false},
      {"a plain read of the address", true, "GET", nullptr, "velquorn://app/", false},
      {"a preflight", true, "OPTIONS", "null", nullptr, false},
      {"no method", true, nullptr, nullptr, nullptr, false},
      {"an opaque origin (a sandboxed frame)", true, "POST", "null", "velquorn://app/", false},
      {"a web origin", true, "POST", "https://example.com", nullptr, false},
      {"an origin that only starts like the page's", true, "POST", "velquorn://application", nullptr, false},
      {"a referring address of another host", true, "POST", nullptr, "velquorn://other/", false},
      {"a referring address on the web", true, "POST", nullptr, "https://example.com/velquorn://app/", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_page_call(c.own_view, c.method, c.origin, c.referer), c.allowed) << c.what;
}

}  // namespace
}  // namespace velquorn::platform::gtk
#endif
