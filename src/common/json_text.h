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

}  // namespace velquorn
