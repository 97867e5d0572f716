#pragma once
// Rows as text, compared with a recording in tests/data: for writes whose every figure must stay
// what it was when the code that makes them is rewritten for speed. Setting
// VELQUORN_RECORD_ROWS=1 writes the recording instead of comparing.
#include <initializer_list>
#include <string>
#include <string_view>

#include "db/database.h"

namespace velquorn::test {

// Every row a query gives, one line each: "column=value" with reals in full ("{:.17g}"), NULL as
// NULL. The clock's columns (created_at, updated_at) are left out, and any named in `leave_out`
// (numbers drawn at random, counts of writes).
std::string rows_as_text(db::Database& db, std::string_view sql,
                         std::initializer_list<std::string_view> leave_out = {});

// Compares `got` with tests/data/`name`, or writes it there when asked to record.
void expect_recorded(std::string_view name, const std::string& got);

}  // namespace velquorn::test
