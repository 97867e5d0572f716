import { describe, expect, it } from 'vitest'
import { routes } from './index'

describe('routes', () => {
  it('every route has a name and a title', () => {
    for (const r of routes) {
      expect(typeof r.name).toBe('string')
      expect(typeof r.meta?.title).toBe('string')
    }
  })
})
