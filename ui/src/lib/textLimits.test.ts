import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { describe, expect, it } from 'vitest'
import { TEXT_LIMITS } from './textLimits'

const source = (file: string) => readFileSync(resolve(__dirname, '../../../src', file), 'utf8')

// The core's constant `name` in `file`, read from its declaration.
function coreLimit(file: string, name: string): number {
  const found = new RegExp(`constexpr\\s+std::size_t\\s+${name}\\s*=\\s*(\\d+)\\s*;`).exec(source(file))
  if (!found) throw new Error(`${name} is no longer declared in ${file}`)
  return Number(found[1])
}

describe('the form fields’ caps', () => {
  it.each([
    ['name', 'common/text_limits.h', 'kMaxNameChars'],
    ['text', 'common/text_limits.h', 'kMaxTextChars'],
    ['sku', 'services/catalog/product_service.h', 'kMaxSkuLength'],
    ['login', 'services/hosting/company_user_service.h', 'kMaxLoginChars'],
    ['deviceName', 'services/hosting/paired_device_service.h', 'kMaxDeviceNameChars'],
  ] as const)('%s is the core’s %s %s', (key, file, name) => {
    expect(TEXT_LIMITS[key]).toBe(coreLimit(file, name))
  })
})
