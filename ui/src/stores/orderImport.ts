import { invokeCommand } from '@/lib/invoke'
import type {
  GroupedImportResult,
  GroupedImportMapping,
  GroupedPreviewReply,
  ImportProfile,
} from '@/views/settings/orderImport/orderImportModel'

/** The order-import page's way to the core: the saved mappings, the preview and the run. */
export const orderImportCommands = {
  profiles: () => invokeCommand<ImportProfile[]>('get_import_profiles'),
  checkColumns: (id: number, headers: string[]) =>
    invokeCommand<string[]>('check_import_profile_columns', { id, headers }),
  save: (profile: ImportProfile) => invokeCommand<number>('save_import_profile', { profile }),
  remove: (id: number) => invokeCommand<null>('delete_import_profile', { id }),
  preview: (content: string, grouping: GroupedImportMapping) =>
    invokeCommand<GroupedPreviewReply>('preview_grouped_import', { content, mapping: grouping }),
  run: (content: string, grouping: GroupedImportMapping, profileId: number | null) =>
    invokeCommand<GroupedImportResult>('run_grouped_import', { content, mapping: grouping, profileId }),
}
