import { describe, expect, it, vi } from 'vitest'
import { defineComponent, h, reactive } from 'vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom } from '@/testing/commandCore'
import type { ReportBasis } from '@/composables/useReportBasis'
import PeriodReportPage from './PeriodReportPage.vue'
import type { PeriodFrame } from './useReportRun'

setUpViewTests()

function frameOf(extra: Partial<PeriodFrame> = {}): PeriodFrame {
  return reactive({
    startDate: '2025-01-01',
    endDate: '2025-03-31',
    loading: false,
    error: '',
    run: vi.fn(async () => {}),
    preset: vi.fn(async () => {}),
    ...extra,
  })
}

async function open(frame: PeriodFrame) {
  answerFrom(invoke, { get_company_settings: () => ({ company_name: 'Harbor Books' }) })
  const host = defineComponent(() => () =>
    h(PeriodReportPage, { id: 'pp', frame, title: 'Sales', subtitle: 'By month', exportName: 'sales', testid: 'sales' }, {
      choices: () => h('span', { 'data-testid': 'own-choice' }),
      default: () => h('p', { 'data-testid': 'statement' }, 'the statement'),
    }),
  )
  const { wrapper } = await mountView('/r', [{ path: '/r', component: host }])
  return wrapper
}

describe('the frame of a report over a period', () => {
  it('draws the period, the screen’s own choices and the statement, and runs and presets through the frame', async () => {
    const frame = frameOf()
    const w = await open(frame)
    expect(w.find('[data-testid="basis-toggle"]').exists()).toBe(false)
    expect(w.find('[data-testid="own-choice"]').exists()).toBe(true)
    expect(w.get('[data-testid="report-content"]').text()).toContain('the statement')
    await w.get('[data-testid="report-run"]').trigger('click')
    expect(frame.run).toHaveBeenCalledTimes(1)
    await w.findAll('.report-presets button')[0]!.trigger('click')
    expect(frame.preset).toHaveBeenCalledWith('month')
  })

  it('shows the failure and the loading line of the frame, and turns the run button off while it loads', async () => {
    const frame = frameOf({ loading: true, error: 'The report could not be loaded.' })
    const w = await open(frame)
    expect(w.get('[data-testid="report-error"]').text()).toBe('The report could not be loaded.')
    expect(w.find('[data-testid="report-loading"]').exists()).toBe(true)
    expect(w.get('[data-testid="report-run"]').attributes('disabled')).toBeDefined()
  })

  it('offers the basis where the report has one, and hands the choice to the frame', async () => {
    const chooseBasis = vi.fn((_: ReportBasis) => {})
    const w = await open(frameOf({ basis: 'accrual', chooseBasis }))
    expect(w.get('[data-testid="basis-accrual"]').attributes('aria-pressed')).toBe('true')
    await w.get('[data-testid="basis-cash"]').trigger('click')
    expect(chooseBasis).toHaveBeenCalledWith('cash')
  })
})
