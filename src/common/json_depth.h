#pragma once
// How deep lists and objects may nest in what the program reads. The strict reader
// (parse_json_without_repeated_keys) refuses a deeper text before building it; a value made in
// this process is measured with nested_deeper_than.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/json.h"

namespace velquorn {

// Far deeper than any record the program takes, and shallow enough that the library's recursive
// copy, comparison and writing of a value stay far from the end of a thread's stack. The
// arguments object of a call counts as the first level.
inline constexpr std::size_t kMaxJsonDepth = 64;

// The strict reader with a limit of the caller's: a reader whose text wraps the value it passes on
// in one object more allows one level more. parse_json_without_repeated_keys reads with
// kMaxJsonDepth. The text is read without recursion and nothing is built past the limit, so a
// hostile text costs time in proportion to its length and no stack.
StrictJson parse_json_nested_at_most(std::string_view text, std::size_t max_depth);

// Whether the reading was refused for nesting more than `max_depth` deep (the limit it was read
// with).
bool refused_as_too_deep(const StrictJson& read, std::size_t max_depth);

// Whether lists and objects in `v` nest more than `max_depth` deep (a scalar is 0 deep, `[]` 1).
// Walks the value without recursion, for values that did not come through the reader.
bool nested_deeper_than(const json& v, std::size_t max_depth);

namespace json_words {

// "lists or objects nested more than {max_depth} levels deep", what a too-deep value holds.
std::string too_deep(std::size_t max_depth);

}  // namespace json_words

}  // namespace velquorn
