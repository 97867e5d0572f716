#pragma once
// A command's answer already written as JSON text. A long list is written item by item into it
// (common/json_writer.h) rather than built as one JSON tree and then dumped, which would hold the
// list three times over (the records, the tree, the text).
#include <string>

namespace velquorn {

struct JsonText {
  std::string text;
};

// The same when the text is one JSON string (a file's text answered as a reply), so the page reads
// it as text.
struct JsonStringText : JsonText {};

// The same when the text is written by parts but has the shape of a declared value: the page's
// type of the reply is `Shape`'s, though no `Shape` is ever built.
template <class Shape>
struct JsonTextOf : JsonText {
  using shape = Shape;
};

}  // namespace velquorn
