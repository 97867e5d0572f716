import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf } from '@/testing/commandCore'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import AttachmentList from './AttachmentList.vue'

setUpViewTests()

const rows = [
  { id: 2, original_name: 'scan.pdf', file_size: 1536, mime_type: 'application/pdf', description: 'signed', created_at: '' },
  { id: 1, original_name: 'notes.txt', file_size: 10, mime_type: null, description: null, created_at: '' },
]

afterEach(() => {
  vi.restoreAllMocks()
})

function choose(input: HTMLInputElement, files: File[]): void {
  Object.defineProperty(input, 'files', { value: files, configurable: true })
  input.dispatchEvent(new Event('change'))
}

describe('the attachment list', () => {
  it('waits for an owner, then lists its files with sizes and descriptions', async () => {
    const calls = answerFrom(invoke, { get_attachments: () => rows })
    const w = mount(AttachmentList, { props: { entityType: 'bill', entityId: null }, attachTo: document.body })
    await flushPromises()
    expect(w.text()).toContain('Loading attachments...')
    expect(callsOf(calls, 'get_attachments')).toHaveLength(0)
    await w.setProps({ entityId: 4 })
    await flushPromises()
    expect(callsOf(calls, 'get_attachments')).toEqual([{ entityType: 'bill', entityId: 4 }])
    expect(w.get('[data-testid="attachment-2"]').text()).toContain('1.5 KB - signed')
    w.unmount()
  })

  it('stops at the first failed upload, shows it and keeps the list as it was', async () => {
    let uploads = 0
    const calls = answerFrom(invoke, {
      get_attachments: () => [],
      upload_attachment: () => {
        uploads += 1
        if (uploads === 2) throw 'Failed to save attachment: The disk is full'
        return uploads
      },
    })
    const w = mount(AttachmentList, { props: { entityType: 'invoice', entityId: 7 }, attachTo: document.body })
    await flushPromises()
    expect(w.text()).toContain('No attachments yet. Click "Add Files" to upload.')
    choose(w.get('[data-testid="attachment-input"]').element as HTMLInputElement, [
      new File(['a'], 'a.txt'),
      new File(['bb'], 'b.txt'),
      new File(['c'], 'c.txt'),
    ])
    await flushPromises()
    expect(callsOf(calls, 'upload_attachment').map((a) => a.originalName)).toEqual(['a.txt', 'b.txt'])
    expect(callsOf(calls, 'upload_attachment')[0]).toMatchObject({ entityType: 'invoice', entityId: 7, fileDataBase64: 'YQ==', description: null })
    expect(dialogQueue[0]?.message).toBe('Failed to upload file: Failed to save attachment: The disk is full')
    expect(callsOf(calls, 'get_attachments')).toHaveLength(1)
    w.unmount()
  })

  it('downloads a file from its base64 text under its own name and media type', async () => {
    answerFrom(invoke, {
      get_attachments: () => rows,
      download_attachment: () => ({ original_name: 'scan.pdf', mime_type: 'application/pdf', data_base64: 'JVBERg==' }),
    })
    const made: Blob[] = []
    URL.createObjectURL = vi.fn((blob: Blob) => {
      made.push(blob)
      return 'blob:velquorn/1'
    })
    URL.revokeObjectURL = vi.fn()
    const names: string[] = []
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      names.push(this.download)
    })
    const w = mount(AttachmentList, { props: { entityType: 'bill', entityId: 4 }, attachTo: document.body })
    await flushPromises()
    await w.get('[data-testid="attachment-2"] [aria-label="Download"]').trigger('click')
    await flushPromises()
    expect(names).toEqual(['scan.pdf'])
    expect(made[0].type).toBe('application/pdf')
    expect(new Uint8Array(await made[0].arrayBuffer())).toEqual(new Uint8Array([37, 80, 68, 70]))
    w.unmount()
  })

  it('asks with the name in quotes before deleting', async () => {
    const calls = answerFrom(invoke, { get_attachments: () => rows, delete_attachment: () => null })
    const w = mount(AttachmentList, { props: { entityType: 'bill', entityId: 4 }, attachTo: document.body })
    await flushPromises()
    await w.get('[data-testid="attachment-2"] [aria-label="Delete"]').trigger('click')
    expect(dialogQueue[0]?.message).toBe('Delete "scan.pdf"?')
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'delete_attachment')).toEqual([{ attachmentId: 2 }])
    w.unmount()
  })
})
