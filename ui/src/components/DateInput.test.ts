import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import DateInput from './DateInput.vue'

let wrapper: VueWrapper | null = null

function field(props: Record<string, unknown> = {}) {
  wrapper = mount(DateInput, { props: { modelValue: '', ...props }, attachTo: document.body })
  return wrapper
}

function emitted(w: VueWrapper): unknown[] {
  return (w.emitted('update:modelValue') ?? []).map((e) => e[0])
}

async function type(w: VueWrapper, text: string, how: 'blur' | 'enter' = 'blur') {
  const input = w.find('input')
  await input.setValue(text)
  await input.trigger(how === 'blur' ? 'blur' : 'keydown', how === 'enter' ? { key: 'Enter' } : {})
}

async function openCalendar(w: VueWrapper) {
  await w.find('input').trigger('click')
}

function shownDays(w: VueWrapper) {
  return w.findAll('.date-input__day').map((b) => ({
    iso: b.attributes('data-date'),
    other: b.classes().includes('date-input__day--other'),
  }))
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(new Date(2025, 2, 18, 10, 0)) // 18 March 2025
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.useRealTimers()
})

describe('DateInput typing', () => {
  it.each([
    ['3/7/2024', '2024-03-07'],
    ['03/07/2024', '2024-03-07'],
    [' 12/31/1999 ', '1999-12-31'],
    ['2024-3-7', '2024-03-07'],
    ['2024-03-07', '2024-03-07'],
    ['13/45/2024', '2024-13-45'],
  ])('%j emits %s', async (text, iso) => {
    const w = field()
    await type(w, text)
    expect(emitted(w)).toEqual([iso])
  })

  it.each([['March 7'], ['3/7/24'], ['2024/03/07'], ['7.3.2024'], ['03/07/2024x']])(
    '%j emits nothing and shows the bound value again',
    async (text) => {
      const w = field({ modelValue: '2024-01-02' })
      await type(w, text)
      expect(emitted(w)).toEqual([])
      expect((w.find('input').element as HTMLInputElement).value).toBe('01/02/2024')
    },
  )

  it('commits on Enter as well', async () => {
    const w = field()
    await type(w, '3/7/2024', 'enter')
    expect(emitted(w)).toEqual(['2024-03-07'])
  })

  it('does not emit when the shown text was not changed', async () => {
    const w = field({ modelValue: '2024-03-07' })
    await w.find('input').trigger('blur')
    expect(emitted(w)).toEqual([])
  })

  it('clears the value when the text is emptied', async () => {
    const w = field({ modelValue: '2024-03-07' })
    await type(w, '')
    expect(emitted(w)).toEqual([''])
  })

  it.each([
    ['2024-03-07', '03/07/2024'],
    ['2024-3-7', '03/07/2024'],
    ['2024-13-45', '13/45/2024'],
    ['2024-03', ''],
    ['', ''],
    [null, ''],
  ])('shows %j as %j', async (value, text) => {
    const w = field({ modelValue: value })
    expect((w.find('input').element as HTMLInputElement).value).toBe(text)
  })

  it('follows a new bound value', async () => {
    const w = field({ modelValue: '2024-03-07' })
    await w.setProps({ modelValue: '2025-12-01' })
    expect((w.find('input').element as HTMLInputElement).value).toBe('12/01/2025')
  })

  it('passes id and other attributes to the input, the placeholder by default', () => {
    const w = field({ id: 'due-date', class: 'wide' })
    expect(w.find('input').attributes('id')).toBe('due-date')
    expect(w.find('input').attributes('placeholder')).toBe('MM/DD/YYYY')
    expect(w.classes()).toContain('wide')
  })
})

