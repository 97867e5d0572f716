import { defineStore } from 'pinia'
import { ref } from 'vue'
import {
  invokeCommand,
  invokeHost,
  setHostedMode,
  takeRevokedMessage,
  type CatchUpReply,
  type HostOperationTypes,
} from '@/lib/invoke'
import type { ClientSignedIn, HostProfileView, HostSessionOperation } from '@/generated/commands'
import type { Owned } from '@/lib/invoke'

export const DISCONNECT_QUESTION =
  'Disconnect from the host? Unsaved edits on this screen are dropped.'

export const FORGET_QUESTION =
  'Forget this host? You will need a new pairing code to connect again. The host still lists this machine until revoked there.'

/** How often the page asks the host for what changed since it last asked. */
export const CATCH_UP_INTERVAL_MS = 5_000

/** This machine's pairing with a host, as `client_profile` and `client_pair` answer it. */
export type ClientProfile = Owned<HostProfileView>

/** One change notice of the host's catch-up answer. */
export interface ChangeNotice {
  kind?: unknown
  table?: unknown
  id?: unknown
  holder?: unknown
  [key: string]: unknown
}


export type RowChangedListener = (table: string, id: number | string) => void
export type ReloadListener = () => void

/** The key of one record in the busy map: "invoices:12". */
export function busyKey(table: string, id: number | string): string {
  return `${table}:${id}`
}

function isRecordId(value: unknown): value is number | string {
  return (typeof value === 'number' && Number.isFinite(value)) || (typeof value === 'string' && value !== '')
}

/**
 * The page's side of a connection to a company hosted on another machine. While `connected`,
 * the hosted-mode flag of invokeCommand is set and commands travel to the host. Nothing here is
 * stored: a reloaded page starts local, and no timer runs until the user signs in.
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

  let beatTimer: ReturnType<typeof setInterval> | undefined
  // Each sign-in starts a new session; answers that belong to an ended one are dropped.
  let session = 0
  // A tick does not send a second catch-up while one is unanswered: a slow host would otherwise
  // get a pile of identical requests and hand back the same notices twice.
  let beatInFlightSession = -1
  const rowListeners = new Set<RowChangedListener>()
  const reloadListeners = new Set<ReloadListener>()

  async function loadProfile(): Promise<void> {
    profile.value = (await invokeCommand('client_profile')) ?? null
  }

  async function pair(address: string, code: string, deviceName: string): Promise<ClientProfile | null> {
    const paired = (await invokeCommand('client_pair', { address, code, deviceName })) ?? null
    profile.value = paired
    return paired
  }

  async function forget(): Promise<void> {
    await invokeCommand('client_forget')
    profile.value = null
    disconnectLocally()
  }

  /** One request to the host; rejects with a HostedCommandError carrying the host's message. */
  function call<K extends HostSessionOperation>(command: K, args: HostOperationTypes[K]['args']): Promise<HostOperationTypes[K]['reply']> {
    return invokeHost(command, args)
  }

  async function signIn(login: string, password: string): Promise<Partial<ClientSignedIn>> {
    const reply: Partial<ClientSignedIn> = (await invokeCommand('client_sign_in', { login, password })) ?? {}
    stopBeat()
    session += 1
    const mine = session
    displayName.value = typeof reply.display_name === 'string' ? reply.display_name : ''
    connected.value = true
    lostConnection.value = false
    lostReason.value = null
    takeRevokedMessage()
    seen.value = 0
    busy.value = {}
    maintenanceHolder.value = null
    setHostedMode(true)

    try {
      const described = await call('describe', {})
      const holder = described?.maintenance_holder
      if (mine === session && connected.value) {
        maintenanceHolder.value = typeof holder === 'string' && holder !== '' ? holder : null
      }
    } catch {
      // Without the description the banner simply waits for the next maintenance notice.
    }

    if (mine === session && connected.value) startBeat()
    return reply
  }

  async function disconnect(): Promise<void> {
    await invokeCommand('client_disconnect')
    disconnectLocally()
  }

  function disconnectLocally(): void {
    stopBeat()
    session += 1
    connected.value = false
    displayName.value = ''
    busy.value = {}
    maintenanceHolder.value = null
    setHostedMode(false)
  }

  function applyNotice(notice: ChangeNotice): void {
    const { kind, table, id, holder } = notice
    const hasRecord = typeof table === 'string' && table !== '' && isRecordId(id)
    switch (kind) {
      case 'row_changed':
        if (!hasRecord) return
        for (const listener of [...rowListeners]) {
          try {
            listener(table, id)
          } catch (e) {
            console.error('A change listener failed:', e)
          }
        }
        return
      case 'record_busy':
        if (!hasRecord || typeof holder !== 'string' || holder === '') return
        busy.value = { ...busy.value, [busyKey(table, id)]: holder }
        return
      case 'record_freed': {
        if (!hasRecord) return
        const key = busyKey(table, id)
        if (!Object.hasOwn(busy.value, key)) return
        const next = { ...busy.value }
        delete next[key]
        busy.value = next
        return
      }
      case 'maintenance_on':
        maintenanceHolder.value = typeof holder === 'string' && holder !== '' ? holder : 'an administrator'
        return
      case 'maintenance_off':
        maintenanceHolder.value = null
        return
    }
  }

  function startOver(): void {
    busy.value = {}
    for (const listener of [...reloadListeners]) {
      try {
        listener()
      } catch (e) {
        console.error('A reload listener failed:', e)
      }
    }
  }

  /** One catch-up with the host: takes in its change notices, or ends the connection. */
  async function beatOnce(): Promise<void> {
    if (!connected.value || beatInFlightSession === session) return
    const mine = session
    beatInFlightSession = mine
    let reply: CatchUpReply | null
    try {
      reply = await call('catch_up', { seen: seen.value })
    } catch {
      if (mine !== session) return
      lostConnection.value = true
      lostReason.value = takeRevokedMessage()
      disconnectLocally()
      return
    } finally {
      if (beatInFlightSession === mine) beatInFlightSession = -1
    }
    // The user disconnected or signed in again while the request was out.
    if (mine !== session || !connected.value) return
    if (!reply || typeof reply !== 'object') return

    if (typeof reply.seen === 'number' && Number.isFinite(reply.seen)) seen.value = reply.seen
    if (reply.start_over === true) {
      startOver()
      return
    }
    if (!Array.isArray(reply.notices)) return
    for (const notice of reply.notices) {
      if (notice && typeof notice === 'object') applyNotice(notice as ChangeNotice)
    }
  }

  function startBeat(): void {
    stopBeat()
    beatTimer = setInterval(() => void beatOnce(), CATCH_UP_INTERVAL_MS)
  }

  function stopBeat(): void {
    if (beatTimer !== undefined) clearInterval(beatTimer)
    beatTimer = undefined
  }

  function busyHolder(table: string, id: number | string | null | undefined): string | null {
    if (id === null || id === undefined) return null
    const key = busyKey(table, id)
    return Object.hasOwn(busy.value, key) ? busy.value[key] : null
  }

  function onRowChanged(listener: RowChangedListener): () => void {
    rowListeners.add(listener)
    return () => rowListeners.delete(listener)
  }

  function onReload(listener: ReloadListener): () => void {
    reloadListeners.add(listener)
    return () => reloadListeners.delete(listener)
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
    pair,
    forget,
    signIn,
    disconnect,
    disconnectLocally,
    call,
    startBeat,
    stopBeat,
    beatOnce,
    busyHolder,
    onRowChanged,
    onReload,
    acknowledgeLostConnection,
  }
})
