/**
 * The stand-in for '@/lib/invoke' in the unit tests. A test file that imports from here runs in
 * the "stubbed" project, whose set-up file (./invokeStubSetup) puts this stand-in in place of the
 * module and resets it before each file; the file answers `invoke` (and, for hosted calls,
 * `remoteCall`) itself, usually through answerFrom in ./commandCore. Errors are worded by the
 * page's own errorText. A file that mocks other modules as well runs isolated and replaces the
 * module itself:
 *
 *   vi.mock('@/lib/invoke', () => import('@/testing/invokeMock').then((m) => m.invokeModule))
 *
 * This file must not import '@/lib/invoke', directly or through anything else: it is loaded while
 * that module is being replaced.
 */
import { vi, type Mock } from 'vitest'
import { errorText } from '@/lib/errors'

// One set of stand-ins for the whole worker, kept on the global object: in a shared worker the
// runner may load this module again for a later file, while a store loaded by an earlier file
// still calls the stand-ins it was given then. Both must be the same functions.
type StandIns = {
  invoke: Mock
  remoteCall: Mock
  isHostedMode: Mock<() => boolean>
  setHostedMode: Mock<(on: boolean) => void>
}
const holder = globalThis as typeof globalThis & { __velquornInvokeStandIns?: StandIns }
const standIns = (holder.__velquornInvokeStandIns ??= {
  invoke: vi.fn(),
  remoteCall: vi.fn(),
  isHostedMode: vi.fn(() => false),
  setHostedMode: vi.fn(),
})

export const invoke = standIns.invoke
export const remoteCall = standIns.remoteCall
export const isHostedMode = standIns.isHostedMode
/** Records the remote connection store switching the routing; the routing itself stays put. */
export const setHostedMode = standIns.setHostedMode

/** The real module's `commandCaller`, which the stand-in takes the place of. */
type CommandCallerOf = (typeof import('@/lib/invoke'))['commandCaller']

export const invokeModule = {
  invokeCommand: invoke,
  // Built on the stand-in, as the real one is built on invokeCommand.
  commandCaller: ((name: string) => (args?: unknown) => invoke(name, args)) as unknown as CommandCallerOf,
  invokeRemote: remoteCall,
  invokeHost: remoteCall,
  setHostedMode,
  isHostedMode,
  takeRevokedMessage: vi.fn(() => null),
  errorText,
} satisfies Partial<typeof import('@/lib/invoke')>
