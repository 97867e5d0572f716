import { getCurrentInstance, onBeforeUnmount, onMounted, reactive, ref, type Ref } from 'vue'
import { onBeforeRouteLeave } from 'vue-router'

/**
 * The question a form asks when it is left with changes not saved. One shows at a time; the
 * frame's LeaveQuestion shows it with the program's confirmation dialog.
 */
export const leaveQuestion = reactive<{ open: boolean; answer: ((leave: boolean) => void) | null }>({
  open: false,
  answer: null,
})

/** Shows the question; settles true to leave and discard, false to stay on the form. */
export function askToLeave(): Promise<boolean> {
  // A second way out taken while the question shows (Back pressed again) replaces the first,
  // which stays.
  leaveQuestion.answer?.(false)
  return new Promise<boolean>((resolve) => {
    const answer = (leave: boolean) => {
      if (leaveQuestion.answer !== answer) return
      leaveQuestion.open = false
      leaveQuestion.answer = null
      resolve(leave)
    }
    leaveQuestion.answer = answer
    leaveQuestion.open = true
  })
}

export interface LeaveGuard {
  /** Whether something was typed or chosen on the form since it opened or was last saved. */
  edited: Ref<boolean>
  /** Counts an edit the form's fields do not announce themselves. */
  touch(): void
  /** The form's changes are saved (or deliberately dropped): leaving asks nothing until the next edit. */
  release(): void
}

/**
 * Keeps a form's typing from being dropped by leaving it: through the page (the side menu, a link,
 * Back) the form asks first, and closing or reloading the window gets the browser's own question.
 * An edit is what the person does in the form (an input or change event from its fields), never
 * what the form fills in itself while it reads its record, so an opened form that nobody touched
 * is left without a question, and so is a form its own save moves on from (`saving`). The route
 * table keeps no guard: the form itself asks.
 */
export function useLeaveGuard(options: { saving?: () => boolean } = {}): LeaveGuard {
  const edited = ref(false)
  const instance = getCurrentInstance()

  const touch = (): void => {
    edited.value = true
  }
  // An edit in the form as it is drawn now (a form whose load failed shows another element). A
  // dialog opened over the form does its own work and guards its own typing (AppModal).
  const noteEdit = (event: Event): void => {
    const root: unknown = instance?.proxy?.$el
    const target = event.target
    if (!(root instanceof Element) || !(target instanceof Element) || !root.contains(target)) return
    if (target.closest('.app-modal-backdrop')) return
    touch()
  }
  const release = (): void => {
    edited.value = false
  }

  function onUnload(event: BeforeUnloadEvent): void {
    if (!edited.value) return
    event.preventDefault()
    // Older engines ask only when a return value is set.
    event.returnValue = ''
  }

  onMounted(() => {
    document.addEventListener('input', noteEdit, true)
    document.addEventListener('change', noteEdit, true)
    window.addEventListener('beforeunload', onUnload)
  })

  onBeforeUnmount(() => {
    document.removeEventListener('input', noteEdit, true)
    document.removeEventListener('change', noteEdit, true)
    window.removeEventListener('beforeunload', onUnload)
  })

  if (instance) {
    onBeforeRouteLeave(async () => {
      // A save that goes on to another screen once it is done leaves with nothing unsaved.
      if (!edited.value || options.saving?.()) return true
      const leave = await askToLeave()
      if (leave) release()
      return leave
    })
  }

  return { edited, touch, release }
}
