import { computed, ref } from 'vue'

export type DisplaySize = 'standard' | 'large' | 'larger'

export interface DisplaySizeOption {
  value: DisplaySize
  label: string
  hint: string
}

export const DISPLAY_SIZE_KEY = 'zendrik.display.size'

export const displaySizeOptions: readonly DisplaySizeOption[] = [
  { value: 'standard', label: 'Standard', hint: 'The default' },
  { value: 'large', label: 'Large', hint: 'About 12% bigger' },
  { value: 'larger', label: 'Larger', hint: 'About 25% bigger' },
]

const rootFontPx: Record<DisplaySize, number> = { standard: 16, large: 18, larger: 20 }

export function isDisplaySize(value: unknown): value is DisplaySize {
  return value === 'standard' || value === 'large' || value === 'larger'
}

/** The stored size; anything missing, unreadable or unknown is "standard". */
export function readStoredDisplaySize(): DisplaySize {
  try {
    const stored = window.localStorage.getItem(DISPLAY_SIZE_KEY)
    return isDisplaySize(stored) ? stored : 'standard'
  } catch {
    return 'standard'
  }
}

export function rootFontSizeFor(size: DisplaySize): number {
  return rootFontPx[size]
}

function applyToDocument(size: DisplaySize): void {
  document.documentElement.style.fontSize = `${rootFontPx[size]}px`
}

const current = ref<DisplaySize>('standard')

/**
 * Reads the stored size and applies it to the root element. Runs once before the page is
 * created, so the first paint already has the user's size.
 */
export function initDisplaySize(): DisplaySize {
  current.value = readStoredDisplaySize()
  applyToDocument(current.value)
  return current.value
}

export function useDisplaySize() {
  const displaySize = computed<DisplaySize>({
    get: () => current.value,
    set: (size) => {
      if (!isDisplaySize(size)) return
      current.value = size
      applyToDocument(size)
      try {
        window.localStorage.setItem(DISPLAY_SIZE_KEY, size)
      } catch {
        // A size that cannot be remembered still applies for this session.
      }
    },
  })
  return { displaySize, options: displaySizeOptions }
}
