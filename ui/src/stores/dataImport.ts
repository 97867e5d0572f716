import { invokeCommand } from '@/lib/invoke'

/** A file column sent to a target field; `source_index` counts header cells from 0. */
export interface ColumnMapping {
  source_index: number
  source_header: string
  target_field: string
}

export interface ImportTargetField {
  key: string
  label: string
  required: boolean
}

export interface ImportEntityType {
  id: string
  label: string
  fields: ImportTargetField[]
}

export interface ImportTemplate {
  id: string
  vendor_name: string
  entity_type: string
  header_mappings: ColumnMapping[]
}

export interface ParsedImportFile {
  headers: string[]
  rows: string[][]
  total_rows: number
  suggested_entity: string | null
  suggested_source: string | null
  suggested_mappings: ColumnMapping[]
}

export interface ImportRowError {
  row: number
  message: string
}

export interface DataImportResult {
  entity_type: string
  total_rows: number
  imported: number
  skipped: number
  errors: ImportRowError[]
}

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
