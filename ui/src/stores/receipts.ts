import { base64Blob } from '@/lib/base64'
import { invokeCommand } from '@/lib/invoke'
import type { DownloadedFile, ReceiptFilter } from '@/types/receipts'
import type { AttachmentInfo, Receipt } from '@/generated/commands'

/** The receipt inbox's way to the core: the list, one receipt, uploads, reading and review. */
export const receiptCommands = {
  list: (filter: ReceiptFilter) => invokeCommand('get_receipts', { filter }),
  get: (id: number) => invokeCommand('get_receipt', { id }),
  /** The receipt's stored file, as a Blob of the given media type. */
  image: async (id: number, type: string): Promise<Blob> =>
    base64Blob(await invokeCommand('get_receipt_image', { id }), type),
  ocrAvailable: () => invokeCommand('check_ocr_available'),
  scan: (id: number) => invokeCommand('scan_receipt', { id }),
  uploadPath: (filePath: string) => invokeCommand('upload_receipt_from_path', { filePath }),
  uploadBytes: (originalName: string, fileDataBase64: string, mimeType: string | null) =>
    invokeCommand('upload_receipt', { originalName, fileDataBase64, mimeType }),
  update: (receipt: Receipt) => invokeCommand('update_receipt', { receipt }),
  discard: (id: number) => invokeCommand('discard_receipt', { id }),
  remove: (id: number) => invokeCommand('delete_receipt', { id }),
  markProcessed: (receiptId: number, billId: number) =>
    invokeCommand('mark_receipt_processed', { receiptId, billId }),
}

/** The files attached to one record of the books. */
export const attachmentCommands = {
  list: (entityType: string, entityId: number) =>
    invokeCommand('get_attachments', { entityType, entityId }),
  upload: (entityType: string, entityId: number, originalName: string, fileDataBase64: string) =>
    invokeCommand('upload_attachment', {
      entityType,
      entityId,
      originalName,
      fileDataBase64,
      description: null,
    }),
  download: async (attachmentId: number): Promise<DownloadedFile> => {
    const file = await invokeCommand('download_attachment', { attachmentId })
    return {
      name: file.original_name,
      blob: base64Blob(file.data_base64, file.mime_type ?? 'application/octet-stream'),
    }
  },
  remove: (attachmentId: number) => invokeCommand('delete_attachment', { attachmentId }),
}
