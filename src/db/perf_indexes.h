#pragma once
// Indexes that only make queries faster. They are not part of the schema's steps: each is
// created when a company is opened (CREATE INDEX IF NOT EXISTS), so the schema version stays
// where it is, a file from before them gains them on its next opening, and a program that does
// not know them opens a file that has them unchanged. Each is named perf_<table>_<what>.
#include <span>
#include <string_view>

#include "common/error.h"

namespace velquorn::db {

class Connection;

struct PerfIndex {
  std::string_view name;
  std::string_view sql;
  std::string_view serves;  // the query that would scan its table without it
};

std::span<const PerfIndex> perf_indexes();

// Creates those that are missing. A file on which one cannot be created (read-only, full disk)
// still opens: the queries give the same answers, only slower, so the first failure is returned
// for the caller to decide.
Status ensure_perf_indexes(Connection& conn);

}  // namespace velquorn::db
