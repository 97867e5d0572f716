import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'
import ScheduledBackupCard from './ScheduledBackupCard.vue'

setUpViewTests()

const stored = {
  enabled: false,
  frequency: 'daily',
  keep_count: 14,
  folder: null as string | null,
  effective_folder: '/books/Backups',
  last_backup_at: null as string | null,
  last_error: null as string | null,
  next_due_at: null as string | null,
  backups: [] as { path: string; size_bytes: number }[],
}

function core(overrides: Record<string, Handler> = {}) {
  return answerFrom(invoke, {
    get_backup_schedule: () => ({ ...stored }),
    save_backup_schedule: (args) => args.schedule,
    pick_folder_parented: () => '/mnt/sync/Velquorn',
    ...overrides,
  })
}

async function open(): Promise<VueWrapper> {
  const w = mount(ScheduledBackupCard, { attachTo: document.body })
  await flushPromises()
  return w
}

const byTestId = (w: VueWrapper, id: string) => w.get(`[data-testid="${id}"]`)

describe('ScheduledBackupCard', () => {
  it('edits the loaded schedule and saves it as shown, in the words of its state', async () => {
    const calls = core()
    const w = await open()
    expect(byTestId(w, 'schedule-saved-to').text()).toBe('Saved to: /books/Backups')
    await byTestId(w, 'schedule-save').trigger('click')
    await flushPromises()
    expect(byTestId(w, 'schedule-success').text()).toBe('Saved. Automatic backups are off.')

    await byTestId(w, 'schedule-enabled').setValue(true)
    await byTestId(w, 'schedule-frequency').setValue('weekly')
    await byTestId(w, 'schedule-keep').setValue('30')
    await byTestId(w, 'schedule-choose').trigger('click')
    await flushPromises()
    expect(byTestId(w, 'schedule-saved-to').text()).toBe('Saved to: /mnt/sync/Velquorn')
    await byTestId(w, 'schedule-save').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'save_backup_schedule')[1]).toEqual({
      schedule: { ...stored, enabled: true, frequency: 'weekly', keep_count: 30, folder: '/mnt/sync/Velquorn' },
    })
    expect(byTestId(w, 'schedule-success').text()).toBe('Saved. The next backup is made when it comes due.')

    await byTestId(w, 'schedule-default').trigger('click')
    expect(byTestId(w, 'schedule-saved-to').text()).toBe('Saved to: /books/Backups')
    expect(w.find('[data-testid="schedule-default"]').exists()).toBe(false)
  })

  it('backs up now, shows the path or the failure, and reloads the schedule either way', async () => {
    let fail = false
    const calls = core({
      run_scheduled_backup_now: () => {
        if (fail) throw 'Backup failed: disk full'
        return { path: '/books/Backups/Acme-acme1234_20250301-093000.db', size_bytes: 2048, integrity_ok: true, timestamp: '' }
      },
    })
    const w = await open()
    await byTestId(w, 'schedule-now').trigger('click')
    await flushPromises()
    expect(byTestId(w, 'schedule-success').text()).toBe(
      'Backed up and verified: /books/Backups/Acme-acme1234_20250301-093000.db',
    )
    fail = true
    await byTestId(w, 'schedule-now').trigger('click')
    await flushPromises()
    expect(byTestId(w, 'schedule-error').text()).toBe('Backup failed: disk full')
    expect(w.find('[data-testid="schedule-success"]').exists()).toBe(false)
    expect(callsOf(calls, 'get_backup_schedule')).toHaveLength(3)
  })

  it('lists this company\'s backups by file name and size, and the last failure in place of the last backup', async () => {
    core({
      get_backup_schedule: () => ({
        ...stored,
        last_backup_at: '2025-03-01T09:30:00+00:00',
        last_error: 'The folder is not writable',
        backups: [
          { path: 'C:\\Backups\\Acme-1.db', size_bytes: 1_048_576 },
          { path: '/b/Acme-2.db', size_bytes: 100 },
        ],
      }),
    })
    const w = await open()
    expect(byTestId(w, 'schedule-backups').findAll('li').map((li) => li.text())).toEqual([
      'Acme-1.db · 1.0 MB',
      'Acme-2.db · 1 KB',
    ])
    const status = w.findAll('[data-testid="schedule-status"]').map((p) => p.text())
    expect(status).toHaveLength(1)
    expect(status[0]).toMatch(/^The last automatic backup, .+, failed: The folder is not writable$/)
  })

  it('shows only its heading and text when the schedule cannot be loaded', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    core({ get_backup_schedule: () => { throw 'no company open' } })
    const w = await open()
    expect(w.find('[data-testid="schedule-save"]').exists()).toBe(false)
    expect(w.text()).toContain('Automatic Backups')
    error.mockRestore()
  })
})
