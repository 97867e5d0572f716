// @vitest-environment node
// The e-mail templates are filled in by the program's own renderer; this holds the shared case
// table (tests/data/handlebars_cases.json) against the reference JavaScript implementation of the
// template language, so the expected outputs the program is tested against are the language's.
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import Handlebars from 'handlebars'
import { describe, expect, it } from 'vitest'

interface TemplateCase {
  name: string
  template: string
  data: Record<string, string>
  expected?: string
  error?: boolean
}

const table = fileURLToPath(new URL('../../../tests/data/handlebars_cases.json', import.meta.url))
const cases: TemplateCase[] = JSON.parse(readFileSync(table, 'utf8'))

describe('the shared template cases', () => {
  it.each(cases)('$name', (c) => {
    const render = () => Handlebars.create().compile(c.template)(c.data)
    if (c.error) expect(render).toThrow()
    else expect(render()).toBe(c.expected)
  })
})
