// Types of page-imports.mjs, for the page's test of it.
export const lowerFloors: string[]
export const upperFloors: string[]
export function importsOf(text: string): string[]
export function resolveImport(name: string, fromFile: string, srcDir: string, exists?: (path: string) => boolean): string | null
export function circlesOf(graph: Map<string, string[]>): string[][]
export function floorBreaches(graph: Map<string, string[]>): [string, string][]
export function graphOf(srcDir: string): Map<string, string[]>
export function problemsOf(graph: Map<string, string[]>): string[]
