/**
 * `invokeCommand` is the one way views and stores reach the core. On the local company it hands
 * the command to this machine's core unchanged. While the page works in a company hosted on
 * another machine, the same call is routed to the host through the local command
 * `remote_invoke`; the views never know which case applies.
 */
import { checkUploadSize, base64ToBytes, toBase64, BAD_ANSWER_MESSAGE } from './base64'
import type { PageCommand } from './commands'
import { HostedCommandError } from './errors'
import {
  fileCommands,
  fileRequests,
  localOnlyCommands,
  mappedCommands,
  passThroughCommands,
  pdfCommands,
  receiptMimeTypes,
  rewrittenCommands,
  type RenderRoute,
} from './hostedRouting'
import { snakeKeys } from './keys'
import { callCore } from './transport'

export { HostedCommandError, errorText } from './errors'
export type { PageCommand } from './commands'

type Args = Record<string, unknown>

// The host's answers that end this machine's session for good: a revoked machine, or a user an
// administrator deactivated. Their message is what the lost-connection banner says.
const lostConnectionCodes: ReadonlySet<string> = new Set(['device_revoked', 'account_disabled'])

// Set by a successful sign-in to a host and cleared when the connection ends; never stored, so a
// reloaded page starts local.
let hostedMode = false
let revokedMessage: string | null = null

export function isHostedMode(): boolean {
  return hostedMode
}

/** Only the remote connection store calls this. */
export function setHostedMode(on: boolean): void {
  hostedMode = on
}

/** The message of the last answer that ended the session (revoked, disabled), handed out once. */
export function takeRevokedMessage(): string | null {
  const message = revokedMessage
  revokedMessage = null
  return message
}

interface RemoteReply {
  ok?: unknown
  err?: { code?: unknown; message?: unknown }
}

/** Sends one request to the host through this machine's `remote_invoke`. */
export async function invokeRemote<T = unknown>(command: string, args: Args): Promise<T> {
  const reply = await callCore<RemoteReply>('remote_invoke', { command, args })
  if (reply && typeof reply === 'object') {
    if (reply.err && typeof reply.err === 'object') {
      const code = String(reply.err.code ?? 'error')
      const message = String(reply.err.message ?? '')
      if (lostConnectionCodes.has(code)) revokedMessage = message
      throw new HostedCommandError(code, message)
    }
    if ('ok' in reply) return reply.ok as T
  }
  throw new HostedCommandError('bad_answer', "The host sent an answer this page can't read.")
}

function lastPathComponent(path: unknown): string {
  const text = typeof path === 'string' ? path : ''
  const parts = text.split(/[/\\]/)
  return parts[parts.length - 1]
}

export function receiptMimeType(name: string): string | null {
  const dot = name.lastIndexOf('.')
  if (dot < 0) return null
  const extension = name.slice(dot + 1).toLowerCase()
  return Object.hasOwn(receiptMimeTypes, extension) ? receiptMimeTypes[extension] : null
}

async function uploadWithBytes(request: string, args: Args): Promise<unknown> {
  const sent = snakeKeys(args)
  if ('file_data' in sent) {
    const base64 = checkUploadSize(toBase64(sent.file_data))
    delete sent.file_data
    sent.file_data_base64 = base64
  }
  return invokeRemote(request, sent)
}

async function runFileTransfer(command: string, args: Args): Promise<unknown> {
  switch (command) {
    case 'upload_receipt':
    case 'upload_attachment':
      return uploadWithBytes(fileRequests[command], args)
    case 'upload_receipt_from_path': {
      const base64 = checkUploadSize(
        toBase64(await callCore<unknown>('read_file_base64', { path: args.filePath })),
      )
      const originalName = lastPathComponent(args.filePath) || 'receipt'
      return invokeRemote(fileRequests[command], {
        original_name: originalName,
        file_data_base64: base64,
        mime_type: receiptMimeType(originalName),
      })
    }
    case 'get_receipt_image':
      return base64ToBytes(await invokeRemote<string | null>(fileRequests[command], snakeKeys(args)))
    case 'download_attachment': {
      const reply = await invokeRemote<Record<string, unknown> | null>(
        fileRequests[command],
        snakeKeys(args),
      )
      if (!reply || typeof reply !== 'object') {
        throw new HostedCommandError('bad_answer', BAD_ANSWER_MESSAGE)
      }
      return {
        original_name: reply.original_name,
        mime_type: reply.mime_type,
        data: base64ToBytes(reply.data_base64 as string | null | undefined),
      }
    }
  }
  // Only reachable if fileCommands gains a name without a transfer here.
  throw new HostedCommandError('local_only', localOnlyMessage(command))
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

async function runRender(command: string, route: RenderRoute, args: Args): Promise<unknown> {
  const { filePath, ...rest } = args
  const sent = snakeKeys(rest)
  if (route.sendFileName) sent.file_name = lastPathComponent(filePath)

  const reply = await invokeRemote<unknown>(route.request, sent)
  const fields = reply && typeof reply === 'object' ? (reply as Record<string, unknown>) : null
  const document = route.documentField === null ? reply : fields?.[route.documentField]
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
  if (route.resultField === null) return null
  return fields?.[route.resultField] ?? null
}

function localOnlyMessage(command: string): string {
  return `'${command.replace(/_/g, ' ')}' isn't available while working in a hosted company.`
}

/**
 * Sends a command and answers its value. Rejects with the local core's error text (a string), or
 * with a HostedCommandError for a call routed to a host. `args` has its top-level keys in
 * camelCase, as the local core expects. `name` is a command of the core's table or one not built
 * yet (lib/commands.ts): the type check refuses any other.
 */
export async function invokeCommand<T = unknown>(name: PageCommand, args?: Args): Promise<T> {
  // Read the flag once: a call under way finishes on the path it started on.
  if (!hostedMode || localOnlyCommands.has(name)) return callCore<T>(name, args)
  return (await routeToHost(name, args ?? {})) as T
}

async function routeToHost(name: PageCommand, args: Args): Promise<unknown> {
  if (fileCommands.has(name)) return runFileTransfer(name, args)
  if (Object.hasOwn(pdfCommands, name)) return runRender(name, pdfCommands[name], args)
  if (Object.hasOwn(rewrittenCommands, name)) {
    const { request, args: fixed } = rewrittenCommands[name]
    return invokeRemote(request, JSON.parse(JSON.stringify(fixed)) as Args)
  }
  if (Object.hasOwn(mappedCommands, name)) return invokeRemote(mappedCommands[name], snakeKeys(args))
  if (passThroughCommands.has(name)) return invokeRemote(name, snakeKeys(args))
  throw new HostedCommandError('local_only', localOnlyMessage(name))
}
