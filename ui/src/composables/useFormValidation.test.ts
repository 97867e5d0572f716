import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { ref } from 'vue'
import { useFormValidation } from './useFormValidation'
import FormErrorBanner from '@/components/FormErrorBanner.vue'

describe('useFormValidation', () => {
  it('shows errors only after a submit attempt and follows the form afterwards', () => {
    const name = ref('')
    const { attemptedSubmit, validationErrors, validateOnSubmit, reset } = useFormValidation(() =>
      name.value ? [] : ['Name is required'],
    )
    expect(validationErrors.value).toEqual([])
    expect(validateOnSubmit()).toBe(false)
    expect(attemptedSubmit.value).toBe(true)
    expect(validationErrors.value).toEqual(['Name is required'])
    name.value = 'Acme'
    expect(validationErrors.value).toEqual([])
    expect(validateOnSubmit()).toBe(true)
    name.value = ''
    reset()
    expect(validationErrors.value).toEqual([])
  })
})

describe('FormErrorBanner', () => {
  it('shows the heading over one bullet per error', () => {
    const w = mount(FormErrorBanner, { props: { errors: ['Name is required', 'Date is required'] } })
    expect(w.find('p').text()).toBe('Please fix the following errors:')
    expect(w.findAll('li').map((li) => li.text())).toEqual(['Name is required', 'Date is required'])
  })

  it('shows nothing for no errors', () => {
    const w = mount(FormErrorBanner, { props: { errors: [] } })
    expect(w.find('[role="alert"]').exists()).toBe(false)
  })
})
