// The receipt inbox and attachments against a real `velquorn --serve`: a receipt PDF uploaded,
// read by the scan the detail dialog starts, saved reviewed, made into a bill through the bill
// form and shown processed; then a file attached to that bill, downloaded and deleted.
import assert from 'node:assert/strict'
import { mkdtemp, readFile, rm } from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { PDFDocument, StandardFonts } from 'pdf-lib'
import { answerMessage, invokeOk, keepBrowserFiles, navigate, openApp, skipWelcome, testid } from './harness.mjs'

async function receiptPdf() {
  const doc = await PDFDocument.create()
  const page = doc.addPage([300, 400])
  const font = await doc.embedFont(StandardFonts.Helvetica)
  const lines = ['Harbor Hardware', 'Date: 04/22/2025', 'Subtotal 30.00', 'Amount due $ 32.40']
  lines.forEach((line, i) => page.drawText(line, { x: 20, y: 360 - i * 20, size: 12, font }))
  return Buffer.from(await doc.save()).toString('base64')
}

test('a receipt goes from upload to a bill and shows processed; a bill keeps an attachment', async () => {
  const app = await openApp()
  const downloads = await mkdtemp(path.join(os.tmpdir(), 'velquorn-e2e-receipts-'))
  let exitCode
  try {
    const { page } = app
    const kept = keepBrowserFiles(app.context, downloads)
    await skipWelcome(page)
    const vendorId = await invokeOk(page, 'create_vendor', { vendor: { company_name: 'Harbor Hardware', is_active: true } })
    assert.ok(vendorId > 0)

    // --- upload, scan on opening, save ----------------------------------------------------------
    const id = await invokeOk(page, 'upload_receipt', {
      originalName: 'harbor.pdf',
      fileDataBase64: await receiptPdf(),
      mimeType: 'application/pdf',
    })
    await navigate(page, '/receipts')
    await page.waitForSelector(testid(`rc-card-${id}`))
    assert.equal((await page.textContent(testid('rc-pending'))).trim(), '1')
    await page.click(testid(`rc-card-${id}`))
    await page.waitForSelector(testid('rc-scan-result'))
    assert.equal(await page.inputValue(testid('rc-vendor-name')), 'Harbor Hardware')
    assert.equal(await page.inputValue(testid('rc-date')), '2025-04-22')
    assert.match(await page.inputValue(testid('rc-amount')), /32\.40?/)
    await page.fill(testid('rc-category'), 'Hardware')
    await page.click(testid('rc-save'))
    await page.waitForSelector(testid('rc-detail'), { state: 'detached' })
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.trim() === 'Reviewed', testid(`rc-status-${id}`))
    assert.equal((await invokeOk(page, 'get_receipt', { id })).category, 'Hardware')

    // --- Create Bill hands the receipt to the bill form -----------------------------------------
    await page.click(testid(`rc-card-${id}`))
    await page.waitForSelector(testid('rc-create-bill'))
    await page.click(testid('rc-create-bill'))
    await page.waitForURL((url) => url.pathname === '/bills/new')
    await page.waitForFunction((sel) => document.querySelector(sel)?.value !== '', testid('bf-number'))
    assert.equal(await page.inputValue(testid('bf-vendor')), String(vendorId))
    assert.equal(await page.inputValue(testid('bf-date')), '2025-04-22')
    assert.equal(await page.inputValue(testid('bf-line-description')), 'Receipt from Harbor Hardware')
    const accounts = await invokeOk(page, 'get_accounts')
    const supplies = accounts.find((a) => a.account_number === '6400') ?? accounts.find((a) => a.category === 'expense')
    await page.selectOption(testid('bf-line-account'), String(supplies.id))
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.includes('32.40'), testid('bf-total'))
    await page.click(testid('bf-submit'))
    await page.waitForURL((url) => url.pathname === '/bills')
    const [bill] = await invokeOk(page, 'get_bills', { filter: {} })
    assert.equal(bill.total, 32.4)

    await navigate(page, '/receipts')
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.trim() === 'Processed', testid(`rc-status-${id}`))
    const processed = await invokeOk(page, 'get_receipt', { id })
    assert.equal(processed.status, 'processed')
    assert.equal(processed.bill_id, bill.id)
    await page.click(testid(`rc-card-${id}`))
    await page.waitForSelector(testid('rc-bill-link'))
    assert.equal((await page.textContent(testid('rc-bill-link'))).trim(), `Bill #${bill.id}`)
    assert.equal(await page.$(testid('rc-create-bill')), null)
    await page.keyboard.press('Escape')

    // --- an attachment on the bill: added, downloaded, deleted ----------------------------------
    await navigate(page, `/bills/${bill.id}`)
    await page.waitForSelector(testid('attachments'))
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.includes('No attachments yet'), testid('attachments'))
    await page.setInputFiles(testid('attachment-input'), {
      name: 'quote.txt',
      mimeType: 'text/plain',
      buffer: Buffer.from('Quote: 32.40 for hardware'),
    })
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.includes('quote.txt'), testid('attachments'))
    const [attachment] = await invokeOk(page, 'get_attachments', { entityType: 'bill', entityId: bill.id })
    assert.equal(attachment.mime_type, 'text/plain')
    await page.click(`${testid(`attachment-${attachment.id}`)} [aria-label="Download"]`)
    assert.equal(await readFile(await kept.file('quote.txt'), 'utf8'), 'Quote: 32.40 for hardware')
    await page.click(`${testid(`attachment-${attachment.id}`)} [aria-label="Delete"]`)
    await answerMessage(page, 'Delete "quote.txt"?')
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.includes('No attachments yet'), testid('attachments'))
    assert.deepEqual(await invokeOk(page, 'get_attachments', { entityType: 'bill', entityId: bill.id }), [])

    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
    await rm(downloads, { recursive: true, force: true })
  }
  assert.equal(exitCode, 0)
})
