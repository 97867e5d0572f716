/**
 * The parts of the first-run set-up whose commands this build carries. An offer whose command
 * belongs to a part of the program not built yet stays hidden rather than failing once chosen;
 * switch its entry on in the change that brings the command.
 */
export interface SetupFeatures {
  /** "Set up a chart of accounts for a non-profit" (`apply_nonprofit_chart`). */
  nonprofitChart: boolean
}

export const setupFeatures: SetupFeatures = {
  nonprofitChart: true,
}
