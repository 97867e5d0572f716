/**
 * The commands of the Hosting screen: hosting this company, pairing machines, the access log and
 * the company's users. All run on this machine, hosted company or not, except the access log.
 */
import { invokeCommand } from '@/lib/invoke'
import type { HostingStatus } from '@/generated/commands'
import type { AccessLogEntry, CompanyUser, GrantRecord, PairedDevice } from '@/generated/commands'

/** How many entries of the access log the settings screen asks for. */
export const ACCESS_LOG_LIMIT = 50

export interface NewCompanyUser {
  login: string
  displayName: string
  password: string
  isAdmin: boolean
  grants: GrantRecord[]
}

export const hostingCommands = {
  status: () => invokeCommand('hosting_status'),
  start: () => invokeCommand('start_hosting', { port: null }),
  stop: () => invokeCommand('stop_hosting'),
  reopenBooks: () => invokeCommand('reopen_hosted_books'),
  beginPairing: () => invokeCommand('begin_pairing'),
  cancelPairing: () => invokeCommand('cancel_pairing'),
  devices: () => invokeCommand('list_paired_devices'),
  renameDevice: (id: number, name: string) => invokeCommand('rename_device', { id, name }),
  revokeDevice: (id: number) => invokeCommand('revoke_device', { id }),
  accessLog: () => invokeCommand('list_access_log', { limit: ACCESS_LOG_LIMIT }),
  users: () => invokeCommand('list_company_users'),
  createUser: (user: NewCompanyUser) => invokeCommand('create_company_user', { ...user }),
  setGrants: (userId: number, isAdmin: boolean, grants: GrantRecord[]) =>
    invokeCommand('set_company_user_grants', { userId, isAdmin, grants }),
  changePassword: (userId: number, newPassword: string) =>
    invokeCommand('change_company_user_password', { userId, newPassword }),
  setActive: (userId: number, isActive: boolean) =>
    invokeCommand('set_company_user_active', { userId, isActive }),
}
