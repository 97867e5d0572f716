/**
 * The command names the page may call and what each one takes and answers, from
 * ui/src/generated/commands.ts (which the build writes from the core's tables), plus the page's
 * own reading of the records the core has not declared there yet (`PageReplies`).
 * `invokeCommand` takes only these names, so the type check refuses a name the core does not
 * know, an argument the command does not read and a member its reply does not have.
 */
import type { CommandName, CommandTypes, HostSessionOperation, JsonValue, commandContracts } from '@/generated/commands'
import type { PageReplies } from '@/types/replies'

/** A name the routing knows: a command of the core, or one of the host's own operations. */
export type PageCommand = CommandName | HostSessionOperation

/** True for the catalogue's `JsonValue` itself: a record whose shape the core does not state yet. */
type IsUndeclared<T> = [T] extends [JsonValue] ? ([JsonValue] extends [T] ? true : false) : false

/** True when an undeclared record sits anywhere in `T`. */
type HasUndeclared<T> =
  IsUndeclared<T> extends true
    ? true
    : T extends readonly (infer E)[]
      ? HasUndeclared<E>
      : T extends object
        ? true extends { [P in keyof T]-?: HasUndeclared<Exclude<T[P], undefined>> }[keyof T]
          ? true
          : false
        : false

/** An argument type with each undeclared record left to the page's own type of it. */
type PageArgument<T> =
  IsUndeclared<T> extends true
    ? unknown
    : T extends readonly (infer E)[]
      ? readonly PageArgument<E>[]
      : T extends object
        ? { [P in keyof T]: PageArgument<Exclude<T[P], undefined>> }
        : T

/** A reply as the caller holds it: freshly read JSON, the caller's to change. A pair stays a pair. */
export type Owned<T> = T extends readonly [unknown, ...unknown[]]
  ? { -readonly [P in keyof T]: Owned<T[P]> }
  : T extends readonly (infer E)[]
    ? Owned<E>[]
    : T extends object
      ? { -readonly [P in keyof T]: Owned<T[P]> }
      : T

/** A reply with its undeclared records open, to check the page's reading of it against. */
type Open<T> =
  IsUndeclared<T> extends true
    ? // eslint-disable-next-line @typescript-eslint/no-explicit-any
      any
    : T extends readonly (infer E)[]
      ? Open<E>[]
      : T extends object
        ? { -readonly [P in keyof T]: Open<T[P]> }
        : T

type Arguments<K extends CommandName> = CommandTypes[K]['args']

/**
 * A change may carry the version of the record the editor read; the core (or the host, in a hosted
 * company) checks it before the command's own arguments are used.
 */
export interface VersionArgument {
  expectedRowVersion?: number
}

type Declared<K extends CommandName> = keyof Arguments<K> extends never
  ? Record<string, never>
  : HasUndeclared<Arguments<K>> extends true
    ? PageArgument<Arguments<K>>
    : Arguments<K>

/** What `name` takes: a command with no arguments takes none (an empty object at most). */
export type ArgsOf<K extends CommandName> = (typeof commandContracts)[K]['effect'] extends 'write'
  ? keyof Arguments<K> extends never
    ? VersionArgument
    : Declared<K> & VersionArgument
  : Declared<K>

/** The arguments of a read that answers a stretch of its lines, with the window given. */
export type WindowedArgs<K extends CommandName> = ArgsOf<K> & { window: NonNullable<ArgsOf<K>['window' & keyof ArgsOf<K>]> }

/** The commands that require no argument, which may be called without any. */
export type CommandWithoutArguments = {
  [K in CommandName]: Record<string, never> extends ArgsOf<K> ? K : never
}[CommandName]

/**
 * What `name` answers: the core's declared reply, or the page's own type of it while the core
 * declares none (`PageReplies`). An undeclared reply the page has no type for stays `JsonValue`.
 */
export type ReplyOf<K extends CommandName> = K extends keyof PageReplies
  ? PageReplies[K]
  : K extends StoredRowReplies
    ? WithIds<Owned<CommandTypes[K]['reply']>>
    : Owned<CommandTypes[K]['reply']>

/**
 * The commands that answer stored rows of a record the page also sends before it is saved: the
 * record's id may be null as the page sends it, never as a stored row answers it.
 */
type StoredRowReplies =
  | 'get_account'
  | 'get_accounts'
  | 'get_accounts_including_inactive'
  | 'get_product'
  | 'get_products'
  | 'adjust_stock'
  | 'get_stock_history'

/** A reply whose records (or the record itself) carry their stored id. */
type WithIds<T> = T extends (infer E)[]
  ? WithIds<E>[]
  : T extends { id: number | null }
    ? T & { id: number }
    : T

/**
 * The page's types in `PageReplies` stand only for replies the core does not declare yet, and only
 * where they agree with what it does declare of them (a list is a list, a declared member has
 * its declared type). Once a record is declared, its entry here fails the check and goes.
 */
type Misread = {
  [K in keyof PageReplies]: K extends CommandName
    ? HasUndeclared<CommandTypes[K]['reply']> extends true
      ? [Open<CommandTypes[K]['reply']>] extends [PageReplies[K]]
        ? never
        : K
      : K
    : K
}[keyof PageReplies]

/**
 * Names each entry of `PageReplies` that a declared reply overrules or contradicts. It is empty:
 * invoke.typetest.ts fails the type check the day a newly declared record leaves a stand-in here,
 * which then goes, so the page reads that reply as the core declares it.
 */
export type MisreadReplies = Misread
