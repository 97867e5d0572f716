import { invokeCommand } from '@/lib/invoke'
import type { GroupedImportMapping, ImportProfileInput } from '@/generated/commands'

/** The order-import page's way to the core: the saved mappings, the preview and the run. */
export const orderImportCommands = {
  profiles: () => invokeCommand('get_import_profiles'),
  checkColumns: (id: number, headers: string[]) =>
    invokeCommand('check_import_profile_columns', { id, headers }),
  save: (profile: ImportProfileInput) => invokeCommand('save_import_profile', { profile }),
  remove: (id: number) => invokeCommand('delete_import_profile', { id }),
  preview: (content: string, grouping: GroupedImportMapping) =>
    invokeCommand('preview_grouped_import', { content, mapping: grouping }),
  run: (content: string, grouping: GroupedImportMapping, profileId: number | null) =>
    invokeCommand('run_grouped_import', { content, mapping: grouping, profileId }),
}
