import type { FormMap } from '@/lib/officialForms/filler'

export function standInFieldNames(map: FormMap): { text: string[]; check: string[] }
export function makeStandInForm(
  maps: FormMap | FormMap[],
  options?: { omit?: string[]; xfa?: boolean; title?: string },
): Promise<Uint8Array>
export function standInFormOnce(
  map: FormMap,
  options?: { omit?: string[]; xfa?: boolean; title?: string },
): Promise<Uint8Array>
