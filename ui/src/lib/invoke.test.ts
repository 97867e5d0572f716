import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { callCore } from '@/testing/transportMock'
import {
  HostedCommandError,
  invokeCommand,
  invokeRemote,
  isHostedMode,
  setHostedMode,
  takeRevokedMessage,
  type PageCommand,
} from './invoke'
import { receiptMimeType } from './hostedRouting'

// These tests drive the routing with names and arguments of their own, past the command types.
const invokeAny = invokeCommand as unknown as (name: string, args?: object) => Promise<unknown>

const calls: { name: string; args: Record<string, unknown> | undefined }[] = []
let answer: (name: string, args: Record<string, unknown> | undefined) => unknown = () => null

/** Answers each `remote_invoke` with {ok: reply(request, args)}. */
function host(reply: (command: string, args: Record<string, unknown>) => unknown) {
  answer = (name, args) => {
    if (name !== 'remote_invoke') return null
    const req = args as { command: string; args: Record<string, unknown> }
    return { ok: reply(req.command, req.args) }
  }
}

function remoteRequests() {
  return calls.filter((c) => c.name === 'remote_invoke').map((c) => c.args)
}

async function rejection(p: Promise<unknown>): Promise<HostedCommandError> {
  try {
    await p
  } catch (e) {
    return e as HostedCommandError
  }
  throw new Error('expected the call to be rejected')
}

beforeEach(() => {
  calls.length = 0
  answer = () => null
  callCore.mockImplementation(async (name: string, args?: Record<string, unknown>) => {
    calls.push({ name, args })
    return answer(name, args)
  })
  setHostedMode(false)
  takeRevokedMessage()
})
afterEach(() => {
  setHostedMode(false)
})

describe('invokeCommand on the local company', () => {
  it('passes the command and its arguments unchanged', async () => {
    answer = () => [{ id: 1 }]
    const value = await invokeAny('get_customers', { filter: {} })
    expect(value).toEqual([{ id: 1 }])
    expect(calls).toEqual([{ name: 'get_customers', args: { filter: {} } }])
  })

  it('sends even commands the host has no operation for', async () => {
    await invokeAny('run_due_qbwc_connections')
    expect(calls).toEqual([{ name: 'run_due_qbwc_connections', args: undefined }])
  })

  it("rejects with the core's text", async () => {
    answer = () => {
      throw 'Customer not found'
    }
    await expect(invokeAny('get_customer', { customerId: 9 })).rejects.toBe('Customer not found')
  })
})

describe('invokeCommand in a hosted company', () => {
  beforeEach(() => setHostedMode(true))

  it('reports the flag', () => {
    expect(isHostedMode()).toBe(true)
  })

  it.each([
    ['get_customers', { filter: { is_active: true } }, 'list_customers', { filter: { is_active: true } }],
    ['get_customer', { customerId: 5 }, 'get_customer', { customer_id: 5 }],
    ['get_trial_balance_report', { asOfDate: '2024-12-31' }, 'get_trial_balance_report', { as_of_date: '2024-12-31' }],
    ['get_next_po_number', undefined, 'next_po_number', {}],
    ['get_due_recurring_invoices', { filter: { foo: 1 } }, 'list_recurring_invoices', { filter: { due_only: true, is_active: true } }],
    ['get_due_recurring_invoices', undefined, 'list_recurring_invoices', { filter: { due_only: true, is_active: true } }],
    // a command not built yet is written for the host's operation of its own name
    ['acquire_lease', { tableName: 'invoices', rowId: 3 }, 'acquire_lease', { table_name: 'invoices', row_id: 3 }],
  ])('%s %j becomes the request %s %j', async (command, args, request, sent) => {
    host(() => 'answer')
    expect(await invokeAny(command as PageCommand, args)).toBe('answer')
    expect(calls).toEqual([{ name: 'remote_invoke', args: { command: request, args: sent } }])
  })

  it.each([
    ['switch_company', { id: 'abc' }],
    ['rename_company', { id: 'abc', name: 'New' }],
    ['pick_file_parented', { filters: [] }],
  ])('keeps local-only %s on this machine, arguments unchanged', async (command, args) => {
    answer = () => 'local'
    expect(await invokeAny(command as PageCommand, args)).toBe('local')
    expect(calls).toEqual([{ name: command, args }])
  })

  it('refuses a command the host has no operation for and sends nothing', async () => {
    const e = await rejection(invokeAny('run_due_qbwc_connections', {}))
    expect(e).toBeInstanceOf(HostedCommandError)
    expect(e.code).toBe('local_only')
    expect(e.message).toBe("'run due qbwc connections' isn't available while working in a hosted company.")
    expect(calls).toEqual([])
  })

  it.each([
    'save_json_export', 'save_csv_export', 'export_table_csv', 'export_data_json',
    'get_export_summary', 'get_exportable_tables', 'create_database_backup',
    'restore_database_backup', 'get_backup_schedule', 'save_backup_schedule',
    'run_scheduled_backup_now', 'run_scheduled_backup_if_due', 'create_verified_backup',
  ])('refuses %s in a hosted company without a call: backups and exports are of this machine', async (name) => {
    const e = await rejection(invokeAny(name as PageCommand, {}))
    expect(e.code).toBe('local_only')
    expect(calls).toEqual([])
  })

  it('does not mistake object prototype names for commands', async () => {
    for (const name of ['constructor', 'toString', '__proto__', 'hasOwnProperty']) {
      // names no command has, which only a page that escaped its type check could send
      expect((await rejection(invokeAny(name as PageCommand))).code).toBe('local_only')
    }
    expect(calls).toEqual([])
  })

  it("passes the host's error on and keeps a revocation message for the remote store", async () => {
    answer = () => ({ err: { code: 'forbidden', message: 'You may not do that.' } })
    const e = await rejection(invokeAny('delete_customer', { id: 3 }))
    expect(e).toMatchObject({ code: 'forbidden', message: 'You may not do that.' })
    expect(takeRevokedMessage()).toBeNull()

    answer = () => ({ err: { code: 'device_revoked', message: 'This device was removed.' } })
    expect((await rejection(invokeAny('get_customer', { customerId: 1 }))).code).toBe('device_revoked')
    expect(takeRevokedMessage()).toBe('This device was removed.')
    expect(takeRevokedMessage()).toBeNull()
  })

  it('rejects with the local text when remote_invoke itself fails', async () => {
    answer = () => {
      throw 'Not connected to a host'
    }
    await expect(invokeAny('get_customers', {})).rejects.toBe('Not connected to a host')
  })

  it('finishes a call on the path it started on', async () => {
    let release!: (v: unknown) => void
    answer = () => new Promise((r) => (release = r))
    const pending = invokeAny('get_customers', {})
    setHostedMode(false)
    release({ ok: ['hosted'] })
    expect(await pending).toEqual(['hosted'])
  })
})

