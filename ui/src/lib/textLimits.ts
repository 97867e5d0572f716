/**
 * The longest texts the core keeps, as the page's form fields cap them (`maxlength`). A field whose
 * text the core also takes from outside files (a list element's name, an address line, a memo)
 * carries the same cap as that import, so a record typed here is never one an import would refuse.
 *
 * The numbers are the core's own (common/text_limits.h and the services named below), written once
 * here; textLimits.test.ts reads them from the core's sources and fails when the two part ways.
 * The core counts characters (code points); a browser's `maxlength` counts UTF-16 units, so a field
 * full of characters outside the Basic Multilingual Plane stops a little sooner than the core would.
 */
export const TEXT_LIMITS = {
  /** One level of a list element's name: a customer, vendor, account, item or class (text_limits). */
  name: 100,
  /** Any other text an import takes: a memo, a description, notes, an address line (text_limits). */
  text: 4000,
  /** A product's SKU (product_service). */
  sku: 50,
  /** A company user's sign-in name (company_user_service). */
  login: 256,
  /** The name a machine pairs under (paired_device_service). */
  deviceName: 100,
} as const
