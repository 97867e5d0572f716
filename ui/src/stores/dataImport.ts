import { invokeCommand, type Owned } from '@/lib/invoke'
import type {
  ColumnMapping as ColumnMappingRecord,
  ImportTargetField as ImportTargetFieldRecord,
  ImportEntityType as ImportEntityTypeRecord,
  ImportTemplate as ImportTemplateRecord,
  ParsedImportFile as ParsedImportFileRecord,
  ImportRowError as ImportRowErrorRecord,
  DataImportResult as DataImportResultRecord,
} from '@/generated/commands'

/** A file column sent to a target field; `source_index` counts header cells from 0. */
export type ColumnMapping = Owned<ColumnMappingRecord>

export type ImportTargetField = Owned<ImportTargetFieldRecord>

export type ImportEntityType = Owned<ImportEntityTypeRecord>

export type ImportTemplate = Owned<ImportTemplateRecord>

export type ParsedImportFile = Owned<ParsedImportFileRecord>

export type ImportRowError = Owned<ImportRowErrorRecord>

export type DataImportResult = Owned<DataImportResultRecord>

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
