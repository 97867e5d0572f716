#pragma once
// The page's module of command names, written from the command table: what the page may call,
// with each command's argument keys and contract, so that the page's type check refuses a name
// the core does not know.
#include <string>

#include "app/command_calls.h"

namespace velquorn::app {

// Where the module lives in the checkout; the build rewrites it when the table changes, and it is
// committed so that the page's tools work without a C++ build.
inline constexpr const char* kCommandModulePath = "ui/src/generated/commands.ts";

// The module's text for a frozen table: one line a command, in the table's (name) order.
std::string command_module_text(const CommandTable& table);

}  // namespace velquorn::app
