/**
 * Set-up of the "transport" unit-test project: files there test the real routing of
 * '@/lib/invoke' (hosted mode, the remote connection) over the one stand-in of ./transportMock,
 * installed here once for the worker. Set-up files run before each test file: the stand-in and
 * the routing's own state are reset so no file starts hosted or with the answers of the one
 * before it.
 */
import { vi } from 'vitest'
import { callCore, hasDesktopBridge, transportModule } from './transportMock'
// After the stand-in: loading the routing loads the transport, whose mock hands the stand-in out.
import { setHostedMode, takeRevokedMessage } from '@/lib/invoke'

vi.mock('@/lib/transport', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/lib/transport')>()),
  ...transportModule,
}))

callCore.mockReset()
hasDesktopBridge.mockReset()
hasDesktopBridge.mockReturnValue(true)
setHostedMode(false)
takeRevokedMessage()
