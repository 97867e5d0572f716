import type { AccessLogEntry, PairedDevice, CompanyUser, GrantRecord } from '@/generated/commands'

