export * from '@/types/mileage'
// The area's records as the core declares them.
export type { MileageEntry, MileageEntryInput, MileageGroupSummary, MileageRate, MileageRateInput, MileageSummary, Vehicle, VehicleInput } from '@/generated/commands'
