import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { hasDesktopBridge } from '@/testing/transportMock'
import { openScreen, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { useDatabaseHealth } from '@/stores/databaseHealth'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import type { BackupSchedule } from '@/stores/exportBackup'
import ExportBackupView from './ExportBackupView.vue'
import {
  damagedLine,
  formatBackupSize,
  formatTimestamp,
  humanizeTableName,
  problemsLine,
  rebuildHeadline,
  scheduleStatusLines,
} from './exportBackupModel'

setUpViewTests({ now: new Date('2025-03-01T23:30:00Z') })

const schedule: BackupSchedule = {
  enabled: false,
  frequency: 'daily',
  keep_count: 14,
  folder: null,
  effective_folder: '/books/Backups',
  last_backup_at: null,
  last_backup_path: null,
  last_error: null,
  next_due_at: null,
  backups: [],
}

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_export_summary: () => [
      { name: 'customers', row_count: 3 },
      { name: 'journal_entries', row_count: 12 },
    ],
    get_exportable_tables: () => [
      { name: 'accounts', row_count: 40 },
      { name: 'journal_entry_lines', row_count: 24 },
    ],
    get_backup_schedule: () => schedule,
    save_file_parented: (args) => `/home/pat/${args.defaultFilename}`,
    save_json_export: (args) => args.filePath,
    save_csv_export: (args) => args.filePath,
    ...overrides,
  })
}

const open = (): Promise<VueWrapper> =>
  openScreen('/settings/export', 'export-backup', ExportBackupView, [
    { path: '/', component: stand('home') },
  ])

const byTestId = (w: VueWrapper, id: string) => w.get(`[data-testid="${id}"]`)
const tableButton = (w: VueWrapper, name: string) => w.get(`[data-testid="export-table"][data-table="${name}"]`)

async function answerDialog(yes: boolean): Promise<void> {
  await vi.waitFor(() => expect(dialogQueue.length).toBe(1))
  settleCurrentDialog(yes)
  await flushPromises()
}

function resetHealth(): ReturnType<typeof useDatabaseHealth> {
  const health = useDatabaseHealth()
  health.report.value = null
  health.checking.value = false
  health.dismissed.value = false
  return health
}