describe('uploads in a hosted company', () => {
  beforeEach(() => setHostedMode(true))

  it("sends the file's base64 under the host's key", async () => {
    host(() => ({ id: 7 }))
    const answerValue = await invokeAny('upload_receipt', {
      originalName: 'a.png',
      fileDataBase64: 'JVBERg==',
    })
    expect(answerValue).toEqual({ id: 7 })
    expect(remoteRequests()).toEqual([
      { command: 'upload_receipt', args: { original_name: 'a.png', file_data_base64: 'JVBERg==' } },
    ])
  })

  it.each([
    [7_000_000, true],
    [7_000_001, false],
  ])('an upload of %i base64 characters is sent: %s', async (length, sent) => {
    host(() => ({ id: 1 }))
    const call = invokeAny('upload_attachment', { entityId: 1, fileDataBase64: 'A'.repeat(length) })
    if (sent) {
      await call
      expect(remoteRequests()).toHaveLength(1)
    } else {
      expect((await rejection(call)).code).toBe('too_large')
      expect(calls).toEqual([])
    }
  })

  it.each([
    ['C:\\Scans\\IMG_01.JPG', 'IMG_01.JPG', 'image/jpeg'],
    ['/home/me/scan.Pdf', 'scan.Pdf', 'application/pdf'],
    ['/home/me/scans/', 'receipt', null],
    ['noext', 'noext', null],
  ])('upload_receipt_from_path %s sends %s as %s', async (path, name, mime) => {
    answer = (command, args) => {
      if (command === 'read_file_base64') return 'QUJD'
      const req = args as { command: string; args: Record<string, unknown> }
      return { ok: { id: 1, sent: req.args } }
    }
    await invokeAny('upload_receipt_from_path', { filePath: path })
    expect(calls[0]).toEqual({ name: 'read_file_base64', args: { path } })
    expect(remoteRequests()).toEqual([
      { command: 'upload_receipt', args: { original_name: name, file_data_base64: 'QUJD', mime_type: mime } },
    ])
  })

  it('does not send a file read from disk that is too big', async () => {
    answer = (command) => (command === 'read_file_base64' ? 'A'.repeat(7_000_001) : null)
    expect((await rejection(invokeAny('upload_receipt_from_path', { filePath: '/x.png' }))).code).toBe(
      'too_large',
    )
    expect(remoteRequests()).toEqual([])
  })

  it('hands downloaded bytes on as the base64 text the local commands answer', async () => {
    host((command) =>
      command === 'get_receipt_image'
        ? 'AAH/'
        : { original_name: 'a.txt', mime_type: 'text/plain', data_base64: undefined },
    )
    expect(await invokeAny('get_receipt_image', { receiptId: 2 })).toBe('AAH/')
    expect(await invokeAny('download_attachment', { attachmentId: 4 })).toEqual({
      original_name: 'a.txt',
      mime_type: 'text/plain',
      data_base64: '',
    })
    expect(remoteRequests()).toEqual([
      { command: 'get_receipt_image', args: { receipt_id: 2 } },
      { command: 'download_attachment', args: { attachment_id: 4 } },
    ])
  })

  it.each([
    ['get_receipt_image', [0, 1, 255]],
    ['download_attachment', { original_name: 'a.txt', mime_type: 'text/plain', data_base64: [0, 1] }],
    ['download_attachment', 'AAH/'],
  ])('refuses a %s answer whose bytes are not text: %j', async (command, reply) => {
    host(() => reply)
    expect((await rejection(invokeAny(command as 'get_receipt_image', { attachmentId: 4 }))).code).toBe('bad_answer')
  })
})

