#include "app/command_module.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "app/row_version_gate.h"
#include "boundary/runner.h"
#include "boundary/operation_table.h"

namespace velquorn::app {

namespace {

constexpr std::string_view kHead =
    R"(// The core's commands as its command table states them (src/app/command_table.h): each one's
// arguments, its area of the books, what it does to the company file and how the page's call
// travels in a hosted company. Written by the build (scripts/write_command_module.cpp) from the
// table; edit the command's registration, not this.

export type CommandArea = 'sales' | 'purchasing' | 'banking' | 'payroll' | 'books' | 'none'

/**
 * read: reads the company file; write: changes it; local: this machine only (the lock, the list of
 * companies, files, printing); file: saves or opens a document of the company on this machine.
 */
export type CommandEffect = 'read' | 'write' | 'local' | 'file'

export type JsonValue =
  | null
  | boolean
  | number
  | string
  | readonly JsonValue[]
  | { readonly [key: string]: JsonValue }

/** save: the bytes go to the caller's `filePath`; preview: they open in the document viewer. */
export type RenderMode = 'save' | 'preview'

/** How the page's call travels while the page works in a company hosted on another machine. */
export type CommandRoute =
  /** To the host's operation of the command's own name. */
  | { readonly kind: 'same' }
  /** To the host's operation of another name. */
  | { readonly kind: 'renamed'; readonly operation: string }
  /** To another operation with these arguments, whatever the caller passed. */
  | { readonly kind: 'rewritten'; readonly operation: string; readonly args: { readonly [key: string]: JsonValue } }
  /**
   * The host draws the document; this machine saves or opens the bytes. `document`: the reply's
   * member holding them, null when the whole reply is the document; `result`: the member handed
   * back, null when the caller gets null; `sendsFileName`: `file_name`, the last part of
   * `filePath`, goes with the request.
   */
  | {
      readonly kind: 'renders'
      readonly operation: string
      readonly mode: RenderMode
      readonly document: string | null
      readonly result: string | null
      readonly sendsFileName: boolean
    }
  /** Bytes cross between this machine and the host's operation (uploads, downloads). */
  | { readonly kind: 'file'; readonly operation: string }
  /** Runs on this machine, hosted or not. */
  | { readonly kind: 'here' }
  /** Needs the company's data, but the host offers no operation for it: refused. */
  | { readonly kind: 'unrouted' }

export type RouteKind = CommandRoute['kind']

export interface CommandContract {
  readonly args: Readonly<Record<string, 'required' | 'optional'>>
  readonly area: CommandArea
  readonly effect: CommandEffect
  readonly route: CommandRoute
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

// A string as the module writes every string: in single quotes.
std::string ts_string(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

// A JSON value as an object literal, so that the page reads fixed arguments as data it can type.
std::string ts_literal(const json& value) {
  if (value.is_object()) {
    std::string members;
    for (const auto& [k, v] : value.items())
      members += fmt::format("{}{}: {}", members.empty() ? "" : ", ", key(k), ts_literal(v));
    return members.empty() ? "{}" : "{ " + members + " }";
  }
  if (value.is_array()) {
    std::string items;
    for (const json& v : value) items += fmt::format("{}{}", items.empty() ? "" : ", ", ts_literal(v));
    return "[" + items + "]";
  }
  if (value.is_string()) return ts_string(value.get_ref<const std::string&>());
  return value.dump();
}

std::string member_or_null(std::string_view member) { return member.empty() ? "null" : ts_string(member); }

std::string route_literal(const Route& route) {
  const std::string kind = ts_string(route_kind_name(route.kind));
  switch (route.kind) {
    case RouteKind::renamed:
    case RouteKind::file:
      return fmt::format("{{ kind: {}, operation: {} }}", kind, ts_string(route.operation));
    case RouteKind::rewritten: {
      // The table holds the arguments as text; a text that is not one JSON object stops the build
      // here rather than sending the host something it cannot read.
      const StrictJson fixed = parse_json_without_repeated_keys(route.fixed_args);
      if (!fixed.value || !fixed.value->is_object())
        throw std::invalid_argument(fmt::format("the fixed arguments for {} are not one JSON object: {}",
                                                route.operation, fixed.problem));
      return fmt::format("{{ kind: {}, operation: {}, args: {} }}", kind, ts_string(route.operation),
                         ts_literal(*fixed.value));
    }
    case RouteKind::renders:
      return fmt::format("{{ kind: {}, operation: {}, mode: {}, document: {}, result: {}, sendsFileName: {} }}",
                         kind, ts_string(route.operation),
                         ts_string(route.mode == RenderMode::save ? "save" : "preview"),
                         member_or_null(route.document_member), member_or_null(route.result_member),
                         route.sends_file_name);
    case RouteKind::same:
    case RouteKind::here:
    case RouteKind::unrouted: break;
  }
  return fmt::format("{{ kind: {} }}", kind);
}

// The records the commands read and answer, and each command's argument and reply types.
std::string types_text(const CommandTable& table) {
  models::ts::Catalogue catalogue;
  std::string commands;
  for (const CommandEntry& e : table.entries()) {
    std::string args;
    for (const ArgSpec& a : e.args) {
      const std::string type = a.type ? a.type(catalogue, true) : "JsonValue";
      args += fmt::format("{}{}{}: {}{}", args.empty() ? " " : "; ", key(a.key),
                          a.required ? "" : "?", type,
                          a.required || a.defaulted || type.ends_with(" | null") ? "" : " | null");
    }
    const std::string reply = e.reply ? e.reply(catalogue, false) : "JsonValue";
    commands += fmt::format("  {}: {{ readonly args: {{{}{}}}; readonly reply: {} }}\n", key(e.name),
                            args, args.empty() ? "" : " ", reply);
  }
  std::string out =
      "\n/** The records the commands read and answer, as the core declares them (src/models). */\n";
  for (const auto& [name, members] : catalogue.interfaces())
    out += fmt::format("export interface {} {{\n{}}}\n\n", name, members);
  out += "/** Each command's arguments and reply; `JsonValue` where the core declares no shape. */\n";
  out += "export interface CommandTypes {\n" + commands + "}\n";
  return out;
}

}  // namespace

std::string command_module_text(const CommandTable& table) {
  std::string out(kHead);
  for (const CommandEntry& e : table.entries()) {
    std::string args;
    for (const ArgSpec& a : e.args)
      args += fmt::format("{}{}: '{}'", args.empty() ? " " : ", ", key(a.key),
                          a.required ? "required" : "optional");
    out += fmt::format("  {}: {{ args: {{{}{}}}, area: '{}', effect: '{}', route: {} }},\n", key(e.name), args,
                       args.empty() ? "" : " ", area_name(e.contract.area),
                       effect_name(e.contract.effect), route_literal(e.contract.route));
  }
  out += kTail;
  out += types_text(table);
  // The host's own rows the page asks for by name while it works on a host: its edit holds and
  // its polling. No command stands behind them, so they are listed here for the type check.
  std::vector<std::string_view> light;
  for (const auto& op : boundary::host_own_operations())
    if (op.travel == Travel::light) light.push_back(op.name);
  std::ranges::sort(light);
  std::string names;
  for (const auto name : light) names += fmt::format("{}'{}'", names.empty() ? "" : ", ", name);
  out += fmt::format(R"(
/** The host's own operations the page asks for by name in a hosted company: edit holds and polling. */
export const hostSessionOperations = [{}] as const

export type HostSessionOperation = (typeof hostSessionOperations)[number]
)",
                     names);
  // The changes the host checks against the version of the record the editor read: every editor
  // of such a record sends it (the page's own check reads this list).
  std::vector<std::string_view> versioned;
  for (const CommandEntry& e : table.entries())
    if (row_version_gate::versioned_row_of(e.name, e.contract)) versioned.push_back(e.name);
  std::ranges::sort(versioned);
  std::string changes;
  for (const auto name : versioned) changes += fmt::format("{}'{}'", changes.empty() ? "" : ", ", name);
  out += fmt::format(R"(
/** The changes that carry the version of the record their editor read (`expectedRowVersion`). */
export const versionedChanges = [{}] as const satisfies readonly CommandName[]

/** The refusal of such a change when the record was saved by someone else since it was read. */
export const staleRefusal = {}
)",
                     changes, json(boundary::commands::kStaleRefusal).dump());
  return out;
}

}  // namespace velquorn::app
