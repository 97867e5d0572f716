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
import { vi } from 'vitest'
import { errorText } from '@/lib/errors'

export const invoke = vi.fn()
export const remoteCall = vi.fn()
export const isHostedMode = vi.fn(() => false)

export const invokeModule = {
  invokeCommand: invoke,
  invokeRemote: remoteCall,
  setHostedMode: vi.fn(),
  isHostedMode,
  takeRevokedMessage: vi.fn(() => null),
  errorText,
} satisfies Partial<typeof import('@/lib/invoke')>