describe('documents drawn by the host', () => {
  beforeEach(() => setHostedMode(true))

  it('saves the bytes to filePath and returns null', async () => {
    host(() => [37, 80, 68, 70])
    expect(await invokeAny('save_invoice_pdf', { invoiceId: 42, filePath: '/tmp/i.pdf' })).toBeNull()
    expect(calls).toEqual([
      { name: 'remote_invoke', args: { command: 'render_invoice_pdf', args: { invoice_id: 42 } } },
      { name: 'write_file_bytes', args: { path: '/tmp/i.pdf', dataBase64: 'JVBERg==' } },
    ])
  })

  it.each([
    ['preview_invoice_pdf', { invoiceId: 42 }, 'invoice-42'],
    ['preview_customer_statement_pdf', { flag: true, customerId: 'c7', x: 1 }, 'customer_statement-c7'],
    ['preview_giving_batch_pdf', { filePath: '/ignored', options: {} }, 'giving_batch-'],
  ])('%s %j opens a document named %s', async (command, args, name) => {
    host((request) => (request === 'render_giving_batch_pdf' ? { pdf: 'JVBERg==', count: 3 } : 'JVBERg=='))
    await invokeAny(command as PageCommand, args)
    expect(calls.at(-1)).toEqual({ name: 'open_pdf_bytes', args: { name, dataBase64: 'JVBERg==' } })
  })

  it.each([
    ['print_paychecks', { payRunId: 1, filePath: '/p.pdf' }, { pdf: 'JVBERg==', checks: [{ n: 1 }] }, [{ n: 1 }]],
    ['print_register_checks', { filePath: '/c.pdf' }, { pdf: [1, 2], printed: 4 }, 4],
    ['save_giving_batch_pdf', { filePath: '/g.pdf' }, { pdf: 'JVBERg==' }, null],
  ])('%s returns the member its route names', async (command, args, reply, expected) => {
    host(() => reply)
    expect(await invokeAny(command as PageCommand, args)).toEqual(expected)
    expect(calls.at(-1)?.name).toBe('write_file_bytes')
  })

  it('save_efw2_file sends the file name, writes the file field and returns result', async () => {
    host(() => ({ file: 'RkVE', result: { employees: 3 } }))
    const value = await invokeAny('save_efw2_file', { year: 2024, filePath: 'C:\\out\\W2REPORT' })
    expect(value).toEqual({ employees: 3 })
    expect(calls).toEqual([
      { name: 'remote_invoke', args: { command: 'render_efw2_file', args: { year: 2024, file_name: 'W2REPORT' } } },
      { name: 'write_file_bytes', args: { path: 'C:\\out\\W2REPORT', dataBase64: 'RkVE' } },
    ])
  })

  it.each([[null], [''], [{}], [{ pdf: 'x' }], [42]])(
    'a reply of %j writes nothing and is a bad answer',
    async (reply) => {
      host(() => reply)
      const e = await rejection(invokeAny('save_invoice_pdf', { invoiceId: 1, filePath: '/i.pdf' }))
      expect(e).toMatchObject({ code: 'bad_answer', message: "The host didn't send the document back." })
      expect(calls.map((c) => c.name)).toEqual(['remote_invoke'])
    },
  )

  it('passes on a failing local write after the host has drawn the document', async () => {
    answer = (name) => {
      if (name === 'write_file_bytes') throw 'Permission denied'
      return { ok: 'JVBERg==' }
    }
    await expect(invokeAny('save_w2_pdf', { filePath: '/ro/w2.pdf' })).rejects.toBe('Permission denied')
  })
})

describe('invokeRemote', () => {
  it('returns the ok value even when it is null', async () => {
    answer = () => ({ ok: null })
    expect(await invokeRemote('describe', {})).toBeNull()
  })

  it('treats an answer with neither ok nor err as unreadable', async () => {
    answer = () => ({})
    expect((await rejection(invokeRemote('describe', {}))).code).toBe('bad_answer')
  })
})

describe('receiptMimeType', () => {
  it.each([
    ['a.jpg', 'image/jpeg'],
    ['a.JPEG', 'image/jpeg'],
    ['a.png', 'image/png'],
    ['a.gif', 'image/gif'],
    ['a.webp', 'image/webp'],
    ['a.tar.pdf', 'application/pdf'],
    ['a.tiff', null],
    ['a.constructor', null],
    ['jpg', null],
  ])('%s → %s', (name, mime) => {
    expect(receiptMimeType(name)).toBe(mime)
  })
})
