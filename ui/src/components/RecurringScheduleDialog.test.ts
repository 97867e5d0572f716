import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { reactive } from 'vue'
import RecurringScheduleDialog, { type ScheduleForm } from './RecurringScheduleDialog.vue'

const IDS = { modal: 'rs', form: 'rs-form', name: 'rs-name', nameTestid: 'rs-name', error: 'rs-error', submit: 'rs-submit' }

let w: VueWrapper | null = null
afterEach(() => {
  w?.unmount()
  w = null
})

function open(from: string | undefined, save: () => Promise<void>, ready: { ready?: boolean } = {}) {
  const schedule: ScheduleForm = reactive({ name: 'Rent', frequency: 'monthly', interval: 1, next_run_date: '2024-02-15', end_date: '' })
  w = mount(RecurringScheduleDialog, {
    props: { schedule, title: 'Make recurring', ids: IDS, namePlaceholder: '', nextLabel: 'Next date', from, save, ...ready },
    attachTo: document.body,
  })
  const q = (id: string) => document.querySelector(`[data-testid="${id}"]`) as HTMLInputElement
  return { schedule, q }
}

describe('the recurring schedule dialog', () => {
  it('moves the next date with the schedule from the document’s date until a date is typed', async () => {
    const { schedule, q } = open('2024-01-15', async () => {})
    schedule.frequency = 'quarterly'
    await flushPromises()
    expect(schedule.next_run_date).toBe('2024-04-15')
    schedule.interval = 0
    schedule.frequency = 'monthly'
    await flushPromises()
    expect(schedule.next_run_date).toBe('2024-02-15')

    q('recurring-next-date').value = '03/01/2024'
    q('recurring-next-date').dispatchEvent(new Event('input'))
    q('recurring-next-date').dispatchEvent(new Event('blur'))
    await flushPromises()
    schedule.frequency = 'yearly'
    await flushPromises()
    expect(schedule.next_run_date).toBe('2024-03-01')
  })

  it('leaves the next date alone when made from no document', async () => {
    const { schedule } = open(undefined, async () => {})
    schedule.frequency = 'yearly'
    await flushPromises()
    expect(schedule.next_run_date).toBe('2024-02-15')
  })

  it('saves only with a name and when ready, and shows a refusal in the dialog', async () => {
    let saves = 0
    const { schedule, q } = open(undefined, async () => {
      saves++
      throw 'Validation error: The books are closed'
    })
    schedule.name = '  '
    await flushPromises()
    expect(q('rs-submit').disabled).toBe(true)
    schedule.name = 'Rent'
    await flushPromises()
    expect(q('rs-submit').disabled).toBe(false)
    q('rs-submit').click()
    await flushPromises()
    expect([saves, q('rs-error').textContent]).toEqual([1, 'Validation error: The books are closed'])

    await w!.setProps({ ready: false })
    expect(q('rs-submit').disabled).toBe(true)
  })
})
