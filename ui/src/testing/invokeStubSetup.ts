/**
 * Set-up of the "stubbed" unit-test project: every file there talks to the core through the one
 * stand-in of ./invokeMock, installed here once for the worker instead of by each file, so the
 * files can share a worker (a module mock made by a file cannot replace a module that an earlier
 * file of the same worker already loaded). Set-up files run before each test file: the stand-ins
 * are reset here so no file sees the answers of the one before it.
 */
import { vi } from 'vitest'
import { invoke, invokeModule, isHostedMode, remoteCall, setHostedMode } from './invokeMock'
import { callCore, hasDesktopBridge, transportModule } from './transportMock'

vi.mock('@/lib/invoke', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/lib/invoke')>()),
  ...invokeModule,
}))
// The few callers of `callCore` itself (the start-up settings check) meet the transport stand-in.
vi.mock('@/lib/transport', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/lib/transport')>()),
  ...transportModule,
}))

invoke.mockReset()
remoteCall.mockReset()
isHostedMode.mockReset()
isHostedMode.mockReturnValue(false)
setHostedMode.mockReset()
callCore.mockReset()
hasDesktopBridge.mockReset()
hasDesktopBridge.mockReturnValue(true)
