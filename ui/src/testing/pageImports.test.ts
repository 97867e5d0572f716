// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { circlesOf, floorBreaches, importsOf, problemsOf, resolveImport } from '../../../scripts/page-imports.mjs'

const graph = (edges: Record<string, string[]>) => new Map(Object.entries(edges))
const sorted = (circles: string[][]) => circles.map((c) => [...c].sort()).sort((a, b) => a[0].localeCompare(b[0]))

describe('the import circles', () => {
  it.each([
    ['a chain', { a: ['b'], b: ['c'], c: [] }, []],
    ['a pair', { a: ['b'], b: ['a'] }, [['a', 'b']]],
    ['a ring of three off a tail', { t: ['a'], a: ['b'], b: ['c'], c: ['a'] }, [['a', 'b', 'c']]],
    ['a file that imports itself', { a: ['a'], b: ['a'] }, [['a']]],
    ['two apart', { a: ['b'], b: ['a'], c: ['d'], d: ['c', 'a'] }, [['a', 'b'], ['c', 'd']]],
    ['a diamond', { a: ['b', 'c'], b: ['d'], c: ['d'], d: [] }, []],
  ])('%s', (_, edges, circles) => {
    expect(sorted(circlesOf(graph(edges)))).toEqual(circles)
  })

  it('follows a long chain without running out of stack', () => {
    const edges: Record<string, string[]> = {}
    for (let i = 0; i < 20_000; i++) edges[`m${i}`] = [`m${i + 1}`]
    edges.m20000 = ['m0']
    expect(circlesOf(graph(edges))).toHaveLength(1)
  })
})

describe('what a file imports', () => {
  it('reads every static form, type-only ones too, and skips comments and lazy imports', () => {
    const text = [
      "import { a } from '@/lib/a'",
      "import type { B } from './b'",
      "import {\n  c,\n  type C,\n} from '../c'",
      "import './d.css'",
      "export { e } from '@/lib/e'",
      "export type { F } from '@/types/f'",
      "export * from '@/types/g'",
      "// import { no } from '@/lib/commented'",
      "/* import { no } from '@/lib/blocked' */",
      "const lazy = () => import('@/views/Lazy.vue')",
      "const text = 'import nothing from here'",
    ].join('\n')
    expect(importsOf(text)).toEqual(['@/lib/a', './b', '../c', './d.css', '@/lib/e', '@/types/f', '@/types/g'])
  })

  it('reads a component only in its script blocks', () => {
    const vue = [
      '<script setup lang="ts">',
      "import Child from './Child.vue'",
      '</script>',
      '<script lang="ts">',
      "export type { Shape } from '@/lib/shape'",
      '</script>',
      '<template><p>import x from \'nowhere\'</p></template>',
    ].join('\n')
    expect(importsOf(vue)).toEqual(['./Child.vue', '@/lib/shape'])
  })

  it('finds the file an import names, and leaves packages alone', () => {
    const files = new Set(['/s/lib/a.ts', '/s/components/B.vue', '/s/stores/index.ts'])
    const exists = (path: string) => files.has(path)
    expect(resolveImport('@/lib/a', '/s/views/v.ts', '/s', exists)).toBe('/s/lib/a.ts')
    expect(resolveImport('../components/B.vue', '/s/views/v.ts', '/s', exists)).toBe('/s/components/B.vue')
    expect(resolveImport('@/stores', '/s/views/v.ts', '/s', exists)).toBe('/s/stores/index.ts')
    expect(resolveImport('vue', '/s/views/v.ts', '/s', exists)).toBeNull()
  })
})

describe('the floors', () => {
  it('refuses an import from a lower floor into an upper one, and nothing else', () => {
    const edges = {
      'lib/format.ts': ['composables/useDates.ts', 'lib/dates.ts'],
      'types/bills.ts': ['components/shell/ShellIcon.vue'],
      'stores/shell.ts': ['stores/auth.ts', 'lib/invoke.ts'],
      'composables/useX.ts': ['lib/dates.ts', 'stores/auth.ts'],
      'components/A.vue': ['composables/useX.ts'],
      'views/V.vue': ['components/A.vue'],
      'lib/format.test.ts': ['components/A.vue'],
    }
    expect(floorBreaches(graph(edges))).toEqual([
      ['lib/format.ts', 'composables/useDates.ts'],
      ['types/bills.ts', 'components/shell/ShellIcon.vue'],
    ])
  })

  it('says each problem once, circles first', () => {
    const lines = problemsOf(graph({ 'lib/a.ts': ['lib/b.ts', 'components/C.vue'], 'lib/b.ts': ['lib/a.ts'] }))
    expect(lines).toEqual([
      'import circle: lib/a.ts -> lib/b.ts -> lib/a.ts',
      'lib/a.ts imports components/C.vue, a floor built on it',
    ])
  })
})
