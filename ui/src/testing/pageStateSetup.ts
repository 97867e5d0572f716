/**
 * Set-up of every unit-test project whose files share a worker: page-wide state that a file may
 * leave behind is cleared before the next file starts. The dialog queue lives as long as the
 * page, so a message an earlier file left unanswered would otherwise be the first thing a later
 * file's screen shows; what one screen hands another through the browser's storage (the time a
 * project sends to a new invoice) would fill a later file's form.
 */
import { dialogQueue } from '@/stores/dialogs'

dialogQueue.splice(0)
// Files that run outside a page (no jsdom) have no storage.
globalThis.sessionStorage?.clear()
globalThis.localStorage?.clear()
