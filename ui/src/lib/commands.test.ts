import { describe, expect, it } from 'vitest'
import { commandContracts, hostSessionOperations } from '@/generated/commands'

const built = new Map<string, { effect: string; route: { kind: string } }>(Object.entries(commandContracts))
const withRoute = (kinds: string[]) => [...built].filter(([, c]) => kinds.includes(c.route.kind)).map(([name]) => name)

describe('the page commands', () => {
  it('never name a host operation of its own that a command also stands for', () => {
    expect(hostSessionOperations.filter((name) => built.has(name))).toEqual([])
  })

  it('keep on this machine only commands that touch this machine alone', () => {
    // The upkeep of the company file checks and mends the file on this machine, whichever company
    // the page works in: it reads, repairs or copies that file, so its contracts say so.
    const ownFileUpkeep = new Set([
      'quick_database_health', 'full_database_health', 'repair_database_indexes', 'rebuild_database',
    ])
    // The host's own door (its users and paired machines) is kept in the company file it serves,
    // and only the host's page manages it, so those commands read and write the company.
    const hostsOwnDoor = new Set([
      'list_paired_devices', 'revoke_device', 'rename_device', 'list_company_users', 'create_company_user',
      'set_company_user_grants', 'set_company_user_active', 'change_company_user_password',
    ])
    const notLocal = withRoute(['here']).filter(
      (name) => !ownFileUpkeep.has(name) && !hostsOwnDoor.has(name) && built.get(name)?.effect !== 'local',
    )
    expect(notLocal).toEqual([])
    // and what the host answers is never a command of this machine alone
    const sent = withRoute(['same', 'renamed', 'rewritten', 'renders', 'file'])
    expect(sent.filter((name) => built.get(name)?.effect === 'local')).toEqual([])
  })
})
