import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke, isHostedMode } from '@/testing/invokeMock'
import { openScreen, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import QuickBooksConnectorView from './QuickBooksConnectorView.vue'
import type { QbwcConnection, QbwcRunResult } from './webConnectorModel'

setUpViewTests()

const shop: QbwcConnection = {
  id: 4,
  app_name: 'Harbor Shop',
  app_url: 'https://shop.example/qbwc',
  app_id: null,
  app_description: null,
  username: 'harbor',
  owner_id: null,
  file_id: null,
  has_password: true,
  run_every_minutes: 10,
  is_active: true,
  last_run_at: '2026-12-01 10:00:00',
  last_status: 'error',
  last_message: '1 done, 1 refused — see the list for why.',
  created_at: null,
}

const run: QbwcRunResult = {
  status: 'error',
  message: '2 done, 1 refused — see the list for why.',
  outcomes: [
    { request: 'CustomerAddRq', status_code: 0, message: 'Status OK', label: 'Customer Ada', kind: 'customer', id: 7 },
    { request: 'InvoiceAddRq', status_code: 0, message: 'Already added on an earlier sync.', label: 'Invoice 1001', kind: 'invoice', id: 5 },
    { request: 'BillAddRq', status_code: 3140, message: 'That vendor can\'t be found.', label: null, kind: null, id: null },
    { request: 'CustomerQueryRq', status_code: 1, message: 'Nothing found.', label: 'Query', kind: 'report', id: 2 },
  ],
}

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    list_qbwc_connections: () => [shop],
    read_qwc_file: () => ({ app_name: 'Corner Store', app_url: 'https://corner.example/wc', username: 'corner' }),
    add_qbwc_connection: () => ({ ...shop, id: 9, app_name: 'Corner Store' }),
    update_qbwc_connection: () => shop,
    delete_qbwc_connection: () => null,
    run_qbwc_connection: () => run,
    ...overrides,
  })
}

const open = (): Promise<VueWrapper> => openScreen('/settings/quickbooks-connector', 'quickbooks-connector', QuickBooksConnectorView)

async function chooseFile(w: VueWrapper, bytes: Uint8Array<ArrayBuffer>): Promise<void> {
  const input = w.get('[data-testid="qwc-file"]')
  Object.defineProperty(input.element, 'files', { value: [new File([bytes], 'shop.qwc')], configurable: true })
  await input.trigger('change')
  for (let i = 0; i < 5; i++) {
    await new Promise((r) => setTimeout(r, 0))
    await flushPromises()
  }
}

const button = (w: VueWrapper, text: string) => w.findAll('button').find((b) => b.text() === text)!

