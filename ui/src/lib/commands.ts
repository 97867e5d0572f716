/**
 * The command names the page may call: every command the core registers (`CommandName`) and the
 * host's own operations the page asks for by name in a hosted company (`HostSessionOperation`),
 * both from ui/src/generated/commands.ts, which the build writes from the core's tables.
 * `invokeCommand` takes only these, so the type check refuses a name the core does not know.
 */
import type { CommandName, HostSessionOperation } from '@/generated/commands'

/** A name `invokeCommand` accepts. */
export type PageCommand = CommandName | HostSessionOperation
