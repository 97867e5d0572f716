import { getCurrentInstance, nextTick, type Directive } from 'vue'

/**
 * A refused form shows why where the person is looking: the first error it shows is scrolled into
 * view and takes the focus, so the refusal is seen and read out rather than left far above a
 * button that then looks as if it did nothing.
 */

// The error banner of a form, a refusal's line, and a field marked invalid, in page order.
export const ERROR_SELECTOR = '.form-error-banner, .record-error, [role="alert"], [aria-invalid="true"]'

/** Scrolls to and focuses the first error inside `root`; true when there was one. */
export function revealFirstError(root: ParentNode | null | undefined): boolean {
  const first = root?.querySelector<HTMLElement>(ERROR_SELECTOR)
  if (!first) return false
  revealError(first)
  return true
}

/** Scrolls `el` into view and focuses it; a message that is not a control takes the focus as text. */
export function revealError(el: HTMLElement): void {
  if (!el.matches('input, select, textarea, button, [tabindex]')) el.setAttribute('tabindex', '-1')
  // The focus moves without a jump of its own; the scroll centres the error instead.
  el.focus({ preventScroll: true })
  el.scrollIntoView?.({ block: 'center' })
}

/**
 * For a component's setup: a function that, once the refusal has been drawn, reveals the first
 * error the component's own screen shows.
 */
export function errorRevealer(): () => void {
  const view = getCurrentInstance()
  return () =>
    void nextTick(() => {
      const root: unknown = view?.proxy?.$el
      if (root instanceof Element) revealFirstError(root)
    })
}

/**
 * For a refusal line a screen draws itself (`<p v-if="error" v-reveal-error="error">`): revealed
 * when it appears, and again whenever it says something new, as the shared form errors are.
 */
export const vRevealError: Directive<HTMLElement, unknown> = {
  mounted(el) {
    revealError(el)
  },
  updated(el, binding) {
    if (binding.value !== binding.oldValue) revealError(el)
  },
}
