import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { useTerminology } from '@/composables/useTerminology'
import GivingStatementsView from './GivingStatementsView.vue'
import { answer } from '@/testing/questions'

setUpViewTests({ now: new Date(2025, 4, 20, 9, 0) })

const donors = [
  { customer_id: 12, customer_name: "O'Brien & Sons, Inc.", email: 'ob@example.org', gift_count: 3, total: 1500 },
  { customer_id: 7, customer_name: 'Spaces Only', email: '   ', gift_count: 1, total: 40 },
  { customer_id: 9, customer_name: 'No Address', email: null, gift_count: 2, total: 25.5 },
]

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_company_settings: () => ({ entity_type: 'corporation' }),
    get_giving_donors: () => donors,
    ...overrides,
  })
}

async function open(): Promise<VueWrapper> {
  const { wrapper } = await mountView('/sales/giving-statements', [
    { path: '/sales/giving-statements', component: GivingStatementsView },
    { path: '/dashboard', component: stand('Dashboard') },
    { path: '/settings', component: stand('Settings') },
    { path: '/customers/:id', component: stand('Customer') },
  ])
  return wrapper
}

const button = (w: VueWrapper, id: string) => w.get(`[data-testid="${id}"]`)
const rowButton = (w: VueWrapper, id: number, text: string) =>
  w.get(`[data-testid="giving-row-${id}"]`).findAll('button').find((b) => b.text() === text)!
const tableText = (w: VueWrapper) => w.get('[data-testid="giving-table"] tbody').text()

