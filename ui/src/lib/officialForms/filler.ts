/**
 * Fills the IRS's own fillable PDF forms in the page. A form map says, for each key of the data,
 * which fields of the template receive its value and how; the template comes from
 * `read_form_template` and the filled, flattened form goes through the save dialog to
 * `write_file_bytes`. The PDF library is loaded only when a form is filled, so the page's first
 * load does not carry it.
 */
import type { PDFDocument, PDFField } from 'pdf-lib'
import { base64ToBytes, bytesToBase64 } from '@/lib/base64'
import { saveAs } from '@/lib/fileDialogs'
import { toCents } from '@/lib/format'
import { invokeCommand } from '@/lib/invoke'
import { notify } from '@/stores/dialogs'

export type MapEntry =
  | { kind: 'text'; field: string }
  | { kind: 'fanout'; fields: string[] }
  | { kind: 'split'; parts: Array<[field: string, length: number]> }
  | { kind: 'money'; dollars: string; cents: string; signed?: boolean }
  | { kind: 'oneOf'; options: Record<string, string> }
  | { kind: 'moneyFan'; fields: string[] }
  | { kind: 'checkFan'; fields: string[] }
export type FormMap = Record<string, MapEntry>
/** Field name → text for a text field, or true/false for a checkbox. */
export type FieldValues = Record<string, string | boolean>
export interface FilledForm {
  bytes: Uint8Array
  failedFields: Array<{ name: string; error: string }>
}
export interface SaveOutcome {
  saved: boolean
  path: string | null
  /** Fields the template lacks or refused (another revision of the form, usually). */
  failedFields: string[]
}

export const PDF_FILTERS = [{ name: 'PDF', extensions: ['pdf'] }]

const thousands = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0, useGrouping: true })

function amountOf(value: unknown): number | null {
  const n = typeof value === 'number' ? value : typeof value === 'string' ? Number(value) : NaN
  return Number.isFinite(n) && n !== 0 ? n : null
}

function dollarsText(cents: number): string {
  return thousands.format(Math.floor(cents / 100))
}

function centsText(cents: number): string {
  return String(cents % 100).padStart(2, '0')
}

function isTrue(value: unknown): boolean {
  return value === true || value === 1 || value === '1' || value === 'true'
}

/** The field values that a map makes of the data; keys without a value leave their fields blank. */
export function mapValues(map: FormMap, data: Record<string, unknown>): FieldValues {
  const out: FieldValues = {}
  for (const [key, entry] of Object.entries(map)) {
    const value = data[key]
    if (value === null || value === undefined || value === '') continue
    switch (entry.kind) {
      case 'text':
        out[entry.field] = String(value)
        break
      case 'fanout':
        for (const field of entry.fields) out[field] = String(value)
        break
      case 'split': {
        let rest = String(value).replace(/[^A-Za-z0-9]/g, '')
        for (const [field, length] of entry.parts) {
          out[field] = rest.slice(0, length)
          rest = rest.slice(length)
        }
        break
      }
      case 'money': {
        const amount = amountOf(value)
        if (amount === null) break
        const cents = Math.abs(toCents(amount))
        // Less than half a cent is nothing on the form, not "0.00" (or "-0.00").
        if (cents === 0) break
        const sign = entry.signed && amount < 0 ? '-' : ''
        out[entry.dollars] = sign + dollarsText(cents)
        out[entry.cents] = centsText(cents)
        break
      }
      case 'oneOf': {
        const field = Object.hasOwn(entry.options, String(value)) ? entry.options[String(value)] : null
        if (field) out[field] = true
        break
      }
      case 'moneyFan': {
        const amount = amountOf(value)
        if (amount === null) break
        const cents = Math.abs(toCents(amount))
        if (cents === 0) break
        for (const field of entry.fields) out[field] = `${dollarsText(cents)}.${centsText(cents)}`
        break
      }
      case 'checkFan':
        if (isTrue(value)) for (const field of entry.fields) out[field] = true
        break
    }
  }
  return out
}

function errorMessage(e: unknown): string {
  return e instanceof Error ? e.message : String(e)
}

/** The blank template's bytes, from the program's forms folder. */
export async function readTemplate(name: string): Promise<Uint8Array> {
  const text = await invokeCommand('read_form_template', { name })
  return base64ToBytes(text)
}

/**
 * Writes the values into the template's fields. A field the template lacks, or that refuses its
 * value, is recorded and skipped; the rest of the form is still filled. The XFA form goes, since
 * a viewer that prefers it would show the blank XFA form instead of the filled fields.
 */
