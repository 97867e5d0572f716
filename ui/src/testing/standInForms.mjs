// Stand-ins for the IRS's fillable forms, which cannot be shipped with the program or fetched in
// tests: a PDF with one text field or checkbox for every field name of a form map (checkboxes for
// the names of "oneOf" and "checkFan" entries), and an XFA entry like the real forms carry, so the
// filler's removal of it is exercised. Plain JavaScript so that both the unit tests and the
// browser tests (plain Node) load this one module; the field names always come from the map the
// page itself fills.
import { PDFDocument, PDFName, StandardFonts } from 'pdf-lib'

const CHECK_KINDS = new Set(['oneOf', 'checkFan'])

/** The map's field names, split into text fields and checkboxes, in the map's order. */
export function standInFieldNames(map) {
  const text = []
  const check = []
  for (const entry of Object.values(map)) {
    let names
    switch (entry.kind) {
      case 'text':
        names = [entry.field]
        break
      case 'fanout':
      case 'moneyFan':
      case 'checkFan':
        names = entry.fields
        break
      case 'split':
        names = entry.parts.map(([field]) => field)
        break
      case 'money':
        names = [entry.dollars, entry.cents]
        break
      case 'oneOf':
        names = Object.values(entry.options)
        break
      default:
        throw new Error(`unknown map entry kind ${entry.kind}`)
    }
    const into = CHECK_KINDS.has(entry.kind) ? check : text
    for (const name of names) if (!text.includes(name) && !check.includes(name)) into.push(name)
  }
  return { text, check }
}

const PAGE = [612, 792]
const ROW = 18
const ROWS_PER_PAGE = 40
const COLUMNS = [36, 316]

/**
 * A fillable stand-in for the given map(s). `omit` leaves named fields out (a template of another
 * revision); `xfa: false` makes one without the XFA entry.
 */
export async function makeStandInForm(maps, { omit = [], xfa = true, title = 'Stand-in form' } = {}) {
  const all = { text: [], check: [] }
  for (const map of Array.isArray(maps) ? maps : [maps]) {
    const names = standInFieldNames(map)
    for (const kind of ['text', 'check'])
      for (const name of names[kind]) if (!omit.includes(name) && !all[kind].includes(name)) all[kind].push(name)
  }
  const doc = await PDFDocument.create()
  doc.setTitle(title)
  const font = await doc.embedFont(StandardFonts.Helvetica)
  const form = doc.getForm()
  const fields = [...all.text.map((n) => ['text', n]), ...all.check.map((n) => ['check', n])]
  let page = null
  fields.forEach(([kind, name], i) => {
    const slot = i % (ROWS_PER_PAGE * COLUMNS.length)
    if (slot === 0) {
      page = doc.addPage(PAGE)
      page.drawText(title, { x: 36, y: PAGE[1] - 30, size: 12, font })
    }
    const x = COLUMNS[Math.floor(slot / ROWS_PER_PAGE)]
    const y = PAGE[1] - 60 - (slot % ROWS_PER_PAGE) * ROW
    if (kind === 'text') {
      form.createTextField(name).addToPage(page, { x, y, width: 240, height: 14, font, borderWidth: 0 })
    } else {
      form.createCheckBox(name).addToPage(page, { x, y, width: 12, height: 12 })
    }
  })
  if (!page) doc.addPage(PAGE)
  if (xfa) {
    const packet = doc.context.stream('<xdp:xdp xmlns:xdp="http://ns.adobe.com/xdp/"></xdp:xdp>')
    form.acroForm.dict.set(PDFName.of('XFA'), doc.context.register(packet))
  }
  // Saving would otherwise redraw the fields through getForm(), which drops the XFA entry again.
  return doc.save({ updateFieldAppearances: false })
}

// Building a stand-in of a long form (the W-2's six copies) costs a good part of a second, and
// most tests of a file fill the same one.
const built = new WeakMap()

/**
 * makeStandInForm for one map, built once per map and options; each call gets its own copy of
 * the bytes, so a test that changes them changes no other test's template.
 */
export async function standInFormOnce(map, options = {}) {
  let byOptions = built.get(map)
  if (!byOptions) built.set(map, (byOptions = new Map()))
  const key = JSON.stringify(options)
  let bytes = byOptions.get(key)
  if (!bytes) {
    bytes = makeStandInForm(map, options)
    byOptions.set(key, bytes)
    // A failed build is not kept: the next call tries again.
    bytes.catch(() => byOptions.delete(key))
  }
  return (await bytes).slice()
}
