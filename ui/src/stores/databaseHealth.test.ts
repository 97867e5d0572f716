import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory } from 'vue-router'

import { invoke } from '@/testing/invokeMock'

import { useDatabaseHealth } from './databaseHealth'
import Banner from '@/components/shell/DatabaseHealthBanner.vue'
import { createAppRouter } from '@/router'
import { nextNavigation } from '@/testing/navigation'

// The health state lives as long as the page; each test starts as a freshly loaded one.
async function fresh() {
  const health = useDatabaseHealth()
  health.report.value = null
  health.checking.value = false
  health.dismissed.value = false
  return { health, Banner, createAppRouter }
}

beforeEach(() => invoke.mockReset())
afterEach(() => vi.restoreAllMocks())

describe('database health', () => {
  it('keeps the quick report and leaves it alone when a later check fails', async () => {
    const { health } = await fresh()
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    invoke.mockResolvedValueOnce({ ok: false, messages: ['row 3 missing'] })
    await health.checkQuietly()
    expect(invoke).toHaveBeenCalledWith('quick_database_health')
    invoke.mockRejectedValueOnce('Command quick_database_health not found')
    await health.checkQuietly()
    expect(health.report.value?.ok).toBe(false)
    expect(health.checking.value).toBe(false)
    expect(warn).toHaveBeenCalledWith(
      'Database health check failed to run:',
      'Command quick_database_health not found',
    )
  })

  it('runs one quiet check at a time', async () => {
    const { health } = await fresh()
    let finish: (r: unknown) => void = () => {}
    invoke.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)))
    const first = health.checkQuietly()
    await health.checkQuietly()
    expect(invoke).toHaveBeenCalledTimes(1)
    finish({ ok: true })
    await first
    expect(health.report.value).toEqual({ ok: true })
  })

  it('passes a failing thorough check on to the caller', async () => {
    const { health } = await fresh()
    invoke.mockRejectedValueOnce('Database error: file is not a database')
    await expect(health.checkThoroughly()).rejects.toBe('Database error: file is not a database')
    expect(health.checking.value).toBe(false)
  })

  it('shows the banner for a damaged file until dismissed, and again after a successful repair', async () => {
    const { health, Banner, createAppRouter } = await fresh()
    const router = createAppRouter(createMemoryHistory())
    await router.push('/')
    const banner = mount(Banner, { global: { plugins: [router] } })
    expect(banner.find('[data-testid="database-health-banner"]').exists()).toBe(false)

    invoke.mockResolvedValueOnce({ ok: false })
    await health.checkQuietly()
    await flushPromises()
    const text = banner.text()
    expect(text).toContain(
      'Your data file is damaged. Some things will fail unpredictably until it is repaired. Your books can usually be recovered in full.',
    )
    expect(text).toContain(
      'Before anything else, make a copy of your data file. Repairs work on your books in place, and a spare copy costs nothing.',
    )

    const [repair, notNow] = banner.findAll('button')
    expect([repair.text(), notNow.text()]).toEqual(['Check & repair', 'Not now'])
    const landed = nextNavigation(router)
    await repair.trigger('click')
    await landed
    expect(router.currentRoute.value.name).toBe('export-backup')
    expect(banner.find('[data-testid="database-health-banner"]').exists()).toBe(false)

    // A repair that leaves the file damaged brings the banner back only when it succeeded.
    invoke.mockResolvedValueOnce({ ok: false })
    await health.repairIndexes()
    await flushPromises()
    expect(banner.find('[data-testid="database-health-banner"]').exists()).toBe(false)
    invoke.mockResolvedValueOnce({ ok: true })
    await health.repairIndexes()
    expect(health.dismissed.value).toBe(false)
    invoke.mockResolvedValueOnce({ ok: false })
    await health.checkQuietly()
    await flushPromises()
    expect(banner.find('[data-testid="database-health-banner"]').exists()).toBe(true)
  })

  it('sends the rebuild with the chosen path', async () => {
    const { health } = await fresh()
    invoke.mockResolvedValueOnce({ rows: 10 })
    await expect(health.rebuild('/tmp/rebuilt.db')).resolves.toEqual({ rows: 10 })
    expect(invoke).toHaveBeenCalledWith('rebuild_database', { outPath: '/tmp/rebuilt.db' })
  })
})
