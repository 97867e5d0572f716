// Measures the register and statement-reconciliation screens in headless Chromium against
// `velquorn --serve`, on a bank account of 20,000 register lines (or as many as the argument
// says): the time until each screen shows its first rows, until a tick on the worksheet shows the
// worksheet it answers, and what a sort, a search and a scroll cost, with how many rows each
// leaves in the page. The screen steps are timed inside the page, from the action to the second
// frame drawn after the page shows its result, so the test driver's own round trips (each of
// them tens of milliseconds on a busy machine) are not counted as the page's.
// A measurement, not a test; run it by hand against the release build (`make build`), naming
// the program in VELQUORN_BINARY (without it, the sanitizer build the tests use):
//   cd ui && VELQUORN_BINARY=../build/velquorn node e2e/measure-register.mjs [lines]
// Every figure is printed with the machine's load average at the time.
import { execFileSync } from 'node:child_process'
import { invokeOk, navigate, testid } from './harness.mjs'
import { callInPage, measureCompany, painted, report } from './measuring.mjs'
import { registerSeedSql } from './registerSeed.mjs'

const lineCount = Number(process.argv[2] ?? 20_000)

const rowsIn = (page, id) => page.locator(testid(id)).count()

/**
 * Does `act` in the page (`route`: a path to open; `click`: a selector to click; `fill`: a
 * selector and the text typed into it) and waits, in the page, until an element `until` matches
 * holds `text` (any such element when no text is named; with `first`, the first such element);
 * then two frames. Gives the milliseconds of the page's clock until then, until the result was in
 * the page (before the frames), and until the reply of `command` ended, all from the act.
 */
function actInPage(page, { act, until, text, first = false, command }) {
  return page.evaluate(
    async ({ act, until, text, first, command }) => {
      const done = () => {
        const found = [...document.querySelectorAll(until)].slice(0, first ? 1 : undefined)
        return found.some((el) => text === undefined || el.textContent.includes(text))
      }
      // A full buffer of the browser's request timings would hide the reply.
      performance.clearResourceTimings()
      const t0 = performance.now()
      if (act.route) void document.querySelector('#app').__vue_app__.config.globalProperties.$router.push(act.route)
      if (act.click) document.querySelector(act.click).click()
      if (act.fill) {
        const input = document.querySelector(act.fill[0])
        input.value = act.fill[1]
        input.dispatchEvent(new Event('input', { bubbles: true }))
      }
      await new Promise((resolve) => {
        if (done()) return resolve()
        const watch = new MutationObserver(() => {
          if (!done()) return
          watch.disconnect()
          resolve()
        })
        watch.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true })
      })
      const shown = performance.now() - t0
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))
      const ms = performance.now() - t0
      const reply = performance
        .getEntriesByType('resource')
        .filter((e) => e.name.endsWith('/ipc/' + command) && e.startTime >= t0)
        .at(-1)
      return { ms, shown, reply: reply ? reply.responseEnd - t0 : null }
    },
    { act, until, text, first, command },
  )
}

/**
 * Sweeps the page's heap. A whole list asked by the measurement itself leaves tens of megabytes
 * of reply behind; collected in the middle of a later screen step, it would be charged to that
 * step, though no user of the screen ever asks for it. Garbage the step makes itself stays its own.
 */
async function sweep(page) {
  const session = await page.context().newCDPSession(page)
  try {
    await session.send('HeapProfiler.collectGarbage')
  } finally {
    await session.detach()
  }
}

/** Prints a step `actInPage` timed, with how many rows of `rowId` the page then holds. */
async function reportAct(page, label, timing, rowId, note = '') {
  const reply = `${timing.reply === null ? 'no reply' : `reply in the page at ${timing.reply.toFixed(0)} ms`}, in the page at ${timing.shown.toFixed(0)} ms`
  const rows = rowId ? `; ${await rowsIn(page, rowId)} rows in the page` : ''
  report(label, timing.ms, `${reply}${rows}${note}`)
}

