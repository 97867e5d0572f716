#pragma once
// A declared record whose lists are long writes itself piece by piece (common/json_writer.h):
// the fields of its declaration, in order, as its to_json would, each list item by item.
// VQ_RECORD_STREAM_DEFINE(Type), in the record's .cpp beside its VQ_REPLY_DEFINE, defines the
// `write_json` its header declares.
#include "common/json_writer.h"
#include "models/record_io.h"

namespace velquorn::models::record {

template <class T>
void stream(JsonWriter& w, const T& value) {
  w.begin_object();
  each_field<T>([&](const auto& f) {
    if (f.written) w.field(f.key, value.*(f.member));
  });
  w.end_object();
}

}  // namespace velquorn::models::record

#define VQ_RECORD_STREAM_DEFINE(Type)                                          \
  void write_json(::velquorn::JsonWriter& w, const Type& value) {              \
    ::velquorn::models::record::stream(w, value);                              \
  }
