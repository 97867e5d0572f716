/** The command palette's search over the menu entries. */
import { paletteEntries, type PaletteEntry } from './navMenu'

/** Entries listed before anything is typed. */
export const BROWSE_LIMIT = 20
/** At most this many matches are listed. */
export const RESULT_LIMIT = 30

/** True when the letters of `needle` occur in `haystack` in order, not necessarily together. */
function inOrder(haystack: string, needle: string): boolean {
  let at = 0
  for (const ch of needle) {
    at = haystack.indexOf(ch, at)
    if (at < 0) return false
    at += ch.length
  }
  return true
}

/**
 * How well an entry matches an already trimmed query, compared without regard to case; the first
 * rule that holds decides. 0 means no match.
 */
export function scoreEntry(entry: Pick<PaletteEntry, 'name' | 'groupName'>, query: string): number {
  const q = query.toLowerCase()
  const name = entry.name.toLowerCase()
  const group = entry.groupName.toLowerCase()
  if (name === q) return 1000
  if (name.startsWith(q)) return 900
  if (name.includes(q)) return 600
  if (group.startsWith(q)) return 400
  if (group.includes(q)) return 300
  if (inOrder(name, q)) return 100
  return 0
}

/**
 * The rows the palette lists for a query: the first entries in menu order when nothing is typed,
 * else the matches, best first, ties in menu order.
 */
export function searchPalette(query: string, entries: readonly PaletteEntry[] = paletteEntries): PaletteEntry[] {
  const q = query.trim()
  if (q === '') return entries.slice(0, BROWSE_LIMIT)
  return entries
    .map((entry, index) => ({ entry, index, score: scoreEntry(entry, q) }))
    .filter((r) => r.score > 0)
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .slice(0, RESULT_LIMIT)
    .map((r) => r.entry)
}
