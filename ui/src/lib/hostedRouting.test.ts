import { describe, expect, it } from 'vitest'
import {
  fileCommands,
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
    }).toEqual({ localOnly: 59, file: 5, pdf: 34, rewritten: 1, mapped: 38, passThrough: 475 })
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