describe('GivingStatementsView', () => {
  it('opens on this year and fetches nothing until asked', async () => {
    const calls = core()
    const w = await open()
    expect(callsOf(calls, 'get_giving_donors')).toEqual([])
    expect(tableText(w)).toBe('Choose a period and click Show donors.')
    expect(button(w, 'giving-email-all').text()).toBe('Email all (0)')
    for (const id of ['giving-print-all', 'giving-save-all', 'giving-email-all'])
      expect(button(w, id).attributes('disabled')).toBeDefined()

    await button(w, 'giving-show').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'get_giving_donors')).toEqual([{ startDate: '2025-01-01', endDate: '2025-12-31' }])
  })

  it('lists the donors with their totals, a footer and the addresses the page can mail', async () => {
    core()
    const w = await open()
    await button(w, 'giving-last-year').trigger('click')
    await flushPromises()
    const rows = w.findAll('[data-testid^="giving-row-"]').map((r) => r.findAll('td').slice(0, 4).map((td) => td.text()))
    expect(rows).toEqual([
      ["O'Brien & Sons, Inc.", 'ob@example.org', '3', '$1,500.00'],
      ['Spaces Only', '', '1', '$40.00'],
      ['No Address', '—', '2', '$25.50'],
    ])
    expect(w.get('[data-testid="giving-row-12"] a').attributes('href')).toBe('/customers/12')
    expect(button(w, 'giving-footer').text()).toBe('3 donors6$1,565.50')
    expect(button(w, 'giving-email-all').text()).toBe('Email all (2)')
    expect(rowButton(w, 9, 'Email').attributes('disabled')).toBeDefined()
    expect(rowButton(w, 7, 'Email').attributes('disabled')).toBeUndefined()
  })

  it('says nobody gave, and shows a refused period in place of the list', async () => {
    core({ get_giving_donors: () => [] })
    const w = await open()
    await button(w, 'giving-last-year').trigger('click')
    await flushPromises()
    expect(tableText(w)).toBe('Nobody gave between 2024-01-01 and 2024-12-31.')
    expect(button(w, 'giving-email-all').text()).toBe('Email all (0)')

    core({
      get_giving_donors: () => {
        throw 'Validation error: Choose a period with a start and an end, start first'
      },
    })
    await button(w, 'giving-show').trigger('click')
    await flushPromises()
    expect(button(w, 'giving-error').text()).toBe(
      'Validation error: Choose a period with a start and an end, start first',
    )
    expect(tableText(w)).toBe('Validation error: Choose a period with a start and an end, start first')
    expect(button(w, 'giving-email-all').text()).toBe('Email all (0)')
  })

  it('previews, saves and mails one donor with the period as it stands at the click', async () => {
    const calls = core({
      preview_giving_statement_pdf: () => null,
      save_file_parented: () => '/home/me/ob.pdf',
      save_giving_statement_pdf: () => null,
      email_giving_statement: () => ({ success: false, message: 'Failed to send email: 550 refused', log_id: 4 }),
    })
    const w = await open()
    await button(w, 'giving-this-year').trigger('click')
    await flushPromises()
    // A changed start is used by the next action, with the older list still on screen.
    await w.get('#giving-from').setValue('03/01/2025')
    await w.get('#giving-from').trigger('blur')
    await flushPromises()
    await rowButton(w, 12, 'Preview').trigger('click')
    await rowButton(w, 12, 'Save PDF').trigger('click')
    await flushPromises()
    const from = '2025-03-01'
    expect(callsOf(calls, 'preview_giving_statement_pdf')).toEqual([{ customerId: 12, startDate: from, endDate: '2025-12-31' }])
    expect(callsOf(calls, 'save_file_parented')).toEqual([
      { defaultFilename: `Giving-O-Brien-Sons-Inc--${from}-2025-12-31.pdf`, filters: [{ name: 'PDF', extensions: ['pdf'] }] },
    ])
    expect(callsOf(calls, 'save_giving_statement_pdf')).toEqual([
      { customerId: 12, startDate: from, endDate: '2025-12-31', filePath: '/home/me/ob.pdf' },
    ])

    await rowButton(w, 12, 'Email').trigger('click')
    expect(await answer(true)).toBe(
      `Email O'Brien & Sons, Inc.'s statement for ${from} to 2025-12-31 to ob@example.org?`,
    )
    const results = button(w, 'giving-results')
    expect(results.text()).toContain("O'Brien & Sons, Inc. · ob@example.org — Failed to send email: 550 refused")
    expect(results.text()).toContain('Print the statements that could not be emailed from the list below.')
  })

  it('mails everyone after asking, and lists one result a donor', async () => {
    const calls = core({
      email_giving_statements: () => [
        { customer_id: 12, customer_name: "O'Brien & Sons, Inc.", email: 'ob@example.org', sent: true, message: 'Emailed to ob@example.org' },
        { customer_id: 7, customer_name: 'Spaces Only', email: '   ', sent: false, message: 'Spaces Only has no email address on file.' },
        { customer_id: 9, customer_name: 'No Address', email: null, sent: false, message: 'No Address has no email address on file.' },
      ],
    })
    const w = await open()
    await button(w, 'giving-last-year').trigger('click')
    await flushPromises()
    await button(w, 'giving-email-all').trigger('click')
    expect(await answer(false)).toBe(
      'Email 2 statements for 2024-01-01 to 2024-12-31? 1 donor has no email address and will be listed to print.',
    )
    expect(callsOf(calls, 'email_giving_statements')).toEqual([])
    await button(w, 'giving-email-all').trigger('click')
    await answer(true)
    expect(callsOf(calls, 'email_giving_statements')).toEqual([{ startDate: '2024-01-01', endDate: '2024-12-31' }])
    const lines = w.findAll('[data-testid="giving-results"] li')
    expect(lines.map((l) => l.classes().includes('giving-sent'))).toEqual([true, false, false])
    expect(lines[2].text()).toBe('No Address — No Address has no email address on file.')
  })

  it('saves all in one file and reports the count, or why not', async () => {
    const calls = core({
      save_file_parented: () => '/home/me/all.pdf',
      save_giving_batch_pdf: () => 1,
      preview_giving_batch_pdf: () => {
        throw 'Could not open a PDF viewer: none'
      },
    })
    const w = await open()
    await button(w, 'giving-last-year').trigger('click')
    await flushPromises()
    await button(w, 'giving-save-all').trigger('click')
    expect(await answer(true)).toBe('1 statement saved, one page run per donor.')
    expect(callsOf(calls, 'save_file_parented')[0]).toMatchObject({
      defaultFilename: 'Giving-Statements-2024-01-01-2024-12-31.pdf',
    })
    expect(callsOf(calls, 'save_giving_batch_pdf')).toEqual([
      { startDate: '2024-01-01', endDate: '2024-12-31', filePath: '/home/me/all.pdf' },
    ])
    await button(w, 'giving-print-all').trigger('click')
    expect(await answer(true)).toBe('Could not open the statements: Could not open a PDF viewer: none')
  })

  it('calls the customer a donor in a non-profit company', async () => {
    core({ get_company_settings: () => ({ entity_type: 'nonprofit' }) })
    await useTerminology().refresh()
    const w = await open()
    await flushPromises()
    expect(w.get('[data-testid="giving-table"] th').text()).toBe('Donor')
  })
})
