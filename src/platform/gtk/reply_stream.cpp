/*
 * Lets GIO read a ReplyQueue as an ordinary input stream. Reads block inside the queue until it
 * yields bytes, the end or a failure, while cancelling, closing and finalizing all abandon it. The
 * stream shares ownership of the queue, so the queue lasts at least until the stream is finalized.
 */
#include "platform/gtk/reply_stream.h"

#include <new>
#include <string>
#include <utility>

namespace velquorn::platform::gtk {

namespace {

struct ReplyStream {
  GInputStream parent;
  std::shared_ptr<ReplyQueue> queue;  // made in place in init, ended in finalize
};

struct ReplyStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(ReplyStream, reply_stream, G_TYPE_INPUT_STREAM)

ReplyStream* self_of(gpointer stream) { return reinterpret_cast<ReplyStream*>(stream); }

void on_cancelled(GCancellable*, gpointer queue) { static_cast<ReplyQueue*>(queue)->abandon(); }

gssize reply_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                         GError** error) {
  ReplyQueue& queue = *self_of(stream)->queue;
  // A cancelled read is a reader that has gone: the wait below must not outlast it.
  const gulong handler =
      cancellable ? g_cancellable_connect(cancellable, G_CALLBACK(on_cancelled), &queue, nullptr)
                  : 0;
  std::string failure;
  const std::size_t n = queue.read(static_cast<char*>(buffer), count, failure);
  // Disconnecting waits for a handler that is already running, so on_cancelled cannot touch the
  // queue after this read has returned.
  if (handler) g_cancellable_disconnect(cancellable, handler);
  // Cancellation is tested before the failure text and the count, so a cancelled read reports
  // itself as cancelled even if some bytes had arrived.
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  if (!failure.empty()) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, failure.c_str());
    return -1;
  }
  // Zero tells GIO that the stream has ended, so a failure has to leave through the error branch
  // above.
  return static_cast<gssize>(n);
}

gboolean reply_stream_close(GInputStream* stream, GCancellable*, GError**) {
  self_of(stream)->queue->abandon();
  return TRUE;
}

void reply_stream_finalize(GObject* object) {
  ReplyStream* self = self_of(object);
  if (self->queue) self->queue->abandon();
  // GObject frees the instance as raw memory and runs no C++ destructors, so the pointer is ended
  // by hand, before the parent's finalize.
  self->queue.~shared_ptr();
  G_OBJECT_CLASS(reply_stream_parent_class)->finalize(object);
}

void reply_stream_class_init(ReplyStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = reply_stream_finalize;
  GInputStreamClass* input = G_INPUT_STREAM_CLASS(klass);
  input->read_fn = reply_stream_read;
  input->close_fn = reply_stream_close;
}

// The instance starts as zeroed memory, not as a constructed object; the pointer must exist before
// reply_stream_new assigns to it.
void reply_stream_init(ReplyStream* self) { new (&self->queue) std::shared_ptr<ReplyQueue>(); }

}  // namespace

GInputStream* reply_stream_new(std::shared_ptr<ReplyQueue> queue) {
  auto* self = static_cast<ReplyStream*>(g_object_new(reply_stream_get_type(), nullptr));
  self->queue = std::move(queue);
  return G_INPUT_STREAM(self);
}

}  // namespace velquorn::platform::gtk
