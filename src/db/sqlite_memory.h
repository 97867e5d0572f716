#pragma once
// Where SQLite takes its memory from in the AddressSanitizer build.

namespace velquorn::db {

// In a build with AddressSanitizer, hands SQLite an allocator of its own, as SQLite allows before
// it starts; elsewhere does nothing. Returns SQLite's result code (SQLITE_OK when nothing was to
// be done). Called once, as the program starts, before any connection is opened.
//
// Debian's SQLite is built without its lookaside memory, so it asks malloc for every small
// block its parser and code generator need: under the sanitizer's allocator every such block got
// a stack trace recorded and came out of the quarantine cold, which was a third to a half of a
// short test's time. Its small blocks are now kept when freed and handed out again while still
// in the cache. The program's own allocations keep every check the sanitizer gives them; SQLite's
// blocks are still poisoned when freed and past their ends, and still seen by the leak check.
int use_sanitizer_friendly_sqlite_memory();

}  // namespace velquorn::db
