/** The receipt inbox's records as the core sends them. */
import type { AttachmentInfo, ReceiptScan } from '@/generated/commands'

export type ReceiptStatus = 'pending' | 'reviewed' | 'processed' | 'discarded'

export interface ReceiptListRow {
  id: number
  original_name: string
  file_size: number
  mime_type: string | null
  status: ReceiptStatus
  vendor_name: string | null
  amount: number | null
  receipt_date: string | null
  bill_id: number | null
  created_at: string
}

export interface Receipt {
  id: number | null
  file_name: string
  original_name: string
  file_path: string
  file_size: number
  mime_type: string | null
  status: ReceiptStatus
  vendor_name: string | null
  amount: number | null
  receipt_date: string | null
  category: string | null
  notes: string | null
  bill_id: number | null
  created_at: string | null
  updated_at: string | null
}

export interface ReceiptFilter {
  status?: string
  vendor_name?: string
  date_from?: string
  date_to?: string
}

export type { ReceiptScan }

export type { AttachmentInfo }

/** `download_attachment`'s answer, here and from a host alike: the file's bytes as base64 text. */
export interface AttachmentDownload {
  original_name: string
  mime_type: string | null
  data_base64: string
}

/** A downloaded file as the page hands it on. */
export interface DownloadedFile {
  name: string
  blob: Blob
}
