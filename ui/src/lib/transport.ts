/**
 * The page's channel to the local core. There are two carriers; `callCore` picks one per call.
 *
 * 1. Desktop bridge (the program's own window). The web view registers a script message handler
 *    named "velquorn" *with reply*, so the page sees
 *
 *        window.webkit.messageHandlers.velquorn.postMessage({ cmd, args }): Promise<{ ok, body }>
 *
 *    - `cmd`  — the command name, e.g. "get_customers" (never prefixed).
 *    - `args` — the argument object, top-level keys in camelCase; always an object ({} if none).
 *    - The promise resolves (it never rejects for a command failure) to an object with
 *        `ok: boolean` and `body: string`.
 *      ok = true:  `body` is the JSON text of the command's value ("null" for a command with no
 *                  value).
 *      ok = false: `body` is the JSON text of a string: the core's rejection text, exactly as the
 *                  loopback server puts it in a 400 answer (e.g. "\"Customer not found\"").
 *                  A body that is not a JSON string is taken as the text itself.
 *    A rejected postMessage promise (handler gone, reply lost) rejects the call with its text.
 *
 *    The bridge answers with one whole value, which the window would have to hold (and copy) in
 *    full: a year's general ledger of a large company is hundreds of megabytes. So in the window,
 *    the calls whose replies can be that long (reads, and `remote_invoke`, which hands a call on to
 *    a host) go instead to the window's own `POST /ipc/<cmd>` on the page's address, answered
 *    exactly as the loopback server answers it below, while the window sends the reply on as the
 *    command writes it. Changes, files and questions of this machine stay on the bridge.
 *
 * 2. Loopback server (`velquorn --serve`, used by the browser tests):
 *        POST /ipc/<cmd>   Content-Type: application/json   body: JSON of args
 *    200 → the JSON value; 400 → the rejection text as a JSON string; anything else is a refusal
 *    of the server itself (403 for a missing cookie or foreign origin) and rejects with a text
 *    that says so.
 *
 * Either way a failed call rejects with a plain string (the text to show), never an Error, so
 * callers can treat local failures uniformly; `errorText` in errors.ts also copes with the
 * HostedCommandError of hosted calls.
 *
 * Views never use this module: they call `invokeCommand`. Only the routing in invoke.ts and the
 * few places that must always reach this machine's core (start-up settings check, the remote
 * connection store) call `callCore` directly.
 */
import { commandContracts, type CommandName } from '@/generated/commands'
import type { PageCommand } from './commands'

export interface BridgeReply {
  ok: boolean
  body: string
}

export interface BridgeHandler {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<BridgeReply>
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, BridgeHandler | undefined> }
  }
}

function bridge(): BridgeHandler | undefined {
  if (typeof window === 'undefined') return undefined
  const handler = window.webkit?.messageHandlers?.velquorn
  return handler && typeof handler.postMessage === 'function' ? handler : undefined
}

/** True when the page runs inside the program's own window. */
export function hasDesktopBridge(): boolean {
  return bridge() !== undefined
}

function parseValue(name: string, text: string): unknown {
  if (text === '') return null
  try {
    return JSON.parse(text)
  } catch {
    throw `The program sent an answer to '${name}' that isn't valid JSON.`
  }
}

/** A rejection body should be a JSON string; tolerate plain text so the user still sees it. */
function rejectionText(text: string): string {
  try {
    const parsed: unknown = JSON.parse(text)
    if (typeof parsed === 'string') return parsed
  } catch {
    /* plain text */
  }
  return text
}

async function viaBridge(handler: BridgeHandler, name: string, args: Record<string, unknown>) {
  let reply: BridgeReply
  try {
    reply = await handler.postMessage({ cmd: name, args })
  } catch (e) {
    throw `The program didn't answer '${name}': ${e instanceof Error ? e.message : String(e)}`
  }
  if (!reply || typeof reply !== 'object' || typeof reply.body !== 'string') {
    throw `The program sent an answer to '${name}' that this page can't read.`
  }
  if (reply.ok) return parseValue(name, reply.body)
  throw rejectionText(reply.body)
}

