export * from '@/types/receipts'
// The area's records as the core declares them.
export type { AttachmentInfo, Receipt, ReceiptListRow, ReceiptScan } from '@/generated/commands'
