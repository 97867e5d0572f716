import { reactive } from 'vue'

export type DialogKind = 'notify' | 'ask'

export interface PendingDialog {
  id: number
  kind: DialogKind
  message: string
  settle: (answer: boolean) => void
}

// One queue for the page's lifetime; AppDialogs shows its head.
export const dialogQueue: PendingDialog[] = reactive([])

let lastId = 0

function messageText(message: unknown): string {
  if (message === undefined) return ''
  try {
    return String(message)
  } catch {
    // An object without a usable text form (no prototype, a throwing toString).
    return Object.prototype.toString.call(message)
  }
}

function enqueue(kind: DialogKind, message: unknown): Promise<boolean> {
  return new Promise<boolean>((resolve) => {
    lastId += 1
    dialogQueue.push({ id: lastId, kind, message: messageText(message), settle: resolve })
  })
}

/** Queues a message; returns at once, like the browser's alert. */
export function notify(message?: unknown): void {
  void enqueue('notify', message)
}

/** Queues a question; the promise settles to true for "OK" and false for "Cancel" or Escape. */
export function ask(message?: unknown): Promise<boolean> {
  return enqueue('ask', message)
}

/** Answers the dialog on show and moves on to the next. A message is always answered true. */
export function settleCurrentDialog(answer: boolean): void {
  const current = dialogQueue.shift()
  if (!current) return
  current.settle(current.kind === 'notify' ? true : answer)
}

/**
 * Replaces the web view's own alert and confirm, which the desktop window does not show. Callers
 * of confirm get a promise and must await it.
 */
export function installWindowDialogs(target: Window = window): void {
  target.alert = (message?: unknown) => notify(message)
  target.confirm = ((message?: unknown) => ask(message)) as unknown as Window['confirm']
}
