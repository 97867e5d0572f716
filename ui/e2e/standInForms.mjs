// Stand-in official form templates for the browser tests, written into a server's forms folder.
// The field names come from the page's own maps (src/lib/officialForms/maps/*.json) through the
// one generator the unit tests use.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import ts from 'typescript'
import { makeStandInForm } from '../src/testing/standInForms.mjs'

const MAPS = fileURLToPath(new URL('../src/lib/officialForms/maps/', import.meta.url))
const FORMS = fileURLToPath(new URL('../src/lib/officialForms/', import.meta.url))

/**
 * A page maps file written in TypeScript (w2Maps.ts, form1099Maps.ts), loaded as a module: these
 * files take only types from elsewhere, so they stand alone once transpiled into `folder`.
 */
export async function loadPageMaps(fileName, folder) {
  const source = readFileSync(path.join(FORMS, fileName), 'utf8')
  const js = ts.transpileModule(source, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } }).outputText
  const file = path.join(folder, fileName.replace(/\.ts$/, '.mjs'))
  writeFileSync(file, js)
  return import(pathToFileURL(file).href)
}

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
