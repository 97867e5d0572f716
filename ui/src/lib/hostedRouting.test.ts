// @vitest-environment node
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import {
  fileCommands,
  hostRequests,
  localOnlyCommands,
  mappedCommands,
  passThroughCommands,
  pdfCommands,
  rewrittenCommands,
  routedCommands,
} from './hostedRouting'

describe('hosted routing tables', () => {
  it('have the expected sizes', () => {
    expect({
      localOnly: localOnlyCommands.size,
      file: fileCommands.size,
      pdf: Object.keys(pdfCommands).length,
      rewritten: Object.keys(rewrittenCommands).length,
      mapped: Object.keys(mappedCommands).length,
      passThrough: passThroughCommands.size,
    }).toEqual({ localOnly: 59, file: 5, pdf: 34, rewritten: 1, mapped: 38, passThrough: 474 })
  })

  it('never list a name in two tables', () => {
    const all = routedCommands()
    const seen = new Set<string>()
    const twice = all.filter((n) => (seen.has(n) ? true : (seen.add(n), false)))
    expect(twice).toEqual([])
  })

  it('hold only well-formed command names', () => {
    const names = [
      ...localOnlyCommands,
      ...fileCommands,
      ...Object.entries(pdfCommands).flatMap(([k, v]) => [k, v.request]),
      ...Object.entries(mappedCommands).flat(),
      ...passThroughCommands,
    ]
    expect(names.filter((n) => !/^[a-z0-9]+(_[a-z0-9]+)*$/.test(n))).toEqual([])
  })

  it('keep the routing machinery itself local', () => {
    for (const name of ['remote_invoke', 'read_file_base64', 'write_file_bytes', 'open_pdf_bytes']) {
      expect(localOnlyCommands.has(name)).toBe(true)
    }
  })

  it('send render requests to render_* and take the document from the named field', () => {
    for (const [command, route] of Object.entries(pdfCommands)) {
      expect(route.request, command).toMatch(/^render_/)
      expect(route.documentField === null, command).toBe(route.resultField === null)
    }
    expect(pdfCommands.print_paychecks).toMatchObject({ documentField: 'pdf', resultField: 'checks' })
    expect(pdfCommands.save_efw2_file).toMatchObject({ sendFileName: true, resultField: 'result' })
    expect(Object.values(pdfCommands).filter((r) => r.sendFileName)).toHaveLength(3)
    expect(
      Object.entries(pdfCommands)
        .filter(([, r]) => r.mode === 'preview')
        .every(([c]) => c.startsWith('preview_')),
    ).toBe(true)
  })
})

// The host's operation table as scripts/remote_operations_json.py writes it from the core's lists;
// a core test keeps the file equal to the compiled table.
interface HostOperation {
  list: string
  name: string
  area: string
  kind: 'read' | 'write' | 'admin' | 'any'
  stores_on_read: boolean
}
const hostTablePath = fileURLToPath(new URL('../../../tests/data/remote-operations.json', import.meta.url))
const hostTable: HostOperation[] = JSON.parse(readFileSync(hostTablePath, 'utf8'))
const hostNames = new Set(hostTable.map((op) => op.name))

describe("the routing tables against the host's operation table", () => {
  it('reads a table of distinct operations', () => {
    expect(hostTable).toHaveLength(545)
    expect(hostNames.size).toBe(hostTable.length)
  })

  it('send only requests the host has', () => {
    expect([...hostRequests()].filter((name) => !hostNames.has(name))).toEqual([])
  })

  it('leave unrouted exactly the administration operations, which the page reaches locally', () => {
    const sent = hostRequests()
    const unrouted = hostTable.filter((op) => !sent.has(op.name))
    expect(unrouted.map((op) => op.name).sort()).toEqual([
      'change_user_password', 'create_user', 'enter_maintenance', 'leave_maintenance',
      'list_users', 'set_user_active', 'set_user_grants',
    ])
    expect(unrouted.every((op) => op.kind === 'admin')).toBe(true)
  })

  it("never keep a host operation's own name on this machine", () => {
    // A local-only name the host also answers would silently read this machine's books.
    expect([...localOnlyCommands].filter((name) => hostNames.has(name))).toEqual([])
  })
})
