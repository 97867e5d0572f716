/**
 * The commands of the Hosting screen: hosting this company, pairing machines, the access log and
 * the company's users. All run on this machine, hosted company or not, except the access log.
 */
import { invokeCommand } from '@/lib/invoke'
import type {
  AccessLogEntry,
  CompanyUser,
  GrantRecord,
  HostingStatus,
  PairedDevice,
} from '@/views/settings/multiUserModel'
import { ACCESS_LOG_LIMIT } from '@/views/settings/multiUserModel'

export interface NewCompanyUser {
  login: string
  displayName: string
  password: string
  isAdmin: boolean
  grants: GrantRecord[]
}

export const hostingCommands = {
  status: () => invokeCommand<HostingStatus>('hosting_status'),
  start: () => invokeCommand<HostingStatus>('start_hosting', { port: null }),
  stop: () => invokeCommand<HostingStatus>('stop_hosting'),
  reopenBooks: () => invokeCommand<unknown>('reopen_hosted_books'),
  beginPairing: () => invokeCommand<string>('begin_pairing'),
  cancelPairing: () => invokeCommand<null>('cancel_pairing'),
  devices: () => invokeCommand<PairedDevice[]>('list_paired_devices'),
  renameDevice: (id: number, name: string) => invokeCommand<null>('rename_device', { id, name }),
  revokeDevice: (id: number) => invokeCommand<null>('revoke_device', { id }),
  accessLog: () => invokeCommand<AccessLogEntry[]>('list_access_log', { limit: ACCESS_LOG_LIMIT }),
  users: () => invokeCommand<CompanyUser[]>('list_company_users'),
  createUser: (user: NewCompanyUser) => invokeCommand<unknown>('create_company_user', { ...user }),
  setGrants: (userId: number, isAdmin: boolean, grants: GrantRecord[]) =>
    invokeCommand<unknown>('set_company_user_grants', { userId, isAdmin, grants }),
  changePassword: (userId: number, newPassword: string) =>
    invokeCommand<unknown>('change_company_user_password', { userId, newPassword }),
  setActive: (userId: number, isActive: boolean) =>
    invokeCommand<unknown>('set_company_user_active', { userId, isActive }),
}
