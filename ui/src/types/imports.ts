import type { Owned } from '@/lib/commands'
import type { FieldMapping, GroupedDocument, GroupedLine, GroupedPreview, IifAccountUse, IifCreatedDocument, LineAttribute } from '@/generated/commands'
import type { IifImportOptionsInput } from '@/generated/commands'

/** The choices of an IIF import, every one stated. */
export type IifImportOptions = Required<IifImportOptionsInput>

/** A grouped import's preview as the page holds it. */
export type GroupedPreviewReply = Owned<GroupedPreview>

export type OrderKind = 'sales_order' | 'invoice' | 'purchase_order'