describe('ExportBackupView', () => {
  it('shows the summary, then one export button per table with its count', async () => {
    const calls = core()
    const w = await open()
    expect(calls.map((c) => c.name).filter((n) => n.includes('export'))).toEqual(['get_export_summary', 'get_exportable_tables'])
    expect(w.findAll('[data-testid="summary-tile"]').map((t) => t.findAll('strong, span').map((e) => e.text()))).toEqual([
      ['3', 'Customers'],
      ['12', 'Journal Entries'],
    ])
    expect(w.findAll('[data-testid="export-table"]').map((b) => b.text())).toEqual([
      'Accounts (40)',
      'Journal Entry Lines (24)',
    ])
  })

  it('keeps what arrived when the table list fails to load, and says so in the console', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    core({ get_exportable_tables: () => { throw 'the file is locked' } })
    const w = await open()
    expect(w.findAll('[data-testid="summary-tile"]')).toHaveLength(2)
    expect(w.text()).not.toContain('Loading...')
    expect(error).toHaveBeenCalledWith('Failed to load export data:', 'the file is locked')
    error.mockRestore()
  })

  it('exports the JSON and a table under default names with the UTC date, and notes each outcome', async () => {
    const calls = core()
    const w = await open()
    await byTestId(w, 'export-json').trigger('click')
    await flushPromises()
    // 23:30 UTC on 1 March is the 1st in UTC whatever the local date.
    expect(callsOf(calls, 'save_file_parented')[0]).toEqual({
      defaultFilename: 'velquorn-export-2025-03-01.json',
      filters: [{ name: 'JSON', extensions: ['json'] }],
    })
    expect(callsOf(calls, 'save_json_export')).toEqual([{ filePath: '/home/pat/velquorn-export-2025-03-01.json' }])
    expect(byTestId(w, 'export-note').text()).toBe('Exported to /home/pat/velquorn-export-2025-03-01.json')

    await tableButton(w, 'journal_entry_lines').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'save_csv_export')).toEqual([
      { tableName: 'journal_entry_lines', filePath: '/home/pat/journal_entry_lines-2025-03-01.csv' },
    ])
    expect(byTestId(w, 'export-note').text()).toBe(
      'Journal Entry Lines exported to /home/pat/journal_entry_lines-2025-03-01.csv',
    )
  })

  it('names the table that could not be exported, and a cancelled dialog leaves no note', async () => {
    let finish: (v: string | null) => void = () => {}
    core({
      save_file_parented: () => new Promise((resolve) => (finish = resolve)),
      save_csv_export: () => { throw "Couldn't save /x/accounts.csv: The disk is full" },
    })
    const w = await open()
    await tableButton(w, 'accounts').trigger('click')
    await flushPromises()
    // While it runs only its own button is busy.
    expect(tableButton(w, 'accounts').text()).toBe('Exporting... (40)')
    expect(tableButton(w, 'accounts').attributes('disabled')).toBeDefined()
    expect(tableButton(w, 'journal_entry_lines').attributes('disabled')).toBeUndefined()
    finish('/x/accounts.csv')
    await flushPromises()
    expect(byTestId(w, 'export-note').text()).toBe(
      "Accounts could not be exported: Couldn't save /x/accounts.csv: The disk is full",
    )
    expect(byTestId(w, 'export-note').classes()).toContain('export-error')

    await tableButton(w, 'accounts').trigger('click')
    await flushPromises()
    finish(null)
    await flushPromises()
    expect(w.find('[data-testid="export-note"]').exists()).toBe(false)
    expect(tableButton(w, 'accounts').attributes('disabled')).toBeUndefined()
  })

  it('opens no file dialog when the restore is declined, and stages the chosen file when confirmed', async () => {
    const calls = core({
      pick_file_parented: () => '/media/usb/books.db',
      restore_database_backup: () => ({
        staged_path: '/data/companies/c1/accounting.db.restore-staged',
        kept_as: '/data/companies/c1/accounting.db.pre-restore',
      }),
    })
    const w = await open()
    await byTestId(w, 'restore-backup').trigger('click')
    await vi.waitFor(() => expect(dialogQueue.length).toBe(1))
    expect(dialogQueue[0].message).toContain('This will REPLACE all current data with the backup.')
    await answerDialog(false)
    expect(callsOf(calls, 'pick_file_parented')).toEqual([])

    await byTestId(w, 'restore-backup').trigger('click')
    await answerDialog(true)
    expect(callsOf(calls, 'pick_file_parented')).toEqual([
      { filters: [{ name: 'SQLite Database', extensions: ['db', 'sqlite'] }] },
    ])
    expect(callsOf(calls, 'restore_database_backup')).toEqual([{ backupPath: '/media/usb/books.db' }])
    expect(byTestId(w, 'restore-done').text()).toContain('Restart the app to complete the restore')
    expect(byTestId(w, 'restore-kept-as').text()).toBe('/data/companies/c1/accounting.db.pre-restore')
  })

  it("in a browser restores from a file chosen in the browser's own chooser, sent up first", async () => {
    hasDesktopBridge.mockReturnValue(false)
    const backup = new File(['SQLite format 3'], 'books.db')
    vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(function (this: HTMLInputElement) {
      Object.defineProperty(this, 'files', { value: [backup] })
      this.dispatchEvent(new Event('change'))
    })
    const sent: string[] = []
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) => {
        sent.push(url)
        return new Response(JSON.stringify({ path: '/run/user/1000/velquorn-1000/run-7-a1/0f/books.db', size: 15 }))
      }),
    )
    try {
      const calls = core({ restore_database_backup: () => null })
      const w = await open()
      await byTestId(w, 'restore-backup').trigger('click')
      await answerDialog(true)
      await vi.waitFor(() => expect(w.find('[data-testid="restore-done"]').exists()).toBe(true))
      expect(sent).toEqual(['/upload?name=books.db'])
      expect(callsOf(calls, 'pick_file_parented')).toEqual([])
      expect(callsOf(calls, 'restore_database_backup')).toEqual([{ backupPath: '/run/user/1000/velquorn-1000/run-7-a1/0f/books.db' }])
    } finally {
      vi.unstubAllGlobals()
      vi.restoreAllMocks()
      hasDesktopBridge.mockReturnValue(true)
    }
  })

  it('shows a refused restore in its box and a failed backup as an alert, keeping the earlier success', async () => {
    let backups = 0
    core({
      pick_file_parented: () => '/tmp/export.json',
      restore_database_backup: () => { throw 'That file is not a Velquorn database.' },
      create_database_backup: () => {
        backups += 1
        if (backups > 1) throw 'Backup failed: output file already exists'
        return null
      },
    })
    const w = await open()
    await byTestId(w, 'create-backup').trigger('click')
    await flushPromises()
    expect(byTestId(w, 'backup-done').text()).toContain('Backup created & verified ✓ /home/pat/velquorn-backup-2025-03-01.db')
    await byTestId(w, 'create-backup').trigger('click')
    await answerDialog(true)
    expect(w.find('[data-testid="backup-done"]').exists()).toBe(true)

    await byTestId(w, 'restore-backup').trigger('click')
    await answerDialog(true)
    expect(byTestId(w, 'restore-error').text()).toBe('That file is not a Velquorn database.')
  })

  it('reports damage, repairs the indexes in place and rebuilds into a new file', async () => {
    const health = resetHealth()
    const calls = core({
      full_database_health: () => ({ ok: false, messages: ['index idx_x wrong', 'row 3 missing from idx_x'], repairable_by_reindex: true }),
      repair_database_indexes: () => ({ ok: false, messages: ['still wrong'], repairable_by_reindex: false }),
      rebuild_database: () => ({
        path: '/home/pat/velquorn-rebuilt-2025-03-01.db',
        tables_copied: 80,
        rows_copied: 12345,
        integrity_ok: true,
        damaged: [{ table: 'journal_entry_lines', rows_copied: 1000, damaged_ranges: ['rowid 7'] }],
      }),
    })
    const w = await open()
    expect(w.find('[data-testid="health-damage"]').exists()).toBe(false)
    await byTestId(w, 'run-check').trigger('click')
    await flushPromises()
    expect(byTestId(w, 'health-damage').text()).toContain('SQLite reported 2 problems with this file.')
    expect(health.report.value?.ok).toBe(false)

    await byTestId(w, 'repair-indexes').trigger('click')
    await flushPromises()
    expect(byTestId(w, 'health-error').text()).toBe(
      'Rebuilding the indexes did not clear the damage. Use "Rebuild into a new file" instead.',
    )
    // Not repairable any more: only the rebuild is offered.
    expect(w.find('[data-testid="repair-indexes"]').exists()).toBe(false)

    await byTestId(w, 'rebuild').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'rebuild_database')).toEqual([{ outPath: '/home/pat/velquorn-rebuilt-2025-03-01.db' }])
    const box = byTestId(w, 'rebuild-report')
    expect(box.classes()).toContain('notice-success')
    expect(box.text()).toContain('Rebuilt 12,345 records, but some could not be read.')
    expect(box.text()).toContain('Journal Entry Lines — 1,000 recovered, lost: rowid 7')
  })

  it('finds nothing on a sound file and, after "Not now", raises no banner for later damage', async () => {
    const health = resetHealth()
    health.report.value = { ok: false, messages: ['x'], repairable_by_reindex: false, depth: 'full' }
    health.dismiss()
    let sound = true
    core({ full_database_health: () => (sound ? { ok: true, messages: [] } : { ok: false, messages: ['x'] }) })
    const w = await open()
    await byTestId(w, 'run-check').trigger('click')
    await flushPromises()
    expect(byTestId(w, 'health-ok').text()).toBe('No damage found. Your data file is sound.')
    sound = false
    await byTestId(w, 'run-check').trigger('click')
    await flushPromises()
    expect(byTestId(w, 'health-damage').text()).toContain('SQLite reported 1 problem with this file.')
    expect(health.dismissed.value).toBe(true)
  })
})

