import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { dialogQueue } from '@/stores/dialogs'
import type { EmailSettings, EmailTemplate } from '@/stores/email'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'
import EmailSection from './EmailSection.vue'


setUpViewTests()

function stored(fields: Partial<EmailSettings> = {}): EmailSettings {
  return {
    id: 1,
    smtp_host: 'smtp.example.com',
    smtp_port: 587,
    smtp_username: 'billing',
    smtp_password: 's3cret',
    smtp_encryption: 'tls',
    from_email: 'billing@example.com',
    from_name: null,
    reply_to_email: null,
    is_configured: true,
    created_at: null,
    updated_at: null,
    ...fields,
  }
}

const invoiceTemplate: EmailTemplate = {
  id: 4,
  template_type: 'payment_reminder',
  subject: 'Payment Reminder: Invoice {{invoice_number}}',
  body_html: '<p>Hi</p>',
  body_text: null,
  is_active: false,
  created_at: null,
  updated_at: null,
}

async function open(handlers: Record<string, Handler> = {}) {
  const calls = answerFrom(invoke, {
    get_email_settings: () => stored(),
    get_email_templates: () => [invoiceTemplate],
    ...handlers,
  })
  const { wrapper } = await mountView('/', [{ path: '/', component: EmailSection }])
  return { wrapper, calls }
}

describe('the Email settings', () => {
  it('saves the form with cleared boxes sent as no value', async () => {
    const { wrapper, calls } = await open({
      update_email_settings: (args) => ({ ...(args.settings as EmailSettings), is_configured: false }),
    })
    expect((wrapper.find('[data-testid="smtp-host"]').element as HTMLInputElement).value).toBe('smtp.example.com')
    await wrapper.find('[data-testid="smtp-password"]').setValue('')
    await wrapper.find('[data-testid="smtp-encryption"]').setValue('ssl')
    await wrapper.find('[data-testid="email-settings-form"]').trigger('submit')
    await flushPromises()
    const sent = callsOf(calls, 'update_email_settings')[0].settings as EmailSettings
    expect(sent.smtp_password).toBeNull()
    expect(sent.smtp_encryption).toBe('ssl')
    expect(sent.smtp_port).toBe(587)
    expect(wrapper.find('[data-testid="email-settings-saved"]').text()).toContain('Fill in the host')
  })

  it('reports a refused save with what failed and the core text', async () => {
    const { wrapper } = await open({
      update_email_settings: () => {
        throw 'Validation error: SMTP port must be between 1 and 65535'
      },
    })
    await wrapper.find('[data-testid="email-settings-form"]').trigger('submit')
    await flushPromises()
    expect(dialogQueue.map((d) => d.message)).toContain(
      'Failed to save email settings: Validation error: SMTP port must be between 1 and 65535',
    )
  })

  it('sends the test message and shows its reply; an empty address is not sent', async () => {
    const { wrapper, calls } = await open({
      test_email_settings: (args) => ({
        success: false,
        message: `Failed to send test email: Validation error: SMTP host not configured (${(args.request as { recipient_email: string }).recipient_email})`,
        log_id: null,
      }),
    })
    await wrapper.find('[data-testid="email-test-send"]').trigger('click')
    await wrapper.find('form.test-row').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'test_email_settings')).toHaveLength(0)
    await wrapper.find('[data-testid="test-recipient"]').setValue('  ann@example.org ')
    await wrapper.find('form.test-row').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'test_email_settings')).toEqual([{ request: { recipient_email: 'ann@example.org' } }])
    expect(wrapper.find('[data-testid="email-test-result"]').text()).toBe(
      'Failed to send test email: Validation error: SMTP host not configured (ann@example.org)',
    )
  })

  it('lists the templates and saves an edited one whole, keeping its active flag', async () => {
    const { wrapper, calls } = await open({ update_email_template: () => null })
    const row = wrapper.find('[data-template="payment_reminder"]')
    expect(row.text()).toContain('payment reminder')
    await row.find('button').trigger('click')
    await wrapper.find('#template-subject').setValue('Reminder {{invoice_number}}')
    await wrapper.find('[data-testid="email-template-dialog"] form, form[data-testid="email-template-dialog"]').trigger('submit')
    await flushPromises()
    const saved = callsOf(calls, 'update_email_template')[0].template as EmailTemplate
    expect(saved).toEqual({ ...invoiceTemplate, subject: 'Reminder {{invoice_number}}' })
    expect(callsOf(calls, 'get_email_templates')).toHaveLength(2)
  })

  it('shows why the settings could not be read', async () => {
    const { wrapper } = await open({
      get_email_settings: () => {
        throw 'Database error: disk I/O error'
      },
    })
    expect(wrapper.find('[role="alert"]').text()).toBe('Failed to load email settings: Database error: disk I/O error')
  })
})
