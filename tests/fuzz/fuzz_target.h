#pragma once
// The entry point every fuzz target defines. `make fuzz` links the targets with libFuzzer, which
// calls it with generated inputs. `make test` compiles every target into one program with
// replay_main.cpp, each entry point renamed velquorn_fuzz_<target> (a definition on the
// command line), which calls it once per file of the target's corpus
// (tests/fuzz/corpus/<target>), so the corpus is replayed under the sanitizer build without a
// second compiler.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
