#pragma once
// A long reply as WebKit reads a page request's answer: a GInputStream over a ReplyQueue. WebKit
// reads it a little at a time off the main thread (GIO runs a stream's reads in its own threads),
// so a read may wait for the command to write more. Closing or dropping the stream before its end,
// or cancelling a read, is the reader going: the command's next piece fails.
#include <gio/gio.h>

#include <memory>

#include "platform/reply_queue.h"

namespace velquorn::platform::gtk {

// A new stream (full reference) reading `queue` to the reply's end; a reply that failed part way
// ends in an error, never in a quiet end the reader could take for a whole reply.
GInputStream* reply_stream_new(std::shared_ptr<ReplyQueue> queue);

}  // namespace velquorn::platform::gtk
