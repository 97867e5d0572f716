import { beforeEach, describe, expect, it } from 'vitest'
import { commandContracts, type CommandRoute, type RouteKind } from '@/generated/commands'
import { callCore } from '@/testing/transportMock'
import { invokeCommand, setHostedMode, type PageCommand } from './invoke'

// These tests drive the routing with names and arguments of their own, past the command types.
const invokeAny = invokeCommand as unknown as (name: string, args?: object) => Promise<unknown>

const routes = Object.entries(commandContracts).map(([name, c]) => ({ name, route: c.route as CommandRoute }))

function operationOf(route: CommandRoute): string | undefined {
  return 'operation' in route ? route.operation : undefined
}

/** The host's operation a call reaches, or nothing for a call that stays here or is refused. */
function reached(name: string, route: CommandRoute): string | undefined {
  return route.kind === 'same' ? name : operationOf(route)
}

function namesOf(kinds: RouteKind[]): string[] {
  return routes.filter((r) => kinds.includes(r.route.kind)).map((r) => r.name)
}

describe("the routes of the page's commands", () => {
  it.each([
    ['same', ['kind']],
    ['renamed', ['kind', 'operation']],
    ['rewritten', ['args', 'kind', 'operation']],
    ['renders', ['document', 'kind', 'mode', 'operation', 'result', 'sendsFileName']],
    ['file', ['kind', 'operation']],
    ['here', ['kind']],
    ['unrouted', ['kind']],
  ] as const)('a %s route has exactly the members %j, and any operation is a name', (kind, members) => {
    const wrong = routes
      .filter((r) => r.route.kind === kind)
      .filter((r) => {
        const keys = Object.keys(r.route).sort()
        const operation = operationOf(r.route)
        return (
          keys.join() !== members.join() ||
          (operation !== undefined && !/^[a-z0-9]+(_[a-z0-9]+)*$/.test(operation))
        )
      })
    expect(wrong).toEqual([])
  })

  it('never rename a command to itself: that is a call under its own name', () => {
    const selfNamed = routes.filter(
      (r) => ['renamed', 'rewritten', 'renders'].includes(r.route.kind) && operationOf(r.route) === r.name,
    )
    expect(selfNamed).toEqual([])
  })

  it("keep no name the host answers on this machine, nor refuse it", () => {
    // A command kept here under a name the host answers would silently read this machine's
    // books; one refused under such a name turns away what the host would do.
    const hostOperations = new Set(routes.map((r) => reached(r.name, r.route)).filter(Boolean))
    expect(namesOf(['here', 'unrouted']).filter((name) => hostOperations.has(name))).toEqual([])
  })

  it("reach an operation that takes or gives a file's bytes by file routes only", () => {
    // Any other call to it would send no bytes, or hand the caller base64 text it does not expect.
    const kindsOf = new Map<string, Set<string>>()
    for (const { name, route } of routes) {
      const operation = reached(name, route)
      if (operation === undefined) continue
      const kind = route.kind === 'file' || route.kind === 'renders' ? route.kind : 'call'
      kindsOf.set(operation, (kindsOf.get(operation) ?? new Set()).add(kind))
    }
    const mixed = [...kindsOf].filter(([, kinds]) => kinds.has('file') && kinds.size > 1)
    expect(mixed).toEqual([])
  })

  it('hand back a member of the reply only when the document is one of its members too', () => {
    const wrong = routes.filter(
      (r) => r.route.kind === 'renders' && r.route.document === null && r.route.result !== null,
    )
    expect(wrong).toEqual([])
  })

  it("keep the routing's own commands on this machine", () => {
    // invoke.ts calls these here to move a hosted call's bytes; sent to the host they would loop.
    const own = ['remote_invoke', 'read_file_base64', 'write_file_bytes', 'open_pdf_bytes']
    expect(own.filter((name) => routes.find((r) => r.name === name)?.route.kind !== 'here')).toEqual([])
  })
})

describe('a hosted call, command by command, goes where its route says', () => {
  const calls: { name: string; args: unknown }[] = []
  let hostReply: unknown = null

  beforeEach(() => {
    calls.length = 0
    hostReply = null
    callCore.mockImplementation(async (name: string, args?: unknown) => {
      calls.push({ name, args })
      if (name === 'read_file_base64') return 'QUJD'
      return name === 'remote_invoke' ? { ok: hostReply } : 'answered here'
    })
    setHostedMode(true)
    return () => setHostedMode(false)
  })

  it.each(namesOf(['same', 'renamed']))('%s reaches its operation with its arguments in snake case', async (name) => {
    const route = commandContracts[name as keyof typeof commandContracts].route as CommandRoute
    hostReply = 'the answer'
    expect(await invokeAny(name as PageCommand, { someId: 4 })).toBe('the answer')
    expect(calls).toEqual([{ name: 'remote_invoke', args: { command: reached(name, route), args: { some_id: 4 } } }])
  })

  it.each(namesOf(['rewritten']))("%s sends its route's arguments, not the caller's", async (name) => {
    const route = commandContracts[name as keyof typeof commandContracts].route as CommandRoute
    if (route.kind !== 'rewritten') throw new Error(`${name} is not rewritten`)
    await invokeAny(name as PageCommand, { someId: 4 })
    expect(calls).toEqual([{ name: 'remote_invoke', args: { command: route.operation, args: route.args } }])
  })

  it.each(namesOf(['renders']))('%s has the document drawn by the host and kept here', async (name) => {
    const route = commandContracts[name as keyof typeof commandContracts].route as CommandRoute
    if (route.kind !== 'renders') throw new Error(`${name} is not rendered`)
    hostReply = route.document === null ? 'JVBERg==' : { [route.document]: 'JVBERg==', [route.result ?? 'other']: 7 }
    const value = await invokeAny(name as PageCommand, { someId: 4, filePath: '/out/doc.pdf' })
    expect(value).toBe(route.result === null ? null : 7)
    const fileName = route.sendsFileName ? { file_name: 'doc.pdf' } : {}
    expect(calls[0]).toEqual({
      name: 'remote_invoke',
      args: { command: route.operation, args: { some_id: 4, ...fileName } },
    })
    expect(calls[1].name).toBe(route.mode === 'save' ? 'write_file_bytes' : 'open_pdf_bytes')
    expect(calls).toHaveLength(2)
  })

  it.each(namesOf(['file']))('%s moves its bytes through its operation', async (name) => {
    const route = commandContracts[name as keyof typeof commandContracts].route as CommandRoute
    hostReply = { id: 1, data_base64: 'QUJD' }
    await invokeAny(name as PageCommand, { filePath: '/scan.png', fileDataBase64: 'AQI=' }).catch(() => undefined)
    const requests = calls.filter((c) => c.name === 'remote_invoke')
    expect(requests.map((c) => (c.args as { command: string }).command)).toEqual([operationOf(route)])
  })

  it.each(namesOf(['here']))('%s is answered by this machine, its arguments unchanged', async (name) => {
    const args = { someId: 4 }
    callCore.mockImplementation(async (called: string, sent?: unknown) => {
      calls.push({ name: called, args: sent })
      return 'answered here'
    })
    expect(await invokeAny(name as PageCommand, args)).toBe('answered here')
    expect(calls).toEqual([{ name, args }])
  })

  it.each(namesOf(['unrouted']))('%s is refused without a call', async (name) => {
    await expect(invokeAny(name as PageCommand, {})).rejects.toMatchObject({
      code: 'local_only',
      message: `'${name.replace(/_/g, ' ')}' isn't available while working in a hosted company.`,
    })
    expect(calls).toEqual([])
  })
})
