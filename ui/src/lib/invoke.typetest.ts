/**
 * Checked by `npm run typecheck`, never run: each `@ts-expect-error` line must fail the check, so
 * the check itself fails the day `invokeCommand` stops refusing what it refuses here.
 */
import type { MisreadReplies } from './commands'
import { invokeCommand } from './invoke'

export async function typedCalls(): Promise<void> {
  // A command that takes no arguments is called without them, or with an empty object.
  await invokeCommand('acknowledge_withholding_reclass')
  await invokeCommand('acknowledge_withholding_reclass', {})
  // @ts-expect-error a key the command does not read
  await invokeCommand('acknowledge_withholding_reclass', { id: 1 })

  const invoice = await invokeCommand('get_invoice', { id: 7 })
  const balance: number = invoice.balance_due
  // @ts-expect-error a member the declared reply does not have
  void invoice.balance_owed
  // @ts-expect-error an argument of the wrong type
  await invokeCommand('get_invoice', { id: '7' })
  // @ts-expect-error a required argument left out
  await invokeCommand('get_invoice', {})
  // @ts-expect-error a key the command does not read, beside one it does
  await invokeCommand('get_invoice', { id: 7, invoiceId: 7 })
  // @ts-expect-error a name the core does not have
  await invokeCommand('get_invoice_by_magic', { id: 7 })

  const list = await invokeCommand('get_invoices', { filter: { customer_id: 3 } })
  const first: string | undefined = list[0]?.invoice_number
  // @ts-expect-error a list's row has no member of another record
  void list[0]?.vendor_id
  // The reply is the caller's own copy.
  list.push(list[0]!)
  // @ts-expect-error a key the declared filter does not have
  await invokeCommand('get_invoices', { filter: { vendor_id: 3 } })

  // A reply the core declares now is read as declared.
  const vendors = await invokeCommand('get_vendors', { filter: { is_active: true } })
  const vendorName: string | undefined = vendors[0]?.company_name
  // @ts-expect-error a member the declared reply does not have
  void vendors[0]?.customer_name

  // A reply the core does not declare yet is read as the page's own type of it, checked alike.
  const settings = await invokeCommand('get_company_settings')
  const productName: string = settings.company_name
  // @ts-expect-error the page's type of the reply holds the name as text
  const wrongName: number = settings.company_name
  // A stored row is answered with its id, though the record the page sends may have none.
  const products = await invokeCommand('get_products', { filter: {} })
  const productId: number | undefined = products[0]?.id
  // @ts-expect-error a key the command does not read
  await invokeCommand('get_products', { filter: {}, productId: 3 })

  // No stand-in reply of the page is overruled or contradicted by what the core declares.
  const noneMisread: [MisreadReplies] extends [never] ? true : false = true

  void [balance, first, vendorName, productName, wrongName, productId, noneMisread]
}
