/**
 * The error of a call routed to a host. `code` is one of the page's own codes ("local_only",
 * "too_large", "bad_answer") or whatever code the host answered with, passed on unchanged.
 */
export class HostedCommandError extends Error {
  code: string

  constructor(code: string, message: string) {
    super(message)
    this.name = 'HostedCommandError'
    this.code = code
  }
}

/**
 * The text to show for a rejected command. Calls to the local core reject with the core's error
 * text itself (a string); hosted calls reject with a HostedCommandError; anything else (a bug in
 * the page) is shown as best we can.
 */
export function errorText(e: unknown): string {
  if (typeof e === 'string') return e
  if (e instanceof Error) return e.message
  if (e === null || e === undefined) return 'Unknown error'
  try {
    return typeof e === 'object' ? JSON.stringify(e) : String(e)
  } catch {
    return String(e)
  }
}
