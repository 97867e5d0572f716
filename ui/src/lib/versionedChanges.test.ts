/**
 * Every way the page changes a record that carries a row version sends the version its editor
 * read. The changes come from the core's own list (`versionedChanges`, written from the command
 * table); each call of one in the page's sources either passes a version, or forwards its caller's
 * `extra` — and then every call of that forwarding function, in the files that import its module,
 * must pass one in turn. A new dialog or quick edit that leaves it out fails here.
 */
import { readdirSync, readFileSync } from 'node:fs'
import { join, relative, resolve } from 'node:path'
import { describe, expect, it } from 'vitest'
import { versionedChanges } from '@/generated/commands'

const SRC = resolve(__dirname, '..')

interface SourceFile {
  /** The module's name as the page imports it: '@/stores/estimates'. */
  module: string
  path: string
  text: string
}

function sourceFiles(): SourceFile[] {
  const out: SourceFile[] = []
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const full = join(dir, entry.name)
      if (entry.isDirectory()) {
        if (entry.name !== 'generated' && entry.name !== 'testing') walk(full)
      } else if (/\.(ts|vue)$/.test(entry.name) && !/\.(test|typetest)\.ts$/.test(entry.name)) {
        const rel = relative(SRC, full).replace(/\\/g, '/')
        out.push({ module: '@/' + rel.replace(/\.ts$/, ''), path: rel, text: readFileSync(full, 'utf8') })
      }
    }
  }
  walk(SRC)
  return out
}

/** The text between the parenthesis at `open` and the one that closes it. */
function parenthesised(text: string, open: number): string {
  let depth = 0
  let quote: string | null = null
  for (let i = open; i < text.length; i++) {
    const c = text[i]
    if (quote) {
      if (c === '\\') i++
      else if (c === quote) quote = null
      continue
    }
    if (c === "'" || c === '"' || c === '`') quote = c
    else if (c === '(') depth++
    else if (c === ')' && --depth === 0) return text.slice(open + 1, i)
  }
  return text.slice(open + 1)
}

/** What in a call's arguments says it sends the version its editor read. */
const SENDS_VERSION = /versionArgs\(\)|versionArgsOf\(|expectedVersionArgs\(|expectedRowVersion/
/** What says it hands on the version its own caller gave. */
const FORWARDS = /\.\.\.extra\b|,\s*extra\s*$/

/** The function or member a position lies in: the nearest definition before it. */
function enclosingName(text: string, at: number): string | null {
  const before = text.slice(0, at)
  const definitions = [
    ...before.matchAll(/(?:async\s+function\s+(\w+)\s*\()|(?:\b(\w+)\s*:\s*(?:async\s*)?\([^)]*\)\s*(?::[^=]*)?=>)/g),
  ]
  const last = definitions.at(-1)
  return last ? (last[1] ?? last[2] ?? null) : null
}

interface Finding {
  where: string
  call: string
}

/**
 * The calls that change a versioned record without sending a version, following forwarders to
 * their callers; and the number of calls checked.
 */
function unversionedCalls(files: SourceFile[]): { missing: Finding[]; checked: number } {
  const missing: Finding[] = []
  let checked = 0
  // Functions that hand their `extra` on: their callers are checked in their turn.
  const forwarders: { name: string; file: SourceFile }[] = []
  for (const file of files) {
    for (const name of versionedChanges) {
      for (const m of file.text.matchAll(new RegExp(`(invokeCommand|commandCaller)\\(\\s*'${name}'`, 'g'))) {
        const open = m.index! + m[1].length
        const args = parenthesised(file.text, open)
        checked++
        if (m[1] === 'commandCaller') {
          // A caller made for the command: whoever calls it must put the version in.
          const member = /(\w+)\s*:\s*$/.exec(file.text.slice(0, m.index!))
          if (member) forwarders.push({ name: member[1], file })
          else missing.push({ where: file.path, call: `commandCaller('${name}')` })
        } else if (SENDS_VERSION.test(args)) {
          continue
        } else if (FORWARDS.test(args)) {
          const fn = enclosingName(file.text, m.index!)
          if (fn) forwarders.push({ name: fn, file })
          else missing.push({ where: file.path, call: `${name}(${args})` })
        } else {
          missing.push({ where: file.path, call: `${name}(${args})` })
        }
      }
    }
  }
  const seen = new Set<string>()
  while (forwarders.length) {
    const { name, file } = forwarders.pop()!
    const key = `${file.path}:${name}`
    if (seen.has(key)) continue
    seen.add(key)
    const importers = files.filter(
      (f) => f === file || f.text.includes(`from '${file.module}'`) || f.text.includes(`from "${file.module}"`),
    )
    for (const caller of importers) {
      for (const m of caller.text.matchAll(new RegExp(`\\.${name}\\(|(?<![\\w.])${name}\\(`, 'g'))) {
        const open = m.index! + m[0].length - 1
        // The definition itself (`async function name(`, `name: async (`) is no call.
        const lead = caller.text.slice(Math.max(0, m.index! - 20), m.index!)
        if (/function\s+$/.test(lead)) continue
        const args = parenthesised(caller.text, open)
        checked++
        if (SENDS_VERSION.test(args)) continue
        if (FORWARDS.test(args)) {
          const fn = enclosingName(caller.text, m.index!)
          if (fn) {
            forwarders.push({ name: fn, file: caller })
            continue
          }
        }
        missing.push({ where: caller.path, call: `${name}(${args.replace(/\s+/g, ' ').slice(0, 120)})` })
      }
    }
  }
  return { missing, checked }
}

describe('the versioned changes', () => {
  it('are every update the host checks a version for', () => {
    // The list comes from the core; a record the page edits in many places is in it.
    expect(versionedChanges).toContain('update_account')
    expect(versionedChanges).toContain('update_employee')
  })

  it('are each sent with the version the editor read, wherever the page makes them', () => {
    const { missing, checked } = unversionedCalls(sourceFiles())
    expect(missing).toEqual([])
    // Every versioned change has at least one editor in the page, so the scan found calls.
    expect(checked).toBeGreaterThanOrEqual(versionedChanges.length)
  })

  it('finds a change that leaves the version out, directly or through a forwarder', () => {
    const store: SourceFile = {
      module: '@/stores/things',
      path: 'stores/things.ts',
      text: `export const thingCommands = {
  update: (thing: Thing, extra?: VersionArgument) => invokeCommand('update_account', { account: thing, ...extra }),
  quick: () => invokeCommand('update_bill', { bill }),
}`,
    }
    const view: SourceFile = {
      module: '@/views/Things.vue',
      path: 'views/Things.vue',
      text: `import { thingCommands } from '@/stores/things'
async function save() { await thingCommands.update(form, versionArgs()) }
async function toggle(row) { await thingCommands.update({ ...row, is_active: false }) }`,
    }
    const { missing } = unversionedCalls([store, view])
    expect(missing.map((f) => f.where)).toEqual(['stores/things.ts', 'views/Things.vue'])
    expect(missing[0].call).toContain('update_bill')
    expect(missing[1].call).toContain('is_active: false')
  })
})
