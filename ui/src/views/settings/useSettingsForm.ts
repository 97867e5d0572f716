import { reactive, ref } from 'vue'
import { settingsCommands } from '@/stores/settings'
import { useTerminology } from '@/composables/useTerminology'
import { announceCompanySettingsSaved } from '@/components/shell/companyCard'
import { ask, notify } from '@/stores/dialogs'
import {
  entityTypeQuestion,
  entityTypeWarning,
  startingSettings,
  type CompanySettings,
} from './settingsModel'

/**
 * The settings page's copy of the company settings, shared by its four forms (company,
 * invoicing, late fees, reminders). Every form sends the whole copy, so an edit made on another
 * tab and not yet saved goes with it.
 */
export function useSettingsForm() {
  const settings = reactive<CompanySettings>(startingSettings())
  /** The entity type loaded or last saved; none until the settings arrive. */
  const rememberedEntityType = ref<string | null>(null)
  const saving = ref(false)
  const loaded = ref(false)

  /** Replaces the copy whole with the stored settings. */
  async function load(): Promise<boolean> {
    try {
      const stored = await settingsCommands.companySettings()
      for (const key of Object.keys(settings)) delete settings[key]
      Object.assign(settings, stored)
      rememberedEntityType.value = stored.entity_type
      loaded.value = true
      return true
    } catch (e) {
      console.error('Failed to load company settings:', e)
      return false
    }
  }

  async function save(): Promise<boolean> {
    if (saving.value) return false
    const warning = entityTypeWarning(rememberedEntityType.value, settings.entity_type)
    if (warning && !(await ask(entityTypeQuestion(warning)))) return false
    saving.value = true
    try {
      await settingsCommands.saveCompanySettings({ ...settings })
      rememberedEntityType.value = settings.entity_type
      void useTerminology().refresh()
      // The frame shows the company's name and fiscal year too.
      announceCompanySettingsSaved()
      notify('Settings saved successfully!')
      return true
    } catch (e) {
      console.error('Failed to save settings:', e)
      notify('Failed to save settings. Please try again.')
      return false
    } finally {
      saving.value = false
    }
  }

  return { settings, rememberedEntityType, saving, loaded, load, save }
}

export type SettingsForm = ReturnType<typeof useSettingsForm>
