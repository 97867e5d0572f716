import { invokeCommand } from '@/lib/invoke'

/** The company's SMTP account, as the core keeps it (the password as the core can show it). */
export interface EmailSettings {
  id: number
  smtp_host: string | null
  smtp_port: number
  smtp_username: string | null
  smtp_password: string | null
  smtp_encryption: string
  from_email: string | null
  from_name: string | null
  reply_to_email: string | null
  is_configured: boolean
  created_at: string | null
  updated_at: string | null
}

export interface EmailTemplate {
  id: number | null
  template_type: string
  subject: string
  body_html: string
  body_text: string | null
  is_active: boolean
  created_at: string | null
  updated_at: string | null
}

export interface EmailResult {
  success: boolean
  message: string
  log_id: number | null
}

/** One document to e-mail; the template supplies what is left out. */
export interface SendEmailRequest {
  entity_type: 'invoice' | 'estimate' | 'credit_memo'
  entity_id: number
  recipient_email: string
  recipient_name?: string | null
  subject?: string | null
  body_html?: string | null
  body_text?: string | null
  attach_pdf: boolean
}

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
