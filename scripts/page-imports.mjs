// Checks the page's import graph (ui/src): no module reaches itself again through its imports,
// and the lower floors (types, lib, stores) import nothing from the floors built on them
// (composables, components). A type-only import counts: it still ties the two files' shapes
// together, and it is how a circle hides. `npm run typecheck` runs it before the type check.
//
//   node scripts/page-imports.mjs [ui/src]
import { readdirSync, readFileSync, existsSync, statSync } from 'node:fs'
import { dirname, join, relative, resolve, sep } from 'node:path'
import { fileURLToPath } from 'node:url'

/** The floors that may not import from the upper ones, and the upper ones. */
export const lowerFloors = ['types', 'lib', 'stores']
export const upperFloors = ['composables', 'components']

// `import … from '…'`, `import '…'`, `export … from '…'`, each possibly across lines. Dynamic
// `import('…')` is left out: a lazily loaded route is no circle at load time.
const importPattern = /(?:^|[\n;])\s*(?:import|export)\s+(?:type\s+)?(?:[^'";]*?\s+from\s+)?['"]([^'"]+)['"]/g

/** The module names a source text imports, in order. */
export function importsOf(text) {
  const script = text.includes('<script') ? scriptsOf(text) : text
  const withoutComments = script.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"])\/\/.*$/gm, '$1')
  return [...withoutComments.matchAll(importPattern)].map((m) => m[1])
}

function scriptsOf(vueText) {
  return [...vueText.matchAll(/<script\b[^>]*>([\s\S]*?)<\/script>/g)].map((m) => m[1]).join('\n')
}

/** The file a module name means from `fromFile`, or null for a package or a file outside. */
export function resolveImport(name, fromFile, srcDir, exists = existsSync) {
  let base
  if (name.startsWith('@/')) base = join(srcDir, name.slice(2))
  else if (name.startsWith('.')) base = resolve(dirname(fromFile), name)
  else return null
  const candidates = [base, `${base}.ts`, `${base}.vue`, join(base, 'index.ts')]
  return candidates.find((c) => exists(c) && !isDirectory(c)) ?? null
}

function isDirectory(path) {
  try {
    return statSync(path).isDirectory()
  } catch {
    return false
  }
}

/** Every circle of a graph (Map of node to its imports): its strongly connected parts. */
export function circlesOf(graph) {
  let index = 0
  const order = new Map()
  const low = new Map()
  const stack = []
  const onStack = new Set()
  const circles = []
  const visit = (start) => {
    // Iterative, so a long chain of imports cannot exhaust the call stack.
    const frames = [{ node: start, next: 0 }]
    order.set(start, index)
    low.set(start, index++)
    stack.push(start)
    onStack.add(start)
    while (frames.length > 0) {
      const frame = frames[frames.length - 1]
      const edges = graph.get(frame.node) ?? []
      if (frame.next < edges.length) {
        const to = edges[frame.next++]
        if (!order.has(to)) {
          order.set(to, index)
          low.set(to, index++)
          stack.push(to)
          onStack.add(to)
          frames.push({ node: to, next: 0 })
        } else if (onStack.has(to)) {
          low.set(frame.node, Math.min(low.get(frame.node), order.get(to)))
        }
        continue
      }
      frames.pop()
      if (frames.length > 0) {
        const parent = frames[frames.length - 1].node
        low.set(parent, Math.min(low.get(parent), low.get(frame.node)))
      }
      if (low.get(frame.node) === order.get(frame.node)) {
        const part = []
        let member
        do {
          member = stack.pop()
          onStack.delete(member)
          part.push(member)
        } while (member !== frame.node)
        const selfImport = part.length === 1 && edges.includes(frame.node)
        if (part.length > 1 || selfImport) circles.push(part.reverse())
      }
    }
  }
  for (const node of graph.keys()) if (!order.has(node)) visit(node)
  return circles
}

/** The first folder of a path inside src ('lib' for 'lib/format.ts'). */
function floorOf(path) {
  return path.split('/')[0]
}

/** The imports from a lower floor into an upper one, as [from, to] pairs of src-relative paths. */
export function floorBreaches(graph) {
  const breaches = []
  for (const [from, edges] of graph) {
    if (!lowerFloors.includes(floorOf(from)) || from.endsWith('.test.ts')) continue
    for (const to of edges) if (upperFloors.includes(floorOf(to))) breaches.push([from, to])
  }
  return breaches
}

function sourceFiles(dir) {
  return readdirSync(dir, { recursive: true, encoding: 'utf8' })
    .filter((f) => /\.(ts|vue)$/.test(f) && !f.endsWith('.d.ts'))
    .map((f) => join(dir, f))
}

/** The import graph of a source folder, keyed by src-relative paths with '/' separators. */
export function graphOf(srcDir) {
  const key = (file) => relative(srcDir, file).split(sep).join('/')
  const graph = new Map()
  for (const file of sourceFiles(srcDir)) {
    const edges = importsOf(readFileSync(file, 'utf8'))
      .map((name) => resolveImport(name, file, srcDir))
      .filter((target) => target !== null)
      .map(key)
    graph.set(key(file), [...new Set(edges)])
  }
  return graph
}

/** What is wrong with the graph, one line each; empty when the rules hold. */
export function problemsOf(graph) {
  const lines = []
  for (const circle of circlesOf(graph)) lines.push(`import circle: ${[...circle, circle[0]].join(' -> ')}`)
  for (const [from, to] of floorBreaches(graph)) lines.push(`${from} imports ${to}, a floor built on it`)
  return lines
}

const here = fileURLToPath(import.meta.url)
if (process.argv[1] && resolve(process.argv[1]) === here) {
  const srcDir = resolve(process.argv[2] ?? join(dirname(here), '..', 'ui', 'src'))
  const problems = problemsOf(graphOf(srcDir))
  for (const line of problems) console.error(line)
  process.exit(problems.length === 0 ? 0 : 1)
}
