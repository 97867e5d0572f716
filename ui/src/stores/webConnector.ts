import { invokeCommand } from '@/lib/invoke'
import type { QbwcConnection, QbwcRunResult, QwcFile } from '@/types/webConnector'

/**
 * The Web Connector page's way to the core: reading a program's .qwc file, its connections and
 * their runs. Nothing is kept here; the page holds what it shows.
 */
export const webConnectorCommands = {
  readQwcFile: (content: string) => invokeCommand('read_qwc_file', { content }),
  connections: async () => (await invokeCommand('list_qbwc_connections')) ?? [],
  addConnection: (content: string, password: string) =>
    invokeCommand('add_qbwc_connection', { content, password }),
  updateConnection: (args: {
    id: number
    password: string | null
    runEveryMinutes: number | null
    isActive: boolean
  }) => invokeCommand('update_qbwc_connection', args),
  deleteConnection: (id: number) => invokeCommand('delete_qbwc_connection', { id }),
  runConnection: (id: number) => invokeCommand('run_qbwc_connection', { id }),
}

declare module '@/types/replies' {
  interface PageReplies {
    add_qbwc_connection: QbwcConnection
    list_qbwc_connections: QbwcConnection[]
    read_qwc_file: QwcFile
    run_qbwc_connection: QbwcRunResult
    update_qbwc_connection: QbwcConnection
  }
}
