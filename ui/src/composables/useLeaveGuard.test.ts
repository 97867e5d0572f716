import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { defineComponent, ref } from 'vue'
import { useRouter } from 'vue-router'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import AppModal from '@/components/AppModal.vue'
import { useLeaveGuard } from './useLeaveGuard'

setUpViewTests()

// A form as the screens build one: fields, a save that moves on to the list, and a dialog of its
// own whose typing is the dialog's business.
const Form = defineComponent({
  components: { AppModal },
  setup() {
    const saving = ref(false)
    const guard = useLeaveGuard({ saving: () => saving.value })
    const router = useRouter()
    const dialog = ref(false)
    async function save() {
      saving.value = true
      try {
        await router.push('/list')
      } finally {
        saving.value = false
      }
    }
    return { guard, save, dialog }
  },
  template: `<form>
    <input data-testid="name" />
    <select data-testid="kind"><option>a</option><option>b</option></select>
    <button type="button" data-testid="save" @click="save">Save</button>
    <button type="button" data-testid="note" @click="dialog = true">Note</button>
    <AppModal v-if="dialog" title="Note" @close="dialog = false"><input data-testid="note-text" /></AppModal>
  </form>`,
})

async function openForm() {
  return mountView('/form', [
    { path: '/form', component: Form },
    { path: '/list', component: stand('The list') },
  ], { from: '/list' })
}

const question = () => document.querySelector('[data-testid="leave-form-dialog"]')

function answer(label: 'Leave' | 'Cancel') {
  const button = [...question()!.querySelectorAll('button')].find((b) => b.textContent?.trim() === label)!
  button.click()
}

describe('leaving a form', () => {
  it.each([
    ['typed in', (w: Awaited<ReturnType<typeof openForm>>['wrapper']) => w.get('[data-testid="name"]').setValue('Acme')],
    ['chose in', (w: Awaited<ReturnType<typeof openForm>>['wrapper']) => w.get('[data-testid="kind"]').setValue('b')],
  ])('asks when something was %s, stays on Cancel and leaves on Leave', async (_, edit) => {
    const { wrapper, router } = await openForm()
    await edit(wrapper)
    void router.push('/list')
    await flushPromises()
    expect(question()).not.toBeNull()
    answer('Cancel')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/form')
    expect(question()).toBeNull()

    router.back()
    await flushPromises()
    answer('Leave')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/list')
    expect(wrapper.text()).toContain('The list')
  })

  it('leaves without a question when nothing was touched, or when its save moves on', async () => {
    const untouched = await openForm()
    await untouched.router.push('/list')
    expect(untouched.router.currentRoute.value.path).toBe('/list')
    expect(question()).toBeNull()
    untouched.wrapper.unmount()

    const saved = await openForm()
    await saved.wrapper.get('[data-testid="name"]').setValue('Acme')
    await saved.wrapper.get('[data-testid="save"]').trigger('click')
    await flushPromises()
    expect(saved.router.currentRoute.value.path).toBe('/list')
    expect(question()).toBeNull()
  })

  it('does not count typing in a dialog over the form as an edit of the form', async () => {
    const { wrapper, router } = await openForm()
    await wrapper.get('[data-testid="note"]').trigger('click')
    await wrapper.get('[data-testid="note-text"]').setValue('call back')
    await router.push('/list')
    expect(router.currentRoute.value.path).toBe('/list')
  })

  it('has the window ask before it closes only while there are unsaved edits', async () => {
    const { wrapper } = await openForm()
    const untouched = new Event('beforeunload', { cancelable: true })
    window.dispatchEvent(untouched)
    expect(untouched.defaultPrevented).toBe(false)
    await wrapper.get('[data-testid="name"]').setValue('Acme')
    const edited = new Event('beforeunload', { cancelable: true })
    window.dispatchEvent(edited)
    expect(edited.defaultPrevented).toBe(true)
  })
})
