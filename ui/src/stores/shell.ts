import { defineStore } from 'pinia'
import { nextTick, ref, watch } from 'vue'
import { callCore } from '@/lib/transport'
import { useAuthStore } from '@/stores/auth'
import { useDatabaseHealth } from '@/stores/databaseHealth'
import { useUpdateCheck } from '@/stores/updateCheck'

/** The name with which every new company file starts; such a company gets the first-run set-up. */
export const NEW_COMPANY_NAME = 'My Company'

interface StartupSettings {
  company_name?: unknown
  accountant_copy_of?: unknown
}

/**
 * What the root shows and the few facts it learns at start: whether start-up has finished,
 * whether the first-run set-up is due, and whether the open company is an accountant's copy.
 */
export const useShellStore = defineStore('shell', () => {
  const ready = ref(false)
  const welcome = ref(false)
  /** The copy marker ("{business}, exported {time}") of an accountant's copy, else null. */
  const accountantCopyOf = ref<string | null>(null)

  let started = false

  // Sent to this machine's core directly: at start the page never works in a hosted company, and
  // what is asked about is the local company file.
  async function readCompany(offerWelcome: boolean): Promise<void> {
    try {
      const settings = await callCore<StartupSettings | null>('get_company_settings')
      if (offerWelcome && settings?.company_name === NEW_COMPANY_NAME) welcome.value = true
      const marker = settings?.accountant_copy_of
      accountantCopyOf.value = typeof marker === 'string' && marker !== '' ? marker : null
    } catch (e) {
      console.warn('Failed to check company settings:', e)
    }
  }

  /** Runs once per page load, when the root is mounted. */
  async function start(): Promise<void> {
    if (started) return
    started = true
    const auth = useAuthStore()
    await auth.fetchStatus()
    const unlocked = !auth.isLocked
    if (unlocked) await readCompany(true)
    ready.value = true
    if (unlocked) {
      // After the frame's first render: the reads its parts send as they appear (the company's
      // settings among them) then go out together and are answered once (lib/transport).
      void nextTick(() => {
        void useUpdateCheck().check()
        void useDatabaseHealth().checkQuietly()
      })
      return
    }
    // Started locked: the start-up checks are not repeated after unlocking, but the copy banner
    // still needs to know what kind of company is open.
    const stop = watch(
      () => auth.isLocked,
      (locked) => {
        if (locked) return
        stop()
        void readCompany(false)
      },
    )
  }

  function closeWelcome(): void {
    welcome.value = false
  }

  return { ready, welcome, accountantCopyOf, start, closeWelcome }
})
