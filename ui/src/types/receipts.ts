/** The receipt inbox's records as the core sends them. */
import type { AttachmentInfo, ReceiptScan } from '@/generated/commands'
import type { ReceiptFilterInput } from '@/generated/commands'

export type ReceiptStatus = 'pending' | 'reviewed' | 'processed' | 'discarded'

export type ReceiptFilter = ReceiptFilterInput

/** A downloaded file as the page hands it on. */
export interface DownloadedFile {
  name: string
  blob: Blob
}
