/** The sidebar's remembered state and the few facts it shares with the command palette. */
import { DEFAULT_OPEN_GROUP, isGroupId } from '@/lib/navMenu'

/** Local-storage key of the open menu group: a group id, or "null" when all are closed. */
export const NAV_EXPANDED_KEY = 'zendrik.nav.expanded'

/** Window event that opens the command palette. */
export const OPEN_PALETTE_EVENT = 'open-command-palette'

/**
 * The group to open at start: the stored one (an empty or "null" value meaning all closed), else
 * the group of the current page, else the overview.
 */
export function readOpenGroup(activeGroup: string | null, storage: Storage | null = safeStorage()): string | null {
  let stored: string | null = null
  try {
    stored = storage?.getItem(NAV_EXPANDED_KEY) ?? null
  } catch {
    stored = null
  }
  if (stored === '' || stored === 'null') return null
  // A group that no longer exists counts as nothing stored.
  if (stored !== null && isGroupId(stored)) return stored
  return activeGroup ?? DEFAULT_OPEN_GROUP
}

export function storeOpenGroup(id: string | null, storage: Storage | null = safeStorage()): void {
  try {
    storage?.setItem(NAV_EXPANDED_KEY, id ?? 'null')
  } catch {
    // Remembered for this page load only.
  }
}

function safeStorage(): Storage | null {
  try {
    return window.localStorage
  } catch {
    return null
  }
}

/** "⌘K" on a Mac, "Ctrl K" elsewhere. */
export function shortcutHint(platform: string = platformName()): string {
  return platform.toLowerCase().includes('mac') ? '⌘K' : 'Ctrl K'
}

function platformName(): string {
  if (typeof navigator === 'undefined') return ''
  const data = (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData
  return data?.platform || navigator.platform || ''
}
