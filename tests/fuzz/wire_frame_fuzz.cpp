// Frames from a stream that arrives in pieces: every body read is within the limit and is
// written back as exactly the bytes it was read from; the reader never reads past a refused
// length.
#include <cstdlib>
#include <string>

#include "boundary/wire.h"
#include "fuzz/fuzz_target.h"
#include "support/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace wire = velquorn::boundary::wire;
  if (size == 0) return 0;
  // The first byte picks how many bytes each read hands over.
  const std::size_t chunk = 1 + data[0] % 32;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  velquorn::test::MemoryStream in(input, chunk);
  std::string rewritten;
  for (;;) {
    const std::size_t before = in.unread();
    auto frame = wire::read_frame(in);
    if (!frame) {
      if (frame.error().kind == wire::FrameError::Kind::too_large &&
          (frame.error().length <= wire::kMaxFrameBytes || before - in.unread() != 4))
        std::abort();
      break;
    }
    if (!*frame) break;
    if ((*frame)->size() > wire::kMaxFrameBytes) std::abort();
    velquorn::test::MemoryStream out;
    if (!wire::write_frame(out, **frame)) std::abort();
    rewritten += out.written;
    if (rewritten != input.substr(0, input.size() - in.unread())) std::abort();
  }
  return 0;
}
