import { ref } from 'vue'

interface Located {
  location_id?: number | null
}

/**
 * One location for a whole document, kept on its lines. A document whose lines sit at different
 * locations is "mixed": it shows no location, and its lines keep theirs until one is picked.
 */
export function useDocumentLocation() {
  const locationId = ref<number | null>(null)
  const mixed = ref(false)

  /** Reads the location the lines share, or marks them mixed. */
  function readFrom(lines: readonly Located[]): void {
    const ids = new Set(lines.map((l) => l.location_id ?? null))
    mixed.value = ids.size > 1
    locationId.value = ids.size === 1 ? [...ids][0] : null
  }

  function pick(id: number | null): void {
    locationId.value = id
    mixed.value = false
  }

  /** The lines at the document's location; mixed lines are left as they are. */
  function applyTo<L extends Located>(lines: readonly L[]): L[] {
    if (mixed.value) return [...lines]
    return lines.map((l) => ({ ...l, location_id: locationId.value }))
  }

  return { locationId, mixed, readFrom, pick, applyTo }
}
