#pragma once
// The frozen SQL text of every schema step, in order. A step that has shipped is never edited:
// company files in the field were built by exactly this text, and a new file must end up with
// the same schema as an upgraded one.
#include <span>
#include <string_view>

namespace velquorn::db::migrations {

std::span<const std::string_view> steps_001();      // step 1: the base schema and its seed rows
std::span<const std::string_view> steps_002_060();  // steps 2 to 60
std::span<const std::string_view> steps_061_120();  // steps 61 to 120
std::span<const std::string_view> steps_121_155();  // steps 121 to 155
std::span<const std::string_view> steps_156_on();   // steps from 156 on

}  // namespace velquorn::db::migrations
