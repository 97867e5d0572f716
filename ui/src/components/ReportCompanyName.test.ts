import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ReportCompanyName from './ReportCompanyName.vue'

import { invoke as invokeCommand } from '@/testing/invokeMock'

describe('ReportCompanyName', () => {
  beforeEach(() => {
    invokeCommand.mockReset()
  })

  it('shows the company name as a heading line', async () => {
    invokeCommand.mockResolvedValue({ company_name: 'Acme & Sons' })
    const wrapper = mount(ReportCompanyName)
    await flushPromises()
    expect(invokeCommand).toHaveBeenCalledWith('get_company_settings')
    expect(wrapper.get('[data-testid="report-company-name"]').text()).toBe('Acme & Sons')
  })

  it.each([
    ['an empty name', () => invokeCommand.mockResolvedValue({ company_name: '' })],
    ['no name', () => invokeCommand.mockResolvedValue({})],
    ['a failed call', () => invokeCommand.mockRejectedValue('Database error: locked')],
  ])('shows nothing for %s', async (_, arrange) => {
    arrange()
    const wrapper = mount(ReportCompanyName)
    await flushPromises()
    expect(wrapper.find('[data-testid="report-company-name"]').exists()).toBe(false)
  })
})
