import { invokeCommand, type Owned } from '@/lib/invoke'
import type { SendEmailRequestInput, EmailTemplate, EmailSettings } from '@/generated/commands'
import type { EmailResult as EmailResultRecord } from '@/generated/commands'

/** The company's SMTP account, as the core keeps it (the password as the core can show it). */
export type { EmailSettings }

export type { EmailTemplate }

export type EmailResult = Owned<EmailResultRecord>

/** One document to e-mail; the template supplies what is left out. */
export type SendEmailRequest = Omit<SendEmailRequestInput, 'entity_type'> & { entity_type: 'invoice' | 'estimate' | 'credit_memo' }

/**
 * The Email settings' way to the core: the SMTP settings, the test message and the templates.
 * They hold no state; the screen keeps what it shows, and a failure reaches it as the core's text.
 */
export const emailCommands = {
  settings: () => invokeCommand('get_email_settings'),
  saveSettings: (settings: EmailSettings) => invokeCommand('update_email_settings', { settings }),
  sendTest: (recipientEmail: string) =>
    invokeCommand('test_email_settings', { request: { recipient_email: recipientEmail } }),
  templates: async () => (await invokeCommand('get_email_templates')) ?? [],
  saveTemplate: (template: EmailTemplate) => invokeCommand('update_email_template', { template }),
  sendDocument: (request: SendEmailRequest) => invokeCommand('send_entity_email', { request }),
}

/** How a template's kind is shown: its first underscore as a space ("payment reminder"). */
export function templateTypeLabel(type: string): string {
  return type.replace('_', ' ')
}
