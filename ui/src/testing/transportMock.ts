/**
 * The stand-in for this machine's core below '@/lib/invoke': `callCore` of '@/lib/transport'.
 * A test file that imports from here runs with it in place: in the "transport" project (the real
 * routing of '@/lib/invoke' on top of it, set up by ./transportStubSetup) or, when the file also
 * imports ./invokeMock, in the "stubbed" project, for code that calls `callCore` directly. Either
 * set-up file puts it in place once per worker and resets it before each file; the file answers
 * it itself.
 *
 * Like ./invokeMock, this file must not import the module it replaces.
 */
import { vi, type Mock } from 'vitest'

// Kept on the global object for the reason ./invokeMock gives: a module loaded by an earlier file
// of the worker still calls the stand-in it was given then.
const holder = globalThis as typeof globalThis & { __velquornCoreStandIn?: Mock; __velquornBridgeStandIn?: Mock<() => boolean> }
export const callCore = (holder.__velquornCoreStandIn ??= vi.fn())
/**
 * Whether the page is in the program's own window. The screens' tests run as there (true) unless a
 * test says otherwise; in a browser, saves are downloads and PDFs open in tabs (lib/browserFiles).
 */
export const hasDesktopBridge = (holder.__velquornBridgeStandIn ??= vi.fn(() => true))

export const transportModule = { callCore, hasDesktopBridge } satisfies Partial<typeof import('@/lib/transport')>
