/**
 * The command names the page may call: every command the core registers (`CommandName`, from
 * ui/src/generated/commands.ts, which the build writes from the core's command table) and the
 * names below, whose commands are not built yet, grouped by the work that builds them.
 * `invokeCommand` takes only these, so the type check refuses a name the core does not know. When
 * a command is built its name leaves this list (commands.test.ts fails while a name is on both).
 */
import type { CommandName } from '@/generated/commands'

export const notYetBuilt = {
  'Online invoice payments, giving statements and gift receipts, bank feeds': [
    'create_simplefin_mapping', 'create_stripe_payment_link', 'delete_simplefin_mapping',
    'email_gift_receipt', 'email_giving_statement', 'email_giving_statements',
    'get_active_payment_link', 'get_giving_donors', 'get_giving_labels', 'get_payment_settings',
    'get_simplefin_connection', 'get_simplefin_mappings', 'preview_gift_receipt_pdf',
    'preview_giving_batch_pdf', 'preview_giving_statement_pdf', 'reconcile_invoice_payment',
    'reset_giving_labels', 'save_giving_batch_pdf', 'save_giving_statement_pdf',
    'simplefin_claim_token', 'simplefin_disconnect', 'simplefin_get_accounts', 'simplefin_sync',
    'simplefin_sync_account', 'update_giving_labels', 'update_payment_settings',
    'update_simplefin_mapping',
  ],
  'Data import: grouped order import': [
    'preview_grouped_import', 'run_grouped_import',
  ],
  'IIF import': [
    'preview_iif_import', 'run_iif_import',
  ],
  'Backups, restore, database health and rebuild, the non-profit chart': [
    'apply_nonprofit_chart', 'full_database_health', 'quick_database_health', 'rebuild_database',
    'repair_database_indexes', 'run_scheduled_backup_if_due',
  ],
  'Web Connector client': [
    'add_qbwc_connection', 'delete_qbwc_connection', 'list_qbwc_connections', 'read_qwc_file',
    'run_due_qbwc_connections', 'update_qbwc_connection',
  ],
  'Remote-operation framework core: leases and notices': [
    'acquire_lease', 'catch_up', 'describe', 'release_lease', 'renew_lease',
  ],
  'Host server: hosting control, pairing, devices and access log, company users': [
    'begin_pairing', 'cancel_pairing', 'change_company_user_password', 'create_company_user',
    'hosting_status', 'list_company_users', 'list_paired_devices', 'rename_device', 'revoke_device',
    'set_company_user_active', 'set_company_user_grants', 'start_hosting', 'stop_hosting',
  ],
  'Client back end: host profile, pairing, sign-in, remote invocation': [
    'client_disconnect', 'client_forget', 'client_pair', 'client_profile', 'client_sign_in',
    'client_status', 'remote_invoke',
  ],
} as const

export type NotYetBuiltCommand = (typeof notYetBuilt)[keyof typeof notYetBuilt][number]

export const notYetBuiltCommands: readonly NotYetBuiltCommand[] = Object.values(notYetBuilt).flat()

/** A name `invokeCommand` accepts. */
export type PageCommand = CommandName | NotYetBuiltCommand
