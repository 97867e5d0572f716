import { TYPING_PAUSE_MS } from '@/composables/useTypedSearch'

/** Waits as a person does after typing into a search field, long enough for it to be sent. */
export function keysRest(): Promise<void> {
  return new Promise((rest) => setTimeout(rest, TYPING_PAUSE_MS + 20))
}
