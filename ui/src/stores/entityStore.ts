import { ref, type Ref } from 'vue'
import { errorText } from '@/lib/invoke'

/**
 * The calls behind one kind of record, each a typed `invokeCommand` of its own command: the list
 * under a filter, one record, and deleting one.
 */
export interface EntityCommands<Row, Item, Filter, Id> {
  list: (filter: Filter) => Promise<Row[] | null>
  get: (id: Id) => Promise<Item>
  remove: (id: Id) => Promise<unknown>
}

export interface EntityStoreOptions<Row, Item, Filter, Id> {
  commands: EntityCommands<Row, Item, Filter, Id>
  /** The filter of a list asked for without one; each list gets its own copy. */
  defaultFilter: Filter
}

export type EntityId = number | string

export interface RemoveManyResult<Id> {
  deleted: number
  failed: { id: Id; error: string }[]
}

// A list without arguments has no filter (undefined), which JSON cannot copy.
function copy<F>(value: F): F {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as F)
}

/**
 * List-and-record state for one kind of record, built from its commands. Meant for a setup
 * store: `defineStore('customers', () => createEntityStore({ commands: { ... }, defaultFilter }))`.
 * `error` holds the text of the last failure, or null.
 */
export function createEntityStore<Row, Item, Filter, Id extends EntityId = number>(
  options: EntityStoreOptions<Row, Item, Filter, Id>,
) {
  const { commands, defaultFilter } = options

  const items = ref<Row[]>([]) as Ref<Row[]>
  const currentItem = ref<Item | null>(null) as Ref<Item | null>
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
  // the answer to the latest request fills the list, or empties it when that request fails, so no
  // rows of an earlier request stand as if they answered it. An earlier request's failure is not
  // this list's: it says nothing.
  let latestList = 0

  async function fetchItems(filter?: Filter): Promise<void> {
    const sent = filter ?? copy(defaultFilter)
    const mine = ++latestList
    try {
      await run(async () => {
        let list: Row[] | null
        try {
          list = await commands.list(sent)
        } catch (e) {
          if (mine !== latestList) return
          items.value = []
          throw e
        }
        if (mine === latestList) items.value = list ?? []
      })
    } catch {
      // Already in `error`; a list that fails to load is shown, not thrown.
    }
  }

  function fetchItem(id: Id): Promise<Item> {
    return run(async () => {
      const item = await commands.get(id)
      currentItem.value = item
      return item
    })
  }

  /** Runs a change (a create, an update) and, once it has gone through, lists again. */
  async function change<R>(work: () => Promise<R>): Promise<R> {
    const answer = await run(work)
    await fetchItems()
    return answer
  }

  /** Deletes, then lists again unless the caller shows a list of its own and refreshes that. */
  async function remove(id: Id, options: { refresh?: boolean } = {}): Promise<void> {
    await run(() => commands.remove(id))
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
          await commands.remove(id)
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

  /** Runs another call of the same kind under the store's loading and error state. */
  const runCommand = run

  return { items, currentItem, loading, error, fetchItems, fetchItem, change, remove, removeMany, runCommand }
}
