import { invokeCommand } from '@/lib/invoke'
import type { QbwcConnection, QbwcRunResult, QwcFile } from '@/views/settings/webConnectorModel'

/**
 * The Web Connector page's way to the core: reading a program's .qwc file, its connections and
 * their runs. Nothing is kept here; the page holds what it shows.
 */
export const webConnectorCommands = {
  readQwcFile: (content: string) => invokeCommand<QwcFile>('read_qwc_file', { content }),
  connections: async () => (await invokeCommand<QbwcConnection[] | null>('list_qbwc_connections')) ?? [],
  addConnection: (content: string, password: string) =>
    invokeCommand<QbwcConnection>('add_qbwc_connection', { content, password }),
  updateConnection: (args: {
    id: number
    password: string | null
    runEveryMinutes: number | null
    isActive: boolean
  }) => invokeCommand<QbwcConnection>('update_qbwc_connection', args),
  deleteConnection: (id: number) => invokeCommand('delete_qbwc_connection', { id }),
  runConnection: (id: number) => invokeCommand<QbwcRunResult>('run_qbwc_connection', { id }),
}
