import { defineStore } from 'pinia'
import { ref } from 'vue'
import { invokeCommand, setHostedMode } from '@/lib/invoke'

export const DISCONNECT_QUESTION =
  'Disconnect from the host? Unsaved edits on this screen are dropped.'

/** This machine's pairing with a host, as `client_profile` answers it. */
export interface ClientProfile {
  address: string
  last_login?: string | null
  [key: string]: unknown
}

/**
 * The page's side of a connection to a company hosted on another machine. While `connected`,
 * the hosted-mode flag of invokeCommand is set and commands travel to the host.
 */
export const useRemoteStore = defineStore('remote', () => {
  const profile = ref<ClientProfile | null>(null)
  const connected = ref(false)
  const displayName = ref('')
  const maintenanceHolder = ref<string | null>(null)
  const busy = ref<Record<string, string>>({})
  const seen = ref(0)
  const lostConnection = ref(false)
  const lostReason = ref<string | null>(null)

  async function loadProfile(): Promise<void> {
    profile.value = (await invokeCommand<ClientProfile | null>('client_profile')) ?? null
  }

  function disconnectLocally(): void {
    connected.value = false
    displayName.value = ''
    busy.value = {}
    maintenanceHolder.value = null
    setHostedMode(false)
  }

  async function disconnect(): Promise<void> {
    await invokeCommand('client_disconnect')
    disconnectLocally()
  }

  /** The user has seen the lost-connection notice and is on the way to the connection settings. */
  function acknowledgeLostConnection(): void {
    lostConnection.value = false
  }

  return {
    profile,
    connected,
    displayName,
    maintenanceHolder,
    busy,
    seen,
    lostConnection,
    lostReason,
    loadProfile,
    disconnect,
    disconnectLocally,
    acknowledgeLostConnection,
  }
})
