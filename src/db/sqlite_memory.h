#pragma once
// Where SQLite takes its memory from.

struct sqlite3_mem_methods;

namespace velquorn::db {

// Hands SQLite an allocator of the program's own, as SQLite allows before it starts. Returns
// SQLite's result code (SQLITE_OK also where nothing was to be done). Called once, as the program
// starts, before any connection is opened.
//
// Debian's SQLite is built without its lookaside memory, so it asks malloc for every small
// block its parser, its code generator and every statement run (cursors, trigger frames, records)
// need.
//
// In a build with AddressSanitizer: under the sanitizer's allocator every such block got a stack
// trace recorded and came out of the quarantine cold, which was a third to a half of a short
// test's time. Its small blocks are now kept when freed and handed out again while still in the
// cache. The program's own allocations keep every check the sanitizer gives them; SQLite's blocks
// are still poisoned when freed and past their ends, and still seen by the leak check.
//
// In a build without sanitizers: the blocks of kept_block_methods(). With ThreadSanitizer,
// malloc's own, which that sanitizer follows between threads.
int use_program_sqlite_memory();

// SQLite's blocks of up to a few kilobytes kept, by the thread that frees them and up to a bound
// of a thread's, for the next request of their size class; larger ones, those past the bound, and
// a thread's own as it ends, go back to malloc. Any thread may free a block any other took.
const sqlite3_mem_methods& kept_block_methods();

}  // namespace velquorn::db
