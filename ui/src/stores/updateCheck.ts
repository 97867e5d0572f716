import { computed, ref } from 'vue'
import { errorText, type ReplyOf } from '@/lib/invoke'
import { maintenanceCommands } from '@/stores/maintenance'
import { version as packageVersion } from '../../package.json'

/** The version this page was built as; the program and its page are released together. */
export const APP_VERSION: string = packageVersion

/** The application's version, as the About view shows it. */
export function appVersion(): Promise<string> {
  return Promise.resolve(APP_VERSION)
}

/**
 * Opens a web address with the system's default browser: the program's window hands every
 * request for a new window to the desktop's handler. Only web addresses are opened.
 */
export function openExternal(url: string | null | undefined): boolean {
  if (!url || !/^https?:\/\//i.test(url)) return false
  window.open(url, '_blank', 'noopener,noreferrer')
  return true
}

/** What the core's update check answers. */
export type UpdateInfo = ReplyOf<'check_for_update'>

export const DISMISSED_VERSION_KEY = 'update-dismissed-version'

function readDismissedVersion(): string | null {
  try {
    return window.localStorage.getItem(DISMISSED_VERSION_KEY)
  } catch {
    return null
  }
}

// Shared by the banner and the About view; the dismissed version is read once per page load.
const info = ref<UpdateInfo | null>(null)
const checking = ref(false)
const checkError = ref<string | null>(null)
const dismissedVersion = ref<string | null>(readDismissedVersion())

async function check(): Promise<UpdateInfo | null> {
  checking.value = true
  checkError.value = null
  try {
    const answer = await maintenanceCommands.checkForUpdate()
    info.value = answer
    return answer
  } catch (e) {
    checkError.value = errorText(e)
    return null
  } finally {
    checking.value = false
  }
}

function dismiss(): void {
  if (!info.value) return
  dismissedVersion.value = info.value.latest_version
  try {
    window.localStorage.setItem(DISMISSED_VERSION_KEY, info.value.latest_version)
  } catch {
    // Dismissed for this session only.
  }
}

const showBanner = computed(
  () =>
    info.value?.update_available === true &&
    info.value.latest_version !== dismissedVersion.value,
)

export function useUpdateCheck() {
  return { info, checking, checkError, check, dismiss, showBanner }
}
