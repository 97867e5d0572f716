import { DISCONNECT_QUESTION, useRemoteStore } from '@/stores/remote'
import { ask } from '@/stores/dialogs'

/**
 * Leaves the host's company once the person agrees. If the host cannot be told, this machine lets
 * go of the session on its own: the person asked to leave, and a host out of reach must not keep
 * them in.
 */
export async function askToDisconnect(remote: ReturnType<typeof useRemoteStore>): Promise<void> {
  if (!(await ask(DISCONNECT_QUESTION))) return
  try {
    await remote.disconnect()
  } catch (e) {
    console.warn('Failed to disconnect from the host:', e)
    remote.disconnectLocally()
  }
}
