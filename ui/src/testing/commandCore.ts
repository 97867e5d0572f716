/**
 * For the view tests: answers `invokeCommand` from a table of handlers, the way the core
 * would, and records every call. A command without a handler is refused with the core's text.
 */
import type { Mock } from 'vitest'

export type Handler = (args: Record<string, unknown>) => unknown

export interface Call {
  name: string
  args: Record<string, unknown>
}

export function answerFrom(invoke: Mock, handlers: Record<string, Handler>): Call[] {
  const calls: Call[] = []
  invoke.mockImplementation(async (name: string, args: Record<string, unknown> = {}) => {
    calls.push({ name, args: JSON.parse(JSON.stringify(args ?? {})) })
    const handler = handlers[name]
    if (!handler) throw `Command ${name} not found`
    return handler(args)
  })
  return calls
}

export function callsOf(calls: readonly Call[], name: string): Record<string, unknown>[] {
  return calls.filter((c) => c.name === name).map((c) => c.args)
}
