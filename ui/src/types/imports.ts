import type { FieldMapping, GroupedDocument, GroupedLine, IifAccountUse, IifCreatedDocument, LineAttribute } from '@/generated/commands'

export interface IifImportOptions {
  account_map: Record<string, number>
  create_missing_accounts: boolean
  create_missing_customers: boolean
  create_missing_vendors: boolean
  create_missing_items: boolean
}

export interface GroupedPreviewReply {
  documents: GroupedDocument[]
  skipped: number
  unkeyed_rows: number
  total_rows: number
}

export type OrderKind = 'sales_order' | 'invoice' | 'purchase_order'
