/**
 * For the view tests: answers `invokeCommand` from a table of handlers, the way the core
 * would, and records every call. A command without a handler is refused with the core's text, and
 * so is a call that leaves out an argument the core's table requires: the core refuses that one
 * before any handler runs, so a screen that forgets it must fail here as it fails there.
 */
import type { Mock } from 'vitest'
import { commandContracts } from '@/generated/commands'

export type Handler = (args: Record<string, unknown>) => unknown

export interface Call {
  name: string
  args: Record<string, unknown>
}

export function answerFrom(invoke: Mock, handlers: Record<string, Handler>): Call[] {
  const calls: Call[] = []
  invoke.mockImplementation(async (name: string, args: Record<string, unknown> = {}) => {
    calls.push({ name, args: JSON.parse(JSON.stringify(args ?? {})) })
    const missing = missingArgument(name, args ?? {})
    if (missing) throw `invalid args \`${missing}\` for command \`${name}\`: command ${name} missing required key ${missing}`
    const handler = handlers[name]
    if (!handler) throw `Command ${name} not found`
    return handler(args)
  })
  return calls
}

/** The first argument the core's table requires of `name` that `args` lacks, if any. */
function missingArgument(name: string, args: Record<string, unknown>): string | undefined {
  if (!Object.hasOwn(commandContracts, name)) return undefined
  const wanted = commandContracts[name as keyof typeof commandContracts].args as Record<string, string>
  return Object.keys(wanted).find((key) => wanted[key] === 'required' && args[key] === undefined)
}

export function callsOf(calls: readonly Call[], name: string): Record<string, unknown>[] {
  return calls.filter((c) => c.name === name).map((c) => c.args)
}
