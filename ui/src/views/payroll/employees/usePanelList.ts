import { onMounted, ref, type Ref } from 'vue'

/**
 * The list of one panel of the employee form: loaded when the panel opens and again after each
 * change it makes. A list that fails to load shows as empty (`onFailure` may log why).
 */
export function usePanelList<T>(fetch: () => Promise<T[] | null>, onFailure?: (e: unknown) => void) {
  const rows = ref([]) as Ref<T[]>
  async function load(): Promise<void> {
    try {
      rows.value = (await fetch()) ?? []
    } catch (e) {
      onFailure?.(e)
      rows.value = []
    }
  }
  onMounted(load)
  return { rows, load }
}