export async function fillForm(template: Uint8Array, values: FieldValues, flatten: boolean): Promise<FilledForm> {
  const pdfLib = await import('pdf-lib')
  const document = await pdfLib.PDFDocument.load(template)
  const form = document.getForm()
  form.deleteXFA()
  const failedFields: FilledForm['failedFields'] = []
  // pdf-lib finds a field by its name by building every field of the form again, so filling a
  // form of a few hundred fields one name at a time cost most of a second per copy. The fields are
  // listed once here; a name not found as the kind wanted is asked of pdf-lib, for its own error.
  const byName = new Map<string, PDFField>()
  for (const field of form.getFields()) {
    const name = field.getName()
    if (!byName.has(name)) byName.set(name, field)
  }
  for (const [name, value] of Object.entries(values)) {
    try {
      const field = byName.get(name)
      if (typeof value === 'boolean') {
        const box = field instanceof pdfLib.PDFCheckBox ? field : form.getCheckBox(name)
        if (value) box.check()
        else box.uncheck()
      } else {
        const text = field instanceof pdfLib.PDFTextField ? field : form.getTextField(name)
        text.setText(value)
      }
    } catch (e) {
      failedFields.push({ name, error: errorMessage(e) })
    }
  }
  try {
    form.updateFieldAppearances()
  } catch {
    // A field whose appearance cannot be drawn keeps the one the template has.
  }
  if (flatten) {
    form.flatten({ updateFieldAppearances: false })
    dropDeletedAnnotations(document, pdfLib)
  }
  return { bytes: await document.save(), failedFields }
}

/**
 * Flattening deletes each field's widget but can leave the page's annotation list naming it (a
 * widget that does not name its page); a reader meeting that entry finds the file's
 * cross-reference table broken and rebuilds it. The entries whose object is gone are dropped.
 */
function dropDeletedAnnotations(document: PDFDocument, pdfLib: typeof import('pdf-lib')) {
  const { PDFArray, PDFName, PDFRef } = pdfLib
  for (const page of document.getPages()) {
    const annotations = page.node.lookupMaybe(PDFName.of('Annots'), PDFArray)
    if (!annotations) continue
    for (let i = annotations.size() - 1; i >= 0; i--) {
      const entry = annotations.get(i)
      if (entry instanceof PDFRef && document.context.lookup(entry) === undefined) annotations.remove(i)
    }
    if (annotations.size() === 0) page.node.delete(PDFName.of('Annots'))
  }
}

/** One document holding every page of each input, inputs in order. */
export async function mergePdfs(documents: Uint8Array[]): Promise<Uint8Array> {
  const { PDFDocument } = await import('pdf-lib')
  const merged = await PDFDocument.create()
  for (const bytes of documents) {
    const source = await PDFDocument.load(bytes)
    const pages = await merged.copyPages(source, source.getPageIndices())
    for (const page of pages) merged.addPage(page)
  }
  return merged.save()
}

/**
 * Asks where to save and writes the bytes there (a download in a browser); where they went (the
 * path, or the download's name), or null (nothing written) when the user cancels.
 */
export async function savePdfBytes(bytes: Uint8Array, proposedName: string): Promise<string | null> {
  // bytesToBase64 builds the text in 32768-byte slices, within the engine's argument limit.
  const dataBase64 = bytesToBase64(bytes)
  const saved = await saveAs(proposedName, PDF_FILTERS, (path) => invokeCommand('write_file_bytes', { path, dataBase64 }))
  return saved?.where ?? null
}

/**
 * Reads the template, fills and flattens it, and saves it where the user chooses; the message,
 * if any, is shown once the file is written. Rejects with the failure's text; nothing is written
 * then.
 */
export async function fillAndSaveForm(
  templateName: string,
  map: FormMap,
  data: Record<string, unknown>,
  proposedName: string,
  message?: string,
): Promise<SaveOutcome> {
  const template = await readTemplate(templateName)
  const filled = await fillForm(template, mapValues(map, data), true)
  const failedFields = filled.failedFields.map((f) => f.name)
  if (failedFields.length > 0) {
    console.warn(`${templateName}: ${failedFields.length} unresolved field(s)`, filled.failedFields)
  }
  const path = await savePdfBytes(filled.bytes, proposedName)
  if (path === null) return { saved: false, path: null, failedFields }
  if (message) notify(message)
  return { saved: true, path, failedFields }
}

/**
 * One filled, flattened copy of the template per record, merged into one file in the records'
 * order and saved where the user chooses; the message, if any, is shown once the file is written.
 * The fields the template lacked are named once however many copies lacked them.
 */
export async function fillMergeAndSave(
  templateName: string,
  map: FormMap,
  records: Array<Record<string, unknown>>,
  proposedName: string,
  message?: string,
): Promise<SaveOutcome> {
  const template = await readTemplate(templateName)
  const filled: Uint8Array[] = []
  const failed = new Set<string>()
  for (const record of records) {
    const form = await fillForm(template, mapValues(map, record), true)
    for (const f of form.failedFields) failed.add(f.name)
    filled.push(form.bytes)
  }
  const failedFields = [...failed]
  if (failedFields.length) console.warn(`${templateName}: ${failedFields.length} unresolved field(s)`, failedFields)
  const path = await savePdfBytes(await mergePdfs(filled), proposedName)
  if (!path) return { saved: false, path: null, failedFields }
  if (message) notify(message)
  return { saved: true, path, failedFields }
}
