#pragma once
// What the remote-operation tests share.
#include <chrono>

#include <nlohmann/json.hpp>

#include "common/json.h"
#include "common/steady_clock.h"

namespace velquorn::test {

// A reply as plain JSON, for comparing: member order is not part of a reply.
inline nlohmann::json plain_json(const json& v) { return nlohmann::json::parse(v.dump()); }

// An instant well after the clock's zero, so that instants before it can be written too.
inline const clock::Instant kRemoteT0 = clock::Instant{} + std::chrono::hours(1000);

}  // namespace velquorn::test
