import { invokeCommand } from '@/lib/invoke'
import type { DisposalRequest, FixedAssetForm as FixedAsset } from '@/types/ledger'

/**
 * The fixed-asset screen's way to the core: the register, schedules, monthly runs and disposal.
 * Nothing is kept here; the screen reloads the register after every change.
 */
export const fixedAssetCommands = {
  list: async () => (await invokeCommand('list_fixed_assets')) ?? [],
  schedule: async (asset: FixedAsset) =>
    (await invokeCommand('get_depreciation_schedule', { asset })) ?? [],
  save: (asset: FixedAsset) => invokeCommand('save_fixed_asset', { asset }),
  remove: (id: number) => invokeCommand('delete_fixed_asset', { id }),
  postThrough: (throughDate: string) => invokeCommand('post_depreciation', { throughDate }),
  undoLastMonth: () => invokeCommand('undo_last_depreciation'),
  dispose: (request: DisposalRequest) => invokeCommand('dispose_fixed_asset', { request }),
  undoDisposal: (assetId: number) => invokeCommand('undo_asset_disposal', { assetId }),
}
