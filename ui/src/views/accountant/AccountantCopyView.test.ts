import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { useShellStore } from '@/stores/shell'
import AccountantCopyView from './AccountantCopyView.vue'
import type { ChangesPreview } from '@/stores/accountantCopy'

setUpViewTests()

const copyManifest = {
  format: 1, company_name: 'Alpha Books', exported_at: '2025-03-01 10:15', schema_version: 120, app_version: '2.2.3',
}
const changesManifest = {
  format: 1, company_name: 'Alpha Books', copy_exported_at: '2025-03-01 10:15', sent_at: '2025-03-04 09:00',
  entry_count: 2, app_version: '2.2.3',
}
const line = (account: string, matched: string | null, debit: number, credit: number) => ({
  account, matched_account: matched, description: null, debit, credit, class_name: null, location_name: null, note: null,
})
function previewOf(imported: boolean, canImport: boolean): ChangesPreview {
  return {
    manifest: changesManifest,
    entries: [
      { entry_number: 'A-1', entry_date: '2025-03-02', description: null, is_adjusting: true, total: 100,
        already_imported: imported, lines: [line('6200 Rent', '6200 Rent Expense', 100, 0), line('1000 Cash', '1000 Cash', 0, 100)],
        problems: [] },
      { entry_number: 'A-2', entry_date: '2025-03-03', description: 'Accrual', is_adjusting: false, total: 5,
        already_imported: imported, lines: [line('7777 Nowhere', null, 5, 0), line('1000 Cash', '1000 Cash', 0, 5)],
        problems: canImport ? [] : ["There's no account here like 7777 Nowhere. Add it to the chart of accounts, then import again."] },
    ],
    problems: imported ? ['Every entry in this file is already in the books.'] : [],
    new_count: imported ? 0 : 2,
    can_import: canImport && !imported,
  }
}

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    suggest_accountant_passphrase: () => 'abcde-fghjk-mnpqr-stuvw',
    save_file_parented: () => '/home/me/accountant-copy.orvoaccountant',
    export_accountant_copy: () => copyManifest,
    pick_file_parented: () => '/home/me/entries.orvochanges',
    peek_accountant_changes: () => changesManifest,
    preview_accountant_changes: () => previewOf(false, true),
    import_accountant_changes: () => [41, 42],
    get_accountant_entries: () => [],
    ...overrides,
  })
}

async function open(copyOf: string | null = null): Promise<VueWrapper> {
  useShellStore().accountantCopyOf = copyOf
  const { wrapper } = await mountView('/settings/accountant-copy', [
    { path: '/settings/accountant-copy', name: 'accountant-copy', component: AccountantCopyView },
  ])
  await flushPromises()
  return wrapper
}

