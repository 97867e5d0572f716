import { invokeCommand } from '@/lib/invoke'
import type { ColumnMapping } from '@/generated/commands'

/** A mapping's `source_index` counts header cells from 0. */
export type { ColumnMapping, DataImportResult, ImportEntityType, ImportTargetField, ImportTemplate, ParsedImportFile } from '@/generated/commands'

/** The spreadsheet import's commands. */
export const dataImportCommands = {
  entityTypes: () => invokeCommand('get_import_entity_types'),
  templates: () => invokeCommand('get_import_templates'),
  targetFields: (entityType: string) =>
    invokeCommand('get_import_target_fields', { entityType }),
  parseFile: (content: string) => invokeCommand('parse_import_file', { content }),
  execute: (entityType: string, content: string, mappings: ColumnMapping[]) =>
    invokeCommand('execute_import', { entityType, content, mappings }),
}
