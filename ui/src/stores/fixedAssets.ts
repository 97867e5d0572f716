import { invokeCommand } from '@/lib/invoke'
import type { DepreciationRun, DisposalRequest, FixedAsset, ScheduleRow } from '@/views/ledger/fixedAssets'

/**
 * The fixed-asset screen's way to the core: the register, schedules, monthly runs and disposal.
 * Nothing is kept here; the screen reloads the register after every change.
 */
export const fixedAssetCommands = {
  list: async () => (await invokeCommand<FixedAsset[] | null>('list_fixed_assets')) ?? [],
  schedule: async (asset: FixedAsset) =>
    (await invokeCommand<ScheduleRow[] | null>('get_depreciation_schedule', { asset })) ?? [],
  save: (asset: FixedAsset) => invokeCommand<number>('save_fixed_asset', { asset }),
  remove: (id: number) => invokeCommand('delete_fixed_asset', { id }),
  postThrough: (throughDate: string) => invokeCommand<DepreciationRun>('post_depreciation', { throughDate }),
  undoLastMonth: () => invokeCommand<string | null>('undo_last_depreciation'),
  dispose: (request: DisposalRequest) => invokeCommand<number>('dispose_fixed_asset', { request }),
  undoDisposal: (assetId: number) => invokeCommand('undo_asset_disposal', { assetId }),
}
