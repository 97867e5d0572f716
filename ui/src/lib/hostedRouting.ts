/**
 * What crosses between this machine and a host for the calls whose bytes travel: uploads and
 * downloads (a `file` route) and documents the host draws (a `renders` route). Where a call goes is
 * its contract's (generated/commands.ts), read by invoke.ts; these functions only move the bytes,
 * and reach the host through the `send` they are given.
 */
import type { CommandName, CommandRoute } from '@/generated/commands'
import { checkUploadSize, toBase64, BAD_ANSWER_MESSAGE } from './base64'
import { HostedCommandError } from './errors'
import { snakeKeys } from './keys'
import { callCore } from './transport'

type Args = Record<string, unknown>

export type SendToHost = <T = unknown>(operation: string, args: Args) => Promise<T>

export type RenderRoute = Extract<CommandRoute, { kind: 'renders' }>

/** The refusal of a call this page cannot make while it works in a hosted company. */
export function refusedWhileHosted(command: string): HostedCommandError {
  return new HostedCommandError(
    'local_only',
    `'${command.replace(/_/g, ' ')}' isn't available while working in a hosted company.`,
  )
}

/** Media type of an uploaded receipt, by the extension of its name (compared in lower case). */
const receiptMimeTypes: Readonly<Record<string, string>> = {
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  gif: 'image/gif',
  webp: 'image/webp',
  pdf: 'application/pdf',
}

export function receiptMimeType(name: string): string | null {
  const dot = name.lastIndexOf('.')
  if (dot < 0) return null
  const extension = name.slice(dot + 1).toLowerCase()
  return Object.hasOwn(receiptMimeTypes, extension) ? receiptMimeTypes[extension] : null
}

function lastPathComponent(path: unknown): string {
  const text = typeof path === 'string' ? path : ''
  const parts = text.split(/[/\\]/)
  return parts[parts.length - 1]
}

// A file's bytes in a host's answer: base64 text, where a missing value counts as empty.
function base64Text(value: unknown): string {
  if (value === null || value === undefined) return ''
  if (typeof value !== 'string') throw new HostedCommandError('bad_answer', BAD_ANSWER_MESSAGE)
  return value
}

// The bytes are base64 already, as the local command takes them, under the key the host's
// operation reads.
async function uploadWithBytes(send: SendToHost, operation: string, args: Args): Promise<unknown> {
  const sent = snakeKeys(args)
  sent.file_data_base64 = checkUploadSize(toBase64(sent.file_data_base64))
  return send(operation, sent)
}

/**
 * The shape of each transfer is the command's own (what it takes from the caller, what it hands
 * back); the host's operation is its route's.
 */
export async function runFileTransfer(
  send: SendToHost,
  command: CommandName,
  operation: string,
  args: Args,
): Promise<unknown> {
  switch (command) {
    case 'upload_receipt':
    case 'upload_attachment':
      return uploadWithBytes(send, operation, args)
    case 'upload_receipt_from_path': {
      const base64 = checkUploadSize(
        toBase64(await callCore<unknown>('read_file_base64', { path: args.filePath })),
      )
      const originalName = lastPathComponent(args.filePath) || 'receipt'
      return send(operation, {
        original_name: originalName,
        file_data_base64: base64,
        mime_type: receiptMimeType(originalName),
      })
    }
    // The host answers bytes as the local commands do, as base64 text; only the shape is checked.
    case 'get_receipt_image':
      return base64Text(await send<unknown>(operation, snakeKeys(args)))
    case 'download_attachment': {
      const reply = await send<Record<string, unknown> | null>(operation, snakeKeys(args))
      if (!reply || typeof reply !== 'object') {
        throw new HostedCommandError('bad_answer', BAD_ANSWER_MESSAGE)
      }
      return {
        original_name: reply.original_name,
        mime_type: reply.mime_type,
        data_base64: base64Text(reply.data_base64),
      }
    }
  }
  // A command whose contract gains a file route before it gains a transfer here.
  throw refusedWhileHosted(command)
}

/** "invoice-42": the command without "preview_"/"_pdf", and the first plain argument value. */
function previewName(command: string, args: Args): string {
  const base = command.replace(/^preview_/, '').replace(/_pdf$/, '')
  let first = ''
  for (const [key, value] of Object.entries(args)) {
    if (key === 'filePath') continue
    if (typeof value === 'number' || typeof value === 'string') {
      first = String(value)
      break
    }
  }
  return `${base}-${first}`
}

export async function runRender(send: SendToHost, command: string, route: RenderRoute, args: Args): Promise<unknown> {
  const { filePath, ...rest } = args
  const sent = snakeKeys(rest)
  if (route.sendsFileName) sent.file_name = lastPathComponent(filePath)

  const reply = await send<unknown>(route.operation, sent)
  const members = reply && typeof reply === 'object' ? (reply as Record<string, unknown>) : null
  const document = route.document === null ? reply : members?.[route.document]
  // An empty document is as useless as none: write nothing and open nothing.
  if (document === null || document === undefined) {
    throw new HostedCommandError('bad_answer', BAD_ANSWER_MESSAGE)
  }
  const dataBase64 = toBase64(document)
  if (dataBase64 === '') throw new HostedCommandError('bad_answer', BAD_ANSWER_MESSAGE)

  if (route.mode === 'save') {
    await callCore('write_file_bytes', { path: filePath, dataBase64 })
  } else {
    await callCore('open_pdf_bytes', { name: previewName(command, args), dataBase64 })
  }
  if (route.result === null) return null
  return members?.[route.result] ?? null
}