describe('AccountantCopyView', () => {
  it('starts with a suggested passphrase and seals a copy only with 12 characters or more', async () => {
    const calls = core()
    const w = await open()
    const field = w.get<HTMLInputElement>('[data-testid="passphrase"]')
    expect(field.element.value).toBe('abcde-fghjk-mnpqr-stuvw')
    for (const [text, enabled] of [['abcdefghijk', false], ['ééééééééééé', false], ['abcdefghijkl', true]] as const) {
      await field.setValue(text)
      expect(w.get('[data-testid="create-copy"]').attributes('disabled')).toBe(enabled ? undefined : '')
    }
    await w.get('[data-testid="create-copy"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'export_accountant_copy')).toEqual([
      { path: '/home/me/accountant-copy.orvoaccountant', passphrase: 'abcdefghijkl' },
    ])
    expect(w.get('[data-testid="created"]').text()).toContain('Alpha Books, exported 2025-03-01 10:15.')
    expect(w.find('[data-testid="accountant-send-back"]').exists()).toBe(false)
  })

  it('previews a changes file, posts it and shows the entries as already in the books', async () => {
    let imported = false
    const calls = core({
      preview_accountant_changes: () => previewOf(imported, true),
      import_accountant_changes: () => {
        imported = true
        return [41, 42]
      },
    })
    const w = await open()
    const card = w.get('[data-testid="accountant-changes-import"]')
    await card.get('button').trigger('click')
    await flushPromises()
    expect(card.text()).toContain('2 entries for Alpha Books, sent 2025-03-04 09:00, from the copy exported 2025-03-01 10:15.')
    expect(w.get('[data-testid="changes-preview"]').attributes('disabled')).toBe('')
    await w.get('[data-testid="changes-passphrase"]').setValue('the passphrase')
    await w.get('[data-testid="changes-preview"]').trigger('click')
    await flushPromises()
    const post = w.get('[data-testid="changes-import"]')
    expect(post.text()).toBe('Post 2 entries')
    await post.trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'import_accountant_changes')).toEqual([
      { path: '/home/me/entries.orvochanges', passphrase: 'the passphrase' },
    ])
    expect(card.text()).toContain('Posted 2 entries from your accountant.')
    expect(card.text()).toContain('already in your books')
    expect(w.get('[data-testid="changes-import"]').attributes('disabled')).toBe('')
  })

  it('shows the problems of a preview that cannot be posted, with the post button off', async () => {
    core({ preview_accountant_changes: () => previewOf(false, false) })
    const w = await open()
    await w.get('[data-testid="accountant-changes-import"] button').trigger('click')
    await flushPromises()
    await w.get('[data-testid="changes-passphrase"]').setValue('x')
    await w.get('[data-testid="changes-preview"]').trigger('click')
    await flushPromises()
    const result = w.get('[data-testid="changes-preview-result"]').text()
    expect(result).toContain('7777 Nowhere (not in your chart)')
    expect(result).toContain("There's no account here like 7777 Nowhere.")
    expect(w.get('[data-testid="changes-import"]').attributes('disabled')).toBe('')
  })

  it('in a copy offers the send-back card and no copy form or import', async () => {
    const calls = core({
      get_accountant_entries: () => [
        { id: 7, entry_number: 'A-1', entry_date: '2025-03-02', description: null, is_adjusting: true,
          lines: [{ account_number: '6200', account_name: 'Rent', system_role: null, description: null,
                    debit: 100, credit: 0, class_name: null, location_name: null }] },
      ],
      save_file_parented: () => '/home/acct/accountant-entries.orvochanges',
      export_accountant_changes: () => ({ ...changesManifest, entry_count: 1 }),
    })
    const w = await open('Alpha Books, exported 2025-03-01 10:15')
    expect(w.find('[data-testid="passphrase"]').exists()).toBe(false)
    expect(w.find('[data-testid="accountant-changes-import"]').exists()).toBe(false)
    expect(w.text()).toContain("This company is itself an accountant's copy.")
    expect(callsOf(calls, 'suggest_accountant_passphrase')).toEqual([])
    const send = w.get('[data-testid="send-back"]')
    expect(send.attributes('disabled')).toBe('')
    await w.get('[data-testid="send-back-passphrase"]').setValue('twelve chars')
    await send.trigger('click')
    await flushPromises()
    expect(w.get('[data-testid="accountant-send-back"]').text()).toContain(
      "Sealed ✓ /home/acct/accountant-entries.orvochanges — 1 entry.",
    )
  })

  it('peeks at a copy, asks before opening it and shows why it did not open', async () => {
    const calls = core({
      pick_file_parented: () => '/home/acct/accountant-copy.orvoaccountant',
      peek_accountant_copy: () => copyManifest,
      open_accountant_copy: () => {
        throw new Error("Business rule violation: That passphrase doesn't open this copy.")
      },
    })
    const w = await open()
    await w.findAll('button').find((b) => b.text() === 'Choose…')!.trigger('click')
    await flushPromises()
    expect(w.get('[data-testid="peeked"]').text()).toContain('Alpha Books, exported 2025-03-01 10:15 by Velquorn 2.2.3.')
    const openButton = w.get('[data-testid="open-copy"]')
    expect(openButton.text()).toBe('Open as a New Company')
    expect(openButton.attributes('disabled')).toBe('')
    await w.get('[data-testid="open-passphrase"]').setValue('wrong words here')
    await w.get('[data-testid="open-passphrase"]').trigger('keydown', { key: 'Enter' })
    const dialog = w.get('[role="alertdialog"]')
    expect(dialog.get('h2').text()).toBe("Open the accountant's copy?")
    expect(dialog.get('.confirm-dialog__message').text()).toBe(
      'Velquorn will restart and open Alpha Books as a review-only company. Any unsaved edits in the current company should be saved first.',
    )
    await dialog.findAll('button').find((b) => b.text() === 'Open & Restart')!.trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'open_accountant_copy')).toEqual([
      { path: '/home/acct/accountant-copy.orvoaccountant', passphrase: 'wrong words here' },
    ])
    expect(w.find('[role="alertdialog"]').exists()).toBe(false)
    expect(w.get('[data-testid="open-error"]').text()).toContain("That passphrase doesn't open this copy.")
  })

  it('once the copy opens, leaves the dialog and waits for the restarted program, saying so', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'Date'] })
    try {
      // The old process keeps answering as before: the page goes on waiting, then says so.
      const calls = core({
        pick_file_parented: () => '/home/acct/accountant-copy.orvoaccountant',
        peek_accountant_copy: () => copyManifest,
        open_accountant_copy: () => null,
        get_company_settings: () => ({ company_name: 'Business Books', accountant_copy_of: null }),
      })
      const w = await open()
      await w.findAll('button').find((b) => b.text() === 'Choose…')!.trigger('click')
      await flushPromises()
      await w.get('[data-testid="open-passphrase"]').setValue('river stone lamp')
      await w.get('[data-testid="open-copy"]').trigger('click')
      await w.get('[role="alertdialog"]').findAll('button').find((b) => b.text() === 'Open & Restart')!.trigger('click')
      await flushPromises()
      expect(callsOf(calls, 'open_accountant_copy')).toHaveLength(1)
      expect(w.find('[role="alertdialog"]').exists()).toBe(false)
      expect(w.get('[data-testid="restart-notice"]').text()).toContain('The page reconnects by itself in a moment.')
      const asked = callsOf(calls, 'get_company_settings').length
      await vi.advanceTimersByTimeAsync(1200)
      expect(callsOf(calls, 'get_company_settings').length).toBe(asked + 3)
      await vi.advanceTimersByTimeAsync(180_000)
      expect(w.get('[data-testid="restart-notice"]').text()).toContain('Velquorn has not come back yet.')
    } finally {
      vi.useRealTimers()
    }
  })

  it.each([
    [null, ['Send your accountant a copy', "Bring in your accountant's journal entries", 'Open a copy sent to you'],
      ['The copy carries the books and nothing else', 'Create the file', 'Choose the file', 'An .orvoaccountant file'],
      ["This company is itself an accountant's copy."]],
    ['Alpha Books, exported 2025-03-01 10:15',
      ['Your journal entries, back to the business', 'Send your accountant a copy', 'Open a copy sent to you'],
      ["This company is itself an accountant's copy. Copies are made from the business's own books.",
        'No journal entries of yours yet.'],
      ['The copy carries the books and nothing else', 'Create the file', "Bring in your accountant's journal entries"]],
  ])('with the copy marker %s shows its cards in order, with their texts', async (copyOf, headings, shown, hidden) => {
    core()
    const w = await open(copyOf)
    expect(w.get('h1').text()).toBe("Accountant's Copy")
    expect(w.get('.page-header p').text()).toBe(
      "A review-only copy of the books, sealed with a passphrase, opened in the accountant's own Velquorn. It never passes through a server of ours.",
    )
    expect(w.findAll('h2').map((h) => h.text())).toEqual(headings)
    for (const text of shown) expect(w.text()).toContain(text)
    for (const text of hidden) expect(w.text()).not.toContain(text)
  })

  it('does nothing when a file dialog is cancelled', async () => {
    const calls = core({ save_file_parented: () => null, pick_file_parented: () => null })
    const w = await open()
    await w.get('[data-testid="create-copy"]').trigger('click')
    await w.get('[data-testid="accountant-changes-import"] button').trigger('click')
    await flushPromises()
    expect(calls.map((c) => c.name).filter((n) => !n.endsWith('_parented'))).toEqual(['suggest_accountant_passphrase'])
  })
})
