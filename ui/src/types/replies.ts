/**
 * The page's own types for replies the core's command table does not declare, by command. Every
 * reply the page reads is declared in the core, so there are none; `invokeCommand` answers a
 * reply the core declares no shape for as `JsonValue`. lib/commands.ts checks any entry against
 * what the table does declare, so one made here goes once its record is declared.
 */
export interface PageReplies {}
