import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { openScreen, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import IifImportView from './IifImportView.vue'
import type { IifPreview } from './iifImportModel'

setUpViewTests()
afterEach(() => vi.useRealTimers())

const row = (status: string, message: string | null = null) => ({
  index: 1, trns_type: 'INVOICE', becomes: 'invoice', date: '2024-03-01', number: '5001', name: 'Acme',
  amount: 250, lines: 1, status, message,
})
const names = (new_names: string[] = []) => ({ existing: 0, new_names })

// The preview as the core answers it: the invoice is a problem until customers may be created.
function previewFor(options: { create_missing_customers: boolean; account_map: Record<string, number> }): IifPreview {
  return {
    transactions: [options.create_missing_customers ? row('ready') : row('problem', 'Customer "Acme" isn\'t here.')],
    accounts: [{
      name: 'Design Income', iif_type: null, iif_number: null,
      account_id: options.account_map['Design Income'] ?? null, account_label: null,
      matched_by: options.account_map['Design Income'] ? 'map' : null, can_create: false, uses: 1,
    }],
    customers: names(['Acme']), vendors: names(), items: names(), warnings: [],
  }
}

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_accounts: () => [
      { id: 4, account_number: '4100', name: 'Service Revenue', is_active: true },
      { id: 9, account_number: '4900', name: 'Old', is_active: false },
    ],
    preview_iif_import: (args) => previewFor((args as { options: Parameters<typeof previewFor>[0] }).options),
    ...overrides,
  })
}

const open = (): Promise<VueWrapper> => openScreen('/settings/import/iif', 'iif-import', IifImportView)

async function chooseFile(w: VueWrapper, bytes: Uint8Array): Promise<void> {
  const input = w.get('[data-testid="iif-file"]')
  const file = new File([new Uint8Array(bytes).buffer as ArrayBuffer], 'export.iif')
  Object.defineProperty(input.element, 'files', { value: [file], configurable: true })
  await input.trigger('change')
  await flushPromises()
  await flushPromises()
}

describe('IifImportView', () => {
  it('reads a Windows-1252 file, previews it, and previews again 250 ms after the last change', async () => {
    const calls = core()
    const w = await open()
    // "Café" in Windows-1252.
    await chooseFile(w, new Uint8Array([0x43, 0x61, 0x66, 0xe9]))
    const previews = () => callsOf(calls, 'preview_iif_import') as { content: string; options: { create_missing_customers: boolean } }[]
    expect(previews()).toHaveLength(1)
    expect(previews()[0].content).toBe('Café')
    // Only the active accounts are offered.
    expect(w.findAll('[data-testid="iif-account-choice"] option').map((o) => o.text())).toEqual(['Choose…', '4100 - Service Revenue'])
    expect(w.get('[data-testid="iif-status"]').text()).toBe('Ready')

    vi.useFakeTimers()
    await w.get('[data-testid="iif-create-customers"]').setValue(false)
    await vi.advanceTimersByTimeAsync(200)
    await w.get('[data-testid="iif-create-items"]').setValue(true)
    await vi.advanceTimersByTimeAsync(200)
    expect(previews()).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(60)
    await flushPromises()
    expect(previews()).toHaveLength(2)
    expect(previews()[1].options.create_missing_customers).toBe(false)
    expect(w.get('[data-testid="iif-status"]').text()).toBe('Needs attention')
  })

  it('matches an account through the map and drops the choice again', async () => {
    const calls = core()
    const w = await open()
    await chooseFile(w, new TextEncoder().encode('!TRNS'))
    expect(w.get('[data-testid="iif-need-matching"]').text()).toBe(
      '1 account needs matching — choose the account here each one posts to.',
    )
    vi.useFakeTimers()
    await w.get('[data-testid="iif-account-choice"]').setValue('4')
    await vi.advanceTimersByTimeAsync(300)
    await flushPromises()
    const last = () => (callsOf(calls, 'preview_iif_import').at(-1) as { options: { account_map: object } }).options
    expect(last().account_map).toEqual({ 'Design Income': 4 })
    expect(w.find('[data-testid="iif-need-matching"]').exists()).toBe(false)
    await w.get('[data-testid="iif-account-choice"]').setValue('')
    await vi.advanceTimersByTimeAsync(300)
    await flushPromises()
    expect(last().account_map).toEqual({})
  })

  it('shows a failed preview in the error box and hides the preview', async () => {
    core({ preview_iif_import: () => { throw new Error('Validation error: The file is empty.') } })
    const w = await open()
    await chooseFile(w, new Uint8Array([]))
    expect(w.get('[data-testid="iif-error"]').text()).toContain('The file is empty.')
    expect(w.find('[data-testid="iif-transactions"]').exists()).toBe(false)
  })
})
