/**
 * The stand-in for '@/lib/invoke' in the view tests. A test file replaces the module with
 *
 *   vi.mock('@/lib/invoke', () => import('@/testing/invokeMock').then((m) => m.invokeModule))
 *
 * and answers `invoke` (and, for hosted calls, `remoteCall`) itself, usually through
 * answerFrom in ./commandCore. Errors are worded by the page's own errorText.
 *
 * This file must not import '@/lib/invoke', directly or through anything else: it is loaded while
 * that module is being replaced.
 */
import { vi } from 'vitest'
import { errorText } from '@/lib/errors'

export const invoke = vi.fn()
export const remoteCall = vi.fn()

export const invokeModule = {
  invokeCommand: invoke,
  invokeRemote: remoteCall,
  setHostedMode: vi.fn(),
  takeRevokedMessage: vi.fn(() => null),
  errorText,
} satisfies Partial<typeof import('@/lib/invoke')>
