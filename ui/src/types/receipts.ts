/** The receipt inbox's records as the core sends them. */
import type { AttachmentInfo, ReceiptScan } from '@/generated/commands'

export type ReceiptStatus = 'pending' | 'reviewed' | 'processed' | 'discarded'

export interface ReceiptFilter {
  status?: string
  vendor_name?: string
  date_from?: string
  date_to?: string
}

/** A downloaded file as the page hands it on. */
export interface DownloadedFile {
  name: string
  blob: Blob
}
