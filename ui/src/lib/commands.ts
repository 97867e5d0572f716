/**
 * The command names the page may call: every command the core registers (`CommandName`, from
 * ui/src/generated/commands.ts, which the build writes from the core's command table) and the
 * names below, whose commands are not built yet, grouped by the work that builds them.
 * `invokeCommand` takes only these, so the type check refuses a name the core does not know. When
 * a command is built its name leaves this list (commands.test.ts fails while a name is on both).
 */
import type { CommandName } from '@/generated/commands'

export const notYetBuilt = {
  'Remote-operation framework core: leases and notices': [
    'acquire_lease', 'catch_up', 'describe', 'release_lease', 'renew_lease',
  ],
} as const

export type NotYetBuiltCommand = (typeof notYetBuilt)[keyof typeof notYetBuilt][number]

export const notYetBuiltCommands: readonly NotYetBuiltCommand[] = Object.values(notYetBuilt).flat()

/** A name `invokeCommand` accepts. */
export type PageCommand = CommandName | NotYetBuiltCommand
