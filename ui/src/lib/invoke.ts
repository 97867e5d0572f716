/**
 * `invokeCommand` is the one way views and stores reach the core. On the local company it hands
 * the command to this machine's core unchanged. While the page works in a company hosted on
 * another machine, the same call is routed to the host through the local command
 * `remote_invoke`; the views never know which case applies.
 */
import {
  commandContracts,
  hostSessionOperations,
  type CommandName,
  type CommandRoute,
  type HostSessionOperation,
} from '@/generated/commands'
import type { ArgsOf, CommandWithoutArguments, PageCommand, ReplyOf } from './commands'
import { HostedCommandError } from './errors'
import { refusedWhileHosted, runFileTransfer, runRender } from './hostedRouting'
import { snakeKeys } from './keys'
import { callCore } from './transport'

export { HostedCommandError, errorText } from './errors'
export type { ArgsOf, CommandWithoutArguments, Owned, PageCommand, ReplyOf, VersionArgument, WindowedArgs } from './commands'
export type { CommandName } from '@/generated/commands'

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

/** What `catch_up` answers; read member by member, since the host may be of another version. */
export interface CatchUpReply {
  seen?: unknown
  start_over?: unknown
  notices?: unknown
}

/** The host's own operations the page asks for by name: what each takes and answers. */
export interface HostOperationTypes {
  describe: { args: Record<string, never>; reply: { maintenance_holder?: unknown } | null }
  catch_up: { args: { seen: number }; reply: CatchUpReply | null }
  acquire_lease: { args: { table: string; id: number | string }; reply: unknown }
  renew_lease: { args: { table: string; id: number | string }; reply: unknown }
  release_lease: { args: { table: string; id: number | string }; reply: unknown }
}

/** Asks the host for one of its own operations; rejects with a HostedCommandError. */
export function invokeHost<K extends HostSessionOperation>(
  name: K,
  args: HostOperationTypes[K]['args'],
): Promise<HostOperationTypes[K]['reply']> {
  return invokeRemote<HostOperationTypes[K]['reply']>(name, args)
}

// The host's own operations have no command here; each goes to the host under its own name.
const hostOperations: ReadonlySet<string> = new Set(hostSessionOperations)

/** How `name` travels in a hosted company; a name the core does not have is refused. */
function routeOf(name: string): CommandRoute {
  if (Object.hasOwn(commandContracts, name)) return commandContracts[name as CommandName].route
  return hostOperations.has(name) ? { kind: 'same' } : { kind: 'unrouted' }
}

/**
 * Sends a command and answers its value. Rejects with the local core's error text (a string), or
 * with a HostedCommandError for a call routed to a host. `args` has its top-level keys in
 * camelCase, as the local core expects; a command that takes none may be called without. Both
 * are typed from the core's command table (lib/commands.ts): the type check refuses a name, an
 * argument or a reply member the command does not have.
 */
export function invokeCommand<K extends CommandWithoutArguments>(name: K, args?: ArgsOf<K>): Promise<ReplyOf<K>>
export function invokeCommand<K extends CommandName>(name: K, args: ArgsOf<K>): Promise<ReplyOf<K>>
export async function invokeCommand(name: CommandName, args?: unknown): Promise<unknown> {
  // The signatures above are the contract; the carriers below move plain JSON.
  const sent = args as Args | undefined
  // Read the flag once: a call under way finishes on the path it started on.
  if (!hostedMode) return callCore(name, sent)
  return runInHostedCompany(name, routeOf(name), sent)
}

async function runInHostedCompany(name: PageCommand, route: CommandRoute, args: Args | undefined): Promise<unknown> {
  switch (route.kind) {
    case 'here':
      return callCore(name, args)
    case 'same':
      return invokeRemote(name, snakeKeys(args ?? {}))
    case 'renamed':
      return invokeRemote(route.operation, snakeKeys(args ?? {}))
    case 'rewritten':
      // a copy, so that nothing downstream can change the contract's own arguments
      return invokeRemote(route.operation, JSON.parse(JSON.stringify(route.args)) as Args)
    case 'renders':
      return runRender(invokeRemote, name, route, args ?? {})
    case 'file':
      return runFileTransfer(invokeRemote, name as CommandName, route.operation, args ?? {})
    case 'unrouted':
      throw refusedWhileHosted(name)
  }
}

/** A store's function for one command: it takes the command's arguments and answers its reply. */
export type CommandCaller<K extends CommandName> = Record<string, never> extends ArgsOf<K>
  ? (args?: ArgsOf<K>) => Promise<ReplyOf<K>>
  : (args: ArgsOf<K>) => Promise<ReplyOf<K>>

/** The function that calls `name`, for a store that hands its screens one function per command. */
export function commandCaller<K extends CommandName>(name: K): CommandCaller<K> {
  const call = (args?: unknown): Promise<unknown> => invokeCommand(name as CommandName, args as never)
  return call as CommandCaller<K>
}
