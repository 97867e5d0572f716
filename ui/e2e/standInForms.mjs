// Stand-in official form templates for the browser tests, written into a server's forms folder.
// The field names come from the page's own maps (src/lib/officialForms/maps/*.json) through the
// one generator the unit tests use.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { makeStandInForm } from '../src/testing/standInForms.mjs'

const MAPS = fileURLToPath(new URL('../src/lib/officialForms/maps/', import.meta.url))

/** The page's map for a federal return's template ("f941", "f940", "f943", "f944"). */
export function federalFormMap(name) {
  return JSON.parse(readFileSync(path.join(MAPS, `${name}.json`), 'utf8'))
}

/**
 * Writes `{folder}/{name}.pdf` for each name: a federal template named in `names` gets the page's
 * map, and `extraMaps` ({ fw2: map, ... }) supplies any other template's map.
 */
export async function writeStandInForms(folder, names = [], extraMaps = {}) {
  mkdirSync(folder, { recursive: true })
  const written = []
  for (const name of names) {
    const file = path.join(folder, `${name}.pdf`)
    writeFileSync(file, await makeStandInForm(federalFormMap(name), { title: `Stand-in ${name}` }))
    written.push(file)
  }
  for (const [name, map] of Object.entries(extraMaps)) {
    const file = path.join(folder, `${name}.pdf`)
    writeFileSync(file, await makeStandInForm(map, { title: `Stand-in ${name}` }))
    written.push(file)
  }
  return written
}