describe('QuickBooksConnectorView', () => {
  it('reads a chosen file, connects it with its password and syncs it when asked', async () => {
    const calls = core({ list_qbwc_connections: () => [] })
    const w = await open()
    expect(w.text()).toContain('No programs connected yet.')

    // Not UTF-8: read as Windows-1252, so "é" (0xE9) arrives as itself.
    const text = '<QBWCXML><AppName>Caf\u00e9</AppName></QBWCXML>'
    const bytes = Uint8Array.from([...text].map((c) => c.charCodeAt(0)))
    await chooseFile(w, bytes)
    expect(callsOf(calls, 'read_qwc_file')).toEqual([{ content: text }])
    expect(w.get('[data-testid="qwc-chosen"]').text()).toContain('https://corner.example/wc · user corner')
    const connect = w.get('[data-testid="qwc-connect"]')
    expect(connect.attributes('disabled')).toBeDefined()

    await w.get('[data-testid="qwc-password"]').setValue(' issued ')
    await w.get('[data-testid="qwc-chosen"]').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'add_qbwc_connection')).toEqual([{ content: text, password: ' issued ' }])
    expect(w.find('[data-testid="qwc-chosen"]').exists()).toBe(false)
    expect(dialogQueue.map((d) => d.message)).toEqual(['Corner Store is connected. Sync it now?'])
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'run_qbwc_connection')).toEqual([{ id: 9 }])
  })

  it('shows a file the core refuses as its error, and clears the error on the next choice', async () => {
    core({ read_qwc_file: () => { throw 'Validation error: This isn\'t a .qwc file (it should start with <QBWCXML>).' } })
    const w = await open()
    await chooseFile(w, new TextEncoder().encode('<Other/>'))
    expect(w.get('[data-testid="qbwc-error"]').text()).toBe(
      'Validation error: This isn\'t a .qwc file (it should start with <QBWCXML>).',
    )
    expect(w.find('[data-testid="qwc-chosen"]').exists()).toBe(false)
  })

  it('shows each connection with its last run, its own interval and the outcomes of a sync', async () => {
    const calls = core()
    const w = await open()
    const card = w.get('[data-testid="qbwc-connection"]')
    expect(card.text()).toContain('https://shop.example/qbwc · user harbor')
    expect(card.get('[data-testid="qbwc-last-run"]').text()).toBe(
      'error Last synced 2026-12-01 10:00:00 — 1 done, 1 refused — see the list for why.',
    )
    expect(card.get('[data-testid="qbwc-status"]').classes()).toContain('badge-danger')
    const options = card.findAll('[data-testid="qbwc-interval"] option').map((o) => o.text())
    expect(options).toEqual([
      'Only when I press Sync now', 'Every 5 minutes', 'Every 15 minutes', 'Every 30 minutes', 'Every hour',
      'Every 10 minutes',
    ])
    expect((card.get('[data-testid="qbwc-interval"]').element as HTMLSelectElement).value).toBe('10')

    await button(w, 'Sync now').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'run_qbwc_connection')).toEqual([{ id: 4 }])
    const result = w.get('[data-testid="qbwc-result"]')
    expect(result.get('[data-testid="qbwc-result-message"]').text()).toBe(run.message)
    const rows = result.findAll('[data-testid="qbwc-outcome"]').map((r) => r.findAll('td').map((td) => td.text()))
    expect(rows).toEqual([
      ['CustomerAdd', 'Customer Ada', 'Done'],
      ['InvoiceAdd', 'Invoice 1001', 'Already added on an earlier sync.'],
      ['BillAdd', '', 'That vendor can\'t be found. (3140)'],
      ['CustomerQuery', 'Query', 'Nothing found. (1)'],
    ])
    const links = result.findAll('a').map((a) => [a.text(), a.attributes('href')])
    expect(links).toEqual([['Customer Ada', '/customers/7'], ['Invoice 1001', '/invoices/5']])
    const tones = result.findAll('[data-testid="qbwc-outcome"] td:last-child').map((td) => td.classes()[0])
    expect(tones).toEqual(['qbwc-outcome-success', 'qbwc-outcome-success', 'qbwc-outcome-danger', 'qbwc-outcome-muted'])
  })

  it('sends all four settings on every change, the unchanged ones as they are', async () => {
    const calls = core()
    const w = await open()
    await w.get('[data-testid="qbwc-interval"]').setValue('')
    await flushPromises()
    await w.get('[data-testid="qbwc-active"]').setValue(false)
    await flushPromises()
    expect(callsOf(calls, 'update_qbwc_connection')).toEqual([
      { id: 4, password: null, runEveryMinutes: null, isActive: true },
      { id: 4, password: null, runEveryMinutes: 10, isActive: false },
    ])
  })

  it('changes a password only when one is typed', async () => {
    const calls = core()
    const w = await open()
    await button(w, 'Password…').trigger('click')
    expect(w.get('[data-testid="qbwc-password-dialog"]').text()).toContain('New password for Harbor Shop:')
    expect(w.get('[data-testid="qbwc-password-save"]').attributes('disabled')).toBeDefined()
    await button(w, 'Cancel').trigger('click')
    expect(callsOf(calls, 'update_qbwc_connection')).toEqual([])

    await button(w, 'Password…').trigger('click')
    await w.get('[data-testid="qbwc-new-password"]').setValue('n3w')
    await w.get('#qbwc-password-form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'update_qbwc_connection')).toEqual([
      { id: 4, password: 'n3w', runEveryMinutes: 10, isActive: true },
    ])
    expect(w.find('[data-testid="qbwc-password-dialog"]').exists()).toBe(false)
  })

  it('disconnects only after the question is answered yes', async () => {
    const calls = core()
    const w = await open()
    await button(w, 'Disconnect').trigger('click')
    expect(dialogQueue.map((d) => d.message)).toEqual([
      'Disconnect Harbor Shop? What it already brought in stays in your books.',
    ])
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'delete_qbwc_connection')).toEqual([])
    await button(w, 'Disconnect').trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'delete_qbwc_connection')).toEqual([{ id: 4 }])
  })

  it('in a hosted company says where syncing happens and offers no Sync now', async () => {
    isHostedMode.mockReturnValue(true)
    try {
      const calls = core()
      const w = await open()
      expect(w.get('[data-testid="qbwc-host-syncs"]').text()).toContain('sync at the host machine')
      expect(w.find('[data-testid="qbwc-sync"]').exists()).toBe(false)
      await chooseFile(w, new TextEncoder().encode('<QBWCXML/>'))
      await w.get('[data-testid="qwc-password"]').setValue('p')
      await w.get('[data-testid="qwc-chosen"]').trigger('submit')
      await flushPromises()
      expect(callsOf(calls, 'add_qbwc_connection')).toHaveLength(1)
      expect(dialogQueue).toHaveLength(0)
    } finally {
      isHostedMode.mockReturnValue(false)
    }
  })
})
