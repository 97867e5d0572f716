#pragma once
// A record that writes itself piece by piece (common/json_writer.h) by the fields of its
// declaration, in order, as its to_json would, each list item by item: what every declared
// record's `vq_write_json` does, under the name a header may declare for a record it wants written
// so wherever it appears. VQ_RECORD_STREAM_DEFINE(Type), in the record's .cpp beside its
// VQ_REPLY_DEFINE, defines the `write_json` its header declares.
#include "common/json_writer.h"
#include "models/record_io.h"

#define VQ_RECORD_STREAM_DEFINE(Type)                                          \
  void write_json(::velquorn::JsonWriter& w, const Type& value) {              \
    ::velquorn::models::record::stream(w, value);                              \
  }
