import { invokeCommand } from '@/lib/invoke'
import { storedRows } from '@/lib/rows'

/**
 * The Web Connector page's way to the core: reading a program's .qwc file, its connections and
 * their runs. Nothing is kept here; the page holds what it shows.
 */
export const webConnectorCommands = {
  readQwcFile: (content: string) => invokeCommand('read_qwc_file', { content }),
  connections: async () => storedRows(await invokeCommand('list_qbwc_connections')),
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