describe('DateInput calendar', () => {
  it('draws six weeks from the Sunday on or before the 1st', async () => {
    const feb = field({ modelValue: '2026-02-10' })
    await openCalendar(feb)
    expect(feb.findAll('.date-input__weekday').map((h) => h.text())).toEqual(['Su', 'Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa'])
    const febDays = shownDays(feb)
    expect(febDays).toHaveLength(42)
    expect(febDays[0]).toEqual({ iso: '2026-02-01', other: false })
    expect(febDays.filter((d) => !d.other)).toHaveLength(28)
    expect(febDays.filter((d) => d.other).map((d) => d.iso)).toEqual(
      Array.from({ length: 14 }, (_, i) => `2026-03-${String(i + 1).padStart(2, '0')}`),
    )
    feb.unmount()

    const mar = field({ modelValue: '2025-03-20' })
    await openCalendar(mar)
    const marDays = shownDays(mar)
    expect(marDays.slice(0, 6)).toEqual(
      [23, 24, 25, 26, 27, 28].map((d) => ({ iso: `2025-02-${d}`, other: true })),
    )
    expect(marDays.filter((d) => !d.other)).toHaveLength(31)
    expect(marDays.slice(37).map((d) => d.iso)).toEqual(['2025-04-01', '2025-04-02', '2025-04-03', '2025-04-04', '2025-04-05'])
  })

  it('marks the chosen day and today', async () => {
    const w = field({ modelValue: '2025-03-05' })
    await openCalendar(w)
    expect(w.find('.date-input__day--selected').attributes('data-date')).toBe('2025-03-05')
    expect(w.find('.date-input__day--today').attributes('data-date')).toBe('2025-03-18')
    expect(w.find('.date-input__title').text()).toBe('March 2025')
  })

  it('opens on the current month without a date and steps across the year end', async () => {
    const w = field()
    await openCalendar(w)
    expect(w.find('.date-input__title').text()).toBe('March 2025')
    for (let i = 0; i < 10; i++) await w.find('[aria-label="Next month"]').trigger('click')
    expect(w.find('.date-input__title').text()).toBe('January 2026')
    await w.find('[aria-label="Previous month"]').trigger('click')
    expect(w.find('.date-input__title').text()).toBe('December 2025')
    await w.find('.date-input__title').trigger('click')
    expect(w.find('.date-input__title').text()).toBe('March 2025')
    expect(emitted(w)).toEqual([])
  })

  it('reopens on the month last shown when there is no date', async () => {
    const w = field()
    await openCalendar(w)
    await w.find('[aria-label="Previous month"]').trigger('click')
    await openCalendar(w)
    expect(w.find('.date-input__popup').exists()).toBe(false)
    await openCalendar(w)
    expect(w.find('.date-input__title').text()).toBe('February 2025')
  })

  it('emits a chosen day, also one of another month, and closes', async () => {
    const w = field({ modelValue: '2025-03-05' })
    await openCalendar(w)
    await w.find('[data-date="2025-04-02"]').trigger('click')
    expect(emitted(w)).toEqual(['2025-04-02'])
    expect(w.find('.date-input__popup').exists()).toBe(false)
  })

  it.each([
    ['Clear', ''],
    ['Today', '2025-03-18'],
  ])('"%s" emits %j and closes', async (label, value) => {
    const w = field({ modelValue: '2024-06-01' })
    await openCalendar(w)
    const button = w.findAll('.date-input__link').find((b) => b.text() === label)!
    await button.trigger('click')
    expect(emitted(w)).toEqual([value])
    expect(w.find('.date-input__popup').exists()).toBe(false)
  })

  it('opens from the calendar button, which Tab skips', async () => {
    const w = field()
    const button = w.find('.date-input__button')
    expect(button.attributes('tabindex')).toBe('-1')
    await button.trigger('click')
    expect(w.find('.date-input__popup').exists()).toBe(true)
  })

  it('stays shut while disabled', async () => {
    const w = field({ disabled: true })
    await openCalendar(w)
    await w.find('.date-input__button').trigger('click')
    expect(w.find('.date-input__popup').exists()).toBe(false)
  })

  it('closes on a click outside and on Escape, which returns the focus to the field', async () => {
    const w = field()
    await openCalendar(w)
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    await w.vm.$nextTick()
    expect(w.find('.date-input__popup').exists()).toBe(false)

    await openCalendar(w)
    await w.find('.date-input__day').trigger('mousedown')
    expect(w.find('.date-input__popup').exists()).toBe(true)
    await w.find('.date-input__title').trigger('keydown', { key: 'Escape' })
    expect(w.find('.date-input__popup').exists()).toBe(false)
    expect(document.activeElement).toBe(w.find('input').element)
  })

  it('follows a valid bound date from outside, not an invalid one', async () => {
    const w = field({ modelValue: '2025-03-05' })
    await openCalendar(w)
    await w.setProps({ modelValue: '2023-11-20' })
    expect(w.find('.date-input__title').text()).toBe('November 2023')
    await w.setProps({ modelValue: '2024-13-45' })
    expect(w.find('.date-input__title').text()).toBe('November 2023')
  })
})

describe('DateInput while a date is typed', () => {
  // Each step is the whole text of the field after a keystroke; `sent` is what the field has
  // emitted by then, before it is left.
  it.each([
    ['a US date counts once its year is whole', ['1', '12/', '12/1', '12/1/2', '12/1/202', '12/1/2026'], ['2026-12-01']],
    ['an ISO date counts once month and day are two digits', ['2026', '2026-1', '2026-12', '2026-12-1', '2026-12-15'], ['2026-12-15']],
    ['a day the calendar has not is left for the field to refuse', ['2/30/2026'], []],
    ['a changed complete date is sent again', ['12/1/2026', '12/1/20267', '12/1/2027'], ['2026-12-01', '2027-12-01']],
  ])('%s', async (_, steps, sent) => {
    const w = field()
    const input = w.find('input')
    for (const step of steps) await input.setValue(step)
    expect(emitted(w)).toEqual(sent)
  })

  it('keeps the text as typed until the field is left, and sends nothing twice', async () => {
    const w = field()
    const input = w.find('input')
    await input.setValue('3/7/2024')
    await w.setProps({ modelValue: '2024-03-07' })
    expect((input.element as HTMLInputElement).value).toBe('3/7/2024')
    await input.trigger('blur')
    expect(emitted(w)).toEqual(['2024-03-07'])
    expect((input.element as HTMLInputElement).value).toBe('03/07/2024')
  })

  it('closes the calendar on typing and on Tab', async () => {
    const w = field()
    await openCalendar(w)
    await w.find('input').setValue('1')
    expect(w.find('.date-input__popup').exists()).toBe(false)
    await openCalendar(w)
    await w.find('input').trigger('keydown', { key: 'Tab' })
    expect(w.find('.date-input__popup').exists()).toBe(false)
  })

  it('lets Escape through to what holds the field once the calendar is shut', async () => {
    const heard = vi.fn()
    document.body.addEventListener('keydown', heard)
    try {
      const w = field()
      await openCalendar(w)
      await w.find('input').trigger('keydown', { key: 'Escape' })
      expect(heard).not.toHaveBeenCalled()
      await w.find('input').trigger('keydown', { key: 'Escape' })
      expect(heard).toHaveBeenCalledTimes(1)
    } finally {
      document.body.removeEventListener('keydown', heard)
    }
  })

  it('announces a date picked from the calendar as a change of its field', async () => {
    const changed = vi.fn()
    const w = field({ modelValue: '2025-03-05' })
    w.find('input').element.addEventListener('change', changed)
    await openCalendar(w)
    await w.find('[data-date="2025-03-09"]').trigger('click')
    expect(changed).toHaveBeenCalledTimes(1)
  })
})
