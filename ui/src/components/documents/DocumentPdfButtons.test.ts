import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import * as fileDialogs from '@/lib/fileDialogs'
import * as printing from '@/lib/printing'
import DocumentPdfButtons from './DocumentPdfButtons.vue'

// Spied on rather than mocked, so that the file can share a worker: the spies are taken off again
// after each test, before another file's screens call the real ones.
let previewPdf: MockInstance<typeof printing.previewPdf>
let saveAs: MockInstance<typeof fileDialogs.saveAs>
beforeEach(() => {
  previewPdf = vi.spyOn(printing, 'previewPdf').mockResolvedValue(undefined)
  saveAs = vi.spyOn(fileDialogs, 'saveAs').mockResolvedValue(null)
})
afterEach(() => {
  vi.restoreAllMocks()
})

function mountButtons(props: Record<string, unknown> = {}) {
  const preview = vi.fn()
  const save = vi.fn()
  const w = mount(DocumentPdfButtons, {
    props: { name: 'PO-7.pdf', audience: 'vendor', preview, save, printTestid: 'print', ...props },
  })
  const buttons = w.findAll('button')
  return { w, preview, save, previewButton: buttons[0], printButton: w.get('[data-testid="print"]') }
}

describe('DocumentPdfButtons', () => {
  it('hands the document’s own commands and name on, and holds both buttons while one runs', async () => {
    let finish: () => void = () => {}
    previewPdf.mockImplementationOnce(() => new Promise<void>((resolve) => (finish = resolve)))
    const { w, preview, save, previewButton, printButton } = mountButtons()
    expect(previewButton.attributes('title')).toBe('Open the PDF as the vendor will see it')
    await previewButton.trigger('click')
    expect(previewPdf).toHaveBeenCalledWith('PO-7.pdf', preview, save)
    expect([previewButton.element.hasAttribute('disabled'), printButton.text()]).toEqual([true, 'Preparing…'])
    finish()
    await flushPromises()
    expect([previewButton.element.hasAttribute('disabled'), printButton.text()]).toEqual([false, 'Print / PDF'])

    saveAs.mockResolvedValueOnce({ where: '/home/me/PO-7.pdf', downloaded: false, result: undefined })
    await printButton.trigger('click')
    await flushPromises()
    expect(saveAs).toHaveBeenCalledWith('PO-7.pdf', [{ name: 'PDF', extensions: ['pdf'] }], save)
    expect(w.emitted('failed')).toBeUndefined()
  })

  it.each([
    [{}, 'Failed to generate the PDF: disk full'],
    [{ printFailed: 'Failed to generate the order PDF: ' }, 'Failed to generate the order PDF: disk full'],
  ])('says why a preview or a print failed (%o)', async (props, printMessage) => {
    previewPdf.mockRejectedValueOnce('no viewer')
    saveAs.mockRejectedValueOnce('disk full')
    const { w, previewButton, printButton } = mountButtons(props)
    await previewButton.trigger('click')
    await flushPromises()
    await printButton.trigger('click')
    await flushPromises()
    expect(w.emitted('failed')).toEqual([['Failed to open the preview: no viewer'], [printMessage]])
    expect(printButton.element.hasAttribute('disabled')).toBe(false)
  })
})
