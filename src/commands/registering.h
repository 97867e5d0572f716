#pragma once
// The words a family's register function writes its table in. `using namespace registering;` at
// its top names them all, so the function states its commands rather than its imports.
// (The contract's own words, Effect, OnRead and WhileLocked, are the whole program's already.)
#include "app/command_table.h"

namespace velquorn::registering {
using app::arg;
using app::CommandKind;
using app::opt;
using app::state;
}  // namespace velquorn::registering
