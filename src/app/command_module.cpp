#include "app/command_module.h"

#include <fmt/format.h>

namespace velquorn::app {

namespace {

constexpr std::string_view kHead =
    R"(// The core's commands as its command table states them (src/app/command_table.h): each one's
// arguments, its area of the books and what it does to the company file. Written by the build
// (scripts/write_command_module.cpp) from the table; edit the command's registration, not this.

export type CommandArea = 'sales' | 'purchasing' | 'banking' | 'payroll' | 'books' | 'none'

/**
 * read: reads the company file; write: changes it; local: this machine only (the lock, the list of
 * companies, files, printing); file: saves or opens a document of the company on this machine.
 */
export type CommandEffect = 'read' | 'write' | 'local' | 'file'

export interface CommandContract {
  readonly args: Readonly<Record<string, 'required' | 'optional'>>
  readonly area: CommandArea
  readonly effect: CommandEffect
}

export const commandContracts = {
)";

constexpr std::string_view kTail = R"(} as const satisfies Readonly<Record<string, CommandContract>>

export type CommandName = keyof typeof commandContracts
)";

bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// A key as an object literal takes it: bare when it can be, else quoted as JSON quotes it.
std::string key(std::string_view text) {
  return is_identifier(text) ? std::string(text) : json(std::string(text)).dump();
}

}  // namespace

std::string command_module_text(const CommandTable& table) {
  std::string out(kHead);
  for (const CommandEntry& e : table.entries()) {
    std::string args;
    for (const ArgSpec& a : e.args)
      args += fmt::format("{}{}: '{}'", args.empty() ? " " : ", ", key(a.key),
                          a.required ? "required" : "optional");
    out += fmt::format("  {}: {{ args: {{{}{}}}, area: '{}', effect: '{}' }},\n", key(e.name), args,
                       args.empty() ? "" : " ", area_name(e.contract.area),
                       effect_name(e.contract.effect));
  }
  out += kTail;
  return out;
}

}  // namespace velquorn::app
