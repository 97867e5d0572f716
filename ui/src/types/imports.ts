import type { IifAccountUse, FieldMapping, GroupedLine, IifCreatedDocument, LineAttribute } from '@/generated/commands'

export interface IifImportOptions {
  account_map: Record<string, number>
  create_missing_accounts: boolean
  create_missing_customers: boolean
  create_missing_vendors: boolean
  create_missing_items: boolean
}

export interface IifImportResult {
  imported: number
  already_imported: number
  skipped: number
  errors: string[]
  warnings: string[]
  customers_created: number
  vendors_created: number
  items_created: number
  accounts_created: number
  created: IifCreatedDocument[]
}

export interface IifPreview {
  transactions: IifPreviewTransaction[]
  accounts: IifAccountUse[]
  customers: IifNameSummary
  vendors: IifNameSummary
  items: IifNameSummary
  warnings: string[]
}

export interface GroupedImportResult {
  imported: number
  skipped: number
  skipped_keys: string[]
  failed: number
  errors: string[]
  created_ids: number[]
  warnings: string[]
}

export interface GroupedImportMapping {
  group_by: string
  kind: OrderKind
  kind_column: string | null
  kind_values: string[]
  header_fields: FieldMapping[]
  line_fields: FieldMapping[]
  create_missing_customers: boolean
  create_missing_products: boolean
}

export interface GroupedPreviewReply {
  documents: GroupedDocument[]
  skipped: number
  unkeyed_rows: number
  total_rows: number
}

export interface ImportProfile {
  id: number | null
  name: string
  mapping: GroupedImportMapping
  created_at?: string | null
  updated_at?: string | null
  last_used_at?: string | null
}

export type { IifCreatedDocument }

export interface IifPreviewTransaction {
  index: number
  trns_type: string
  becomes: string
  date: string
  number: string | null
  name: string | null
  amount: number
  lines: number
  status: 'ready' | 'problem' | 'already_imported' | 'skipped' | string
  message: string | null
}

export type { IifAccountUse }

export interface IifNameSummary {
  existing: number
  new_names: string[]
}

export type OrderKind = 'sales_order' | 'invoice' | 'purchase_order'

export type { FieldMapping }

export interface GroupedDocument {
  group_key: string
  document_number: string
  document_date: string
  customer_name: string
  vendor_name: string
  lines: GroupedLine[]
  total: number
  problems: string[]
  already_imported: boolean
}

export type { GroupedLine }

export type { LineAttribute }
