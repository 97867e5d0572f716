import { describe, expect, it } from 'vitest'
import { commandContracts } from '@/generated/commands'
import { notYetBuiltCommands } from './commands'
import {
  localOnlyCommands,
  mappedCommands,
  passThroughCommands,
  pdfCommands,
  routedCommands,
} from './hostedRouting'

const built = new Map<string, { effect: string }>(Object.entries(commandContracts))
const notYet = new Set<string>(notYetBuiltCommands)

describe('the page commands', () => {
  it('list a command not built yet once, and never one the core has', () => {
    expect(notYet.size).toBe(notYetBuiltCommands.length)
    expect(notYetBuiltCommands.filter((name) => built.has(name))).toEqual([])
  })

  it('route only names that are commands, built or still to come', () => {
    expect(routedCommands().filter((name) => !built.has(name) && !notYet.has(name))).toEqual([])
  })

  it('keep on this machine only commands that touch this machine alone', () => {
    // The upkeep of the company file checks and mends the file on this machine, whichever company
    // the page works in: it reads, repairs or copies that file, so its contracts say so.
    const ownFileUpkeep = new Set([
      'quick_database_health', 'full_database_health', 'repair_database_indexes', 'rebuild_database',
    ])
    const notLocal = [...localOnlyCommands].filter(
      (name) => built.has(name) && !ownFileUpkeep.has(name) && built.get(name)?.effect !== 'local',
    )
    expect(notLocal).toEqual([])
    // and what the host answers is never a command of this machine alone
    const sent = [...passThroughCommands, ...Object.keys(mappedCommands), ...Object.keys(pdfCommands)]
    expect(sent.filter((name) => built.get(name)?.effect === 'local')).toEqual([])
  })
})