await measureCompany('register', {
  async prepare(page) {
    const accounts = (await invokeOk(page, 'get_accounts')).filter((a) => a.is_active)
    const ledger = accounts.find((a) => a.category === 'asset')
    const expense = accounts.find((a) => a.category === 'expense')
    const income = accounts.find((a) => a.category === 'revenue')
    const bank = await invokeOk(page, 'create_bank_account', {
      account: { name: 'Measured Checking', institution_name: null, account_type: 'checking', account_number_last4: null,
        ledger_account_id: ledger.id, current_balance: 0, is_active: true },
    })
    return { bank: bank.id, ledger: ledger.id, expense: expense.id, income: income.id }
  },
  async seed(db, ids) {
    execFileSync('sqlite3', [db], { input: registerSeedSql(lineCount, ids) })
    console.log(`${lineCount} register lines on one bank account`)
  },
  async measure({ page }, ids) {
    // First, as a user meets it: the register opened before anything of it is kept.
    await navigate(page, '/')
    const openUnkept = async (label) => reportAct(page, label, await actInPage(page, {
      act: { route: `/banking/accounts/${ids.bank}/register` }, until: testid('reg-row'), command: 'get_bank_register',
    }), 'reg-row')
    const sortByPayee = async (label) => reportAct(page, label, await actInPage(page, {
      // The rows of the order before stay until the new order's: its first payee marks it.
      act: { click: 'button[title="Sort by payee"]' }, until: testid('reg-payee-cell'), text: 'Payee 0', first: true, command: 'get_bank_register',
    }), 'reg-row')
    // Any write leaves nothing of the register kept for the books after it.
    let writes = 0
    const write = () => invokeOk(page, 'create_bank_account', {
      account: { name: `Measured Savings ${++writes}`, institution_name: null, account_type: 'savings', account_number_last4: null,
        ledger_account_id: ids.ledger, current_balance: 0, is_active: true },
    })
    const look = (ms) => new Promise((resolve) => setTimeout(resolve, ms))
    await openUnkept('register: open and show the first rows, nothing kept yet')
    // The register is made behind the first screen; a sort at once waits for what is left of it,
    // one after a look at the first screen finds it made.
    await sortByPayee('register: sort by payee at once after opening, nothing kept before')
    await navigate(page, '/')
    await write()
    await openUnkept('register: open again after a write, nothing kept')
    await look(3000)
    await sortByPayee('register: sort by payee 3 s after opening, nothing kept before')
    await navigate(page, '/')
    await write()
    await openUnkept('register: open again after a write, nothing kept')
    await look(3000)
    await reportAct(page, 'register: search 3 s after opening, nothing kept before', await actInPage(page, {
      act: { fill: [testid('reg-search'), 'payee 399'] }, until: testid('reg-count'), text: `of ${lineCount} entries`, command: 'get_bank_register',
    }), 'reg-row')
    await navigate(page, '/')

    for (const when of ['first call', 'again']) {
      const r = await callInPage(page, 'get_bank_register', { bankAccountId: ids.bank, limit: 0 })
      report(`get_bank_register alone (every line), ${when}`, r.ms, `${r.lines} lines, ${r.kib} KiB; ${r.split}`)
    }
    await sweep(page)
    // The first sort keeps the register and makes its payee order; a sort by another column
    // makes that column's order; a sort again walks a made order.
    for (const [when, window] of [['first window', {}], ['sorted by payee, the register kept first', { sort: 'payee', direction: 'asc' }],
      ['sorted by payee again', { sort: 'payee', direction: 'desc' }], ['sorted by memo, its first sort', { sort: 'memo', direction: 'asc' }],
      ['searched', { search: 'payee 399' }], ['first window again', {}]]) {
      const r = await callInPage(page, 'get_bank_register', { bankAccountId: ids.bank, window: { offset: 0, limit: 100, ...window } })
      report(`get_bank_register, a window as the page asks (${when})`, r.ms, `${r.kib} KiB; ${r.split}`)
    }

    await reportAct(page, 'register: open and show the first rows', await actInPage(page, {
      act: { route: `/banking/accounts/${ids.bank}/register` }, until: testid('reg-row'), command: 'get_bank_register',
    }), 'reg-row')
    await reportAct(page, 'register: sort by payee', await actInPage(page, {
      // The rows of the order before stay until the new order's: its first payee marks it.
      act: { click: 'button[title="Sort by payee"]' }, until: testid('reg-payee-cell'), text: 'Payee 0', first: true, command: 'get_bank_register',
    }), 'reg-row')
    const searched = await actInPage(page, {
      act: { fill: [testid('reg-search'), 'payee 399'] }, until: testid('reg-count'), text: `of ${lineCount} entries`, command: 'get_bank_register',
    })
    await reportAct(page, 'register: search for one payee', searched, 'reg-row',
      `; ${(await page.textContent(testid('reg-count'))).trim().split(' · ')[0]}`)

    const reconciliation = await invokeOk(page, 'start_bank_reconciliation', {
      bankAccountId: ids.bank, statementDate: '2024-12-31', statementEndingBalance: 0,
    })
    const sheet = await callInPage(page, 'get_reconciliation_worksheet', { reconciliationId: reconciliation.id })
    report('get_reconciliation_worksheet alone', sheet.ms, `${sheet.lines} lines, ${sheet.kib} KiB; ${sheet.split}`)
    await sweep(page)
    await reportAct(page, 'reconciliation: open and show the first rows', await actInPage(page, {
      act: { route: `/banking/accounts/${ids.bank}/statement-reconciliation` }, until: testid('rec-row'), command: 'get_reconciliation_worksheet',
    }), 'rec-row')
    await reportAct(page, 'reconciliation: tick one line until the answered worksheet shows', await actInPage(page, {
      act: { click: testid('rec-tick') }, until: testid('rec-summary'), text: `1 of ${lineCount} cleared`, command: 'set_reconciliation_line_cleared',
    }))
    await page.$eval(testid('rec-window-box'), (el) => { el.scrollTop = el.scrollHeight / 2 })
    await page.waitForFunction((sel) => document.querySelectorAll(sel).length > 0 && !document.querySelector('[data-testid="windowed-pending"]'), testid('rec-row'))
    await painted(page)
    const middle = `${testid('rec-row')}:nth-child(${16}) ${testid('rec-tick')}`
    await reportAct(page, 'reconciliation: tick a line in the middle', await actInPage(page, {
      act: { click: middle }, until: testid('rec-summary'), text: `2 of ${lineCount} cleared`, command: 'set_reconciliation_line_cleared',
    }))
    // The same line once more each way: one figure alone cannot tell the page's work from a pause.
    for (const [label, count] of [['untick it', 1], ['tick it again', 2]]) {
      await painted(page)
      await reportAct(page, `reconciliation: ${label}`, await actInPage(page, {
        act: { click: middle }, until: testid('rec-summary'), text: `${count} of ${lineCount} cleared`, command: 'set_reconciliation_line_cleared',
      }))
    }
    // The server's part of a tick on its own: a line of the kept worksheet cleared and again not.
    const { lines: [far] } = await invokeOk(page, 'get_reconciliation_worksheet', {
      reconciliationId: reconciliation.id, window: { offset: Math.floor(lineCount / 3), limit: 1 },
    })
    for (const cleared of [true, false]) {
      const t = await callInPage(page, 'set_reconciliation_line_cleared', {
        reconciliationId: reconciliation.id, journalEntryLineId: far.journal_entry_line_id, cleared, changesOnly: true,
      })
      report(`set_reconciliation_line_cleared alone (the screen's tick, ${cleared ? 'cleared' : 'cleared no more'})`, t.ms, t.split)
    }
    await invokeOk(page, 'delete_bank_reconciliation', { reconciliationId: reconciliation.id })
  },
})