async function viaHttp(name: string, args: Record<string, unknown>) {
  let res: Response
  try {
    res = await fetch('/ipc/' + encodeURIComponent(name), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
      credentials: 'same-origin',
    })
  } catch (e) {
    throw `Couldn't reach the program: ${e instanceof Error ? e.message : String(e)}`
  }
  // A long reply comes in pieces as the command writes it; one that fails part way ends without
  // its last piece, so reading it fails rather than giving a shorter value.
  let cutShort: string | undefined
  const text = await res.text().catch((e: unknown) => {
    cutShort = e instanceof Error ? e.message : String(e)
    return ''
  })
  if (res.status === 200) {
    if (cutShort !== undefined) throw `The program's answer to '${name}' was cut short: ${cutShort}`
    return parseValue(name, text)
  }
  if (res.status === 400) throw rejectionText(text)
  if (res.status === 403) {
    throw 'The program refused the request (403). Open the page again with the address the program printed.'
  }
  throw `The program couldn't answer '${name}' (HTTP ${res.status}).`
}

/** Sends one command to this machine's core, whatever the hosted-mode flag says. */
function send(name: PageCommand, payload: Record<string, unknown>): Promise<unknown> {
  const handler = bridge()
  return handler && !mayAnswerLong(name) ? viaBridge(handler, name, payload) : viaHttp(name, payload)
}

/** The reads, and the calls handed on to a host, whose reply is the host's reply to any command. */
function mayAnswerLong(name: PageCommand): boolean {
  return isRead(name) || name === 'remote_invoke'
}

// Several parts of the page ask the same thing at the same moment: as the page loads, the start-up
// check, the sidebar, the terminology and the fiscal year each read the company's settings. A read
// sent while the same read (same command, same arguments) is under way, with no other command sent
// or answered since it went out, waits for that one's answer instead of asking again; each caller
// gets a copy of its own, so none sees what another changes in it. Only commands the core's table
// marks as reads are shared. Any other may change what a read answers, so one sent or answered
// after a read went out keeps later callers from joining that read; the exceptions are the
// questions the page asks of this machine as it starts, which the table marks as run here rather
// than as reads, and which change nothing.
const readsUnderWay = new Map<string, { since: number; answer: Promise<unknown>; joined: number }>()
let changesSeen = 0
const QUESTIONS_OF_THIS_MACHINE: ReadonlySet<string> = new Set([
  'get_auth_status',
  'list_companies',
  'client_profile',
  'client_status',
  'hosting_status',
  'check_for_update',
])

function isRead(name: PageCommand): boolean {
  return Object.hasOwn(commandContracts, name) && commandContracts[name as CommandName].effect === 'read'
}

const copyOf = (value: unknown): unknown => (value === null || typeof value !== 'object' ? value : structuredClone(value))

export async function callCore<T = unknown>(
  name: PageCommand,
  args?: Record<string, unknown>,
): Promise<T> {
  const payload = args ?? {}
  if (!isRead(name)) {
    if (QUESTIONS_OF_THIS_MACHINE.has(name)) return (await send(name, payload)) as T
    changesSeen++
    try {
      return (await send(name, payload)) as T
    } finally {
      changesSeen++
    }
  }
  const key = `${name}\u0000${JSON.stringify(payload)}`
  const read = readsUnderWay.get(key)
  if (read && read.since === changesSeen) {
    read.joined++
    return copyOf(await read.answer) as T
  }
  const answer = send(name, payload)
  const mine = { since: changesSeen, answer, joined: 0 }
  readsUnderWay.set(key, mine)
  const done = () => {
    if (readsUnderWay.get(key) === mine) readsUnderWay.delete(key)
  }
  answer.then(done, done)
  const value = await answer
  // No one can join once the answer is in (done() above ran first), so a read nobody shared keeps
  // its answer as it came: a long reply is not copied for nothing. A shared one hands the asker a
  // copy too, leaving the answer as it came for the others to copy.
  return (mine.joined > 0 ? copyOf(value) : value) as T
}
