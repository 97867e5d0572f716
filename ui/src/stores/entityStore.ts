import { ref, type Ref } from 'vue'
import { errorText, invokeCommand, type PageCommand } from '@/lib/invoke'

export interface EntityCommands {
  list: PageCommand
  get: PageCommand
  create: PageCommand
  update: PageCommand
  remove: PageCommand
}

export interface EntityStoreOptions {
  commands: EntityCommands
  /** The argument key under which create and update send the record, e.g. "customer". */
  entityArg: string
  defaultFilter?: Record<string, unknown>
}

export type EntityId = number | string

export interface RemoveManyResult<Id> {
  deleted: number
  failed: { id: Id; error: string }[]
}

function copy<F>(value: F): F {
  return JSON.parse(JSON.stringify(value)) as F
}

/**
 * List-and-record state for one kind of record, built from its five commands. Meant for a setup
 * store: `defineStore('customers', () => createEntityStore<Customer>({ ... }))`.
 * `error` holds the text of the last failure, or null.
 */
export function createEntityStore<T = unknown, Id extends EntityId = number>(options: EntityStoreOptions) {
  const { commands, entityArg, defaultFilter } = options

  const items = ref<T[]>([]) as Ref<T[]>
  const currentItem = ref<T | null>(null) as Ref<T | null>
  const loading = ref(false)
  const error = ref<string | null>(null)

  // Operations overlap (create refreshes the list); loading stays on until the last one ends.
  let running = 0
  async function run<R>(work: () => Promise<R>): Promise<R> {
    running++
    loading.value = true
    error.value = null
    try {
      return await work()
    } catch (e) {
      error.value = errorText(e)
      throw e
    } finally {
      running--
      loading.value = running > 0
    }
  }

  // Lists overlap when a screen asks again before the last answer came (a search typed on); only
  // the answer to the latest request fills the list.
  let latestList = 0

  async function fetchItems(filter?: Record<string, unknown>): Promise<void> {
    const sent = filter ?? (defaultFilter ? copy(defaultFilter) : {})
    const mine = ++latestList
    try {
      await run(async () => {
        const list = await invokeCommand<T[] | null>(commands.list, { filter: sent })
        if (mine === latestList) items.value = list ?? []
      })
    } catch {
      // Already in `error`; a list that fails to load is shown, not thrown.
    }
  }

  function fetchItem(id: Id): Promise<T> {
    return run(async () => {
      const item = await invokeCommand<T>(commands.get, { id })
      currentItem.value = item
      return item
    })
  }

  async function create<R = unknown>(record: Partial<T> | Record<string, unknown>, extra?: Record<string, unknown>): Promise<R> {
    const answer = await run(() => invokeCommand<R>(commands.create, { [entityArg]: record, ...extra }))
    await fetchItems()
    return answer
  }

  /** `extra`: further top-level arguments, such as the version the editor read. */
  async function update<R = unknown>(record: Partial<T> | Record<string, unknown>, extra?: Record<string, unknown>): Promise<R> {
    const answer = await run(() => invokeCommand<R>(commands.update, { [entityArg]: record, ...extra }))
    await fetchItems()
    return answer
  }

  /** Deletes, then lists again unless the caller shows a list of its own and refreshes that. */
  async function remove(id: Id, options: { refresh?: boolean } = {}): Promise<void> {
    await run(() => invokeCommand(commands.remove, { id }))
    if (options.refresh ?? true) await fetchItems()
  }

  async function removeMany(ids: Id[]): Promise<RemoveManyResult<Id>> {
    const result: RemoveManyResult<Id> = { deleted: 0, failed: [] }
    running++
    loading.value = true
    error.value = null
    try {
      for (const id of ids) {
        try {
          await invokeCommand(commands.remove, { id })
          result.deleted++
        } catch (e) {
          result.failed.push({ id, error: errorText(e) })
        }
      }
    } finally {
      running--
      loading.value = running > 0
    }
    await fetchItems()
    return result
  }

  /** Runs another command of the same kind under the store's loading and error state. */
  function runCommand<R = unknown>(name: PageCommand, args: Record<string, unknown>): Promise<R> {
    return run(() => invokeCommand<R>(name, args))
  }

  return { items, currentItem, loading, error, fetchItems, fetchItem, create, update, remove, removeMany, runCommand }
}