describe('the screen\'s wording', () => {
  it('humanizes table names and sizes backups', () => {
    expect(humanizeTableName('journal_entries')).toBe('Journal Entries')
    expect(humanizeTableName('form_1099_accounts')).toBe('Form 1099 Accounts')
    const sizes: [number, string][] = [
      [100, '1 KB'],
      [0, '1 KB'],
      [1536, '2 KB'],
      [1_048_575, '1024 KB'],
      [1_048_576, '1.0 MB'],
      [5_347_738, '5.1 MB'],
    ]
    for (const [bytes, text] of sizes) expect(formatBackupSize(bytes)).toBe(text)
  })

  it('says problem for one and problems for more', () => {
    expect(problemsLine(1)).toBe('SQLite reported 1 problem with this file.')
    expect(problemsLine(2)).toBe('SQLite reported 2 problems with this file.')
  })

  it('heads a rebuild by what came across', () => {
    const base = { path: '/r.db', tables_copied: 3, rows_copied: 1200, integrity_ok: true, damaged: [], integrity_messages: [] }
    expect(rebuildHeadline(base)).toBe('Rebuilt with nothing lost — 1,200 records across 3 tables.')
    expect(rebuildHeadline({ ...base, integrity_ok: false })).toBe(
      'The rebuilt file did not come out sound, so do not restore from it. Please send us this page.',
    )
    expect(damagedLine({ table: 'bills', rows_copied: 2, damaged_ranges: ['rowid 4', 'rowids 9-12'] })).toBe(
      'Bills — 2 recovered, lost: rowid 4, rowids 9-12',
    )
  })

  it('shows a failure in place of the last backup, and the next due time only while on', () => {
    const s = { ...schedule, enabled: true, last_backup_at: '2025-03-01T09:30:00+00:00', next_due_at: '2025-03-02T09:30:00+00:00' }
    expect(scheduleStatusLines(s)).toEqual([
      `Last backup: ${formatTimestamp(s.last_backup_at)}`,
      `Next due: ${formatTimestamp(s.next_due_at)}`,
    ])
    const failed = scheduleStatusLines({ ...s, enabled: false, last_error: 'disk full', last_backup_at: 'soon' })
    expect(failed).toEqual(['The last automatic backup, soon, failed: disk full'])
    expect(formatTimestamp('')).toBe('')
  })
})
