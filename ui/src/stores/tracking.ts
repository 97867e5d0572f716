import { ref } from 'vue'
import { defineStore } from 'pinia'
import { invokeCommand } from '@/lib/invoke'
import { storeActions } from './storeActions'
import type { ClassInput, LocationInput, LocationListRow } from '@/generated/commands'

/** One row of the class list, in tree order (by `full_name`). */
export interface ClassListItem {
  id: number
  name: string
  description: string | null
  parent_id: number | null
  parent_name: string | null
  is_active: boolean
  /** How many classes sit above it; 0 at the top. */
  depth: number
  /** The names from the top class down to this one, joined by " > ". */
  full_name: string
}

/** A class as stored; `id` is left out when creating one. */
export type TrackingClass = ClassInput

export interface ClassFilter {
  search?: string
  is_active?: boolean
  parent_id?: number
}

/** One row of the location list, by name. */
export type LocationListItem = LocationListRow

/** A location as stored; `id` is left out when creating one. */
export type TrackingLocation = LocationInput

export interface LocationFilter {
  search?: string
  is_active?: boolean
}

/**
 * The company's classes and locations for the two settings screens. One `loading` flag and one
 * `error` for every action: a list load keeps the previous list and leaves its failure in
 * `error` (throwing it too when asked to); every other action stores its failure and throws it. A change lists everything again,
 * active and inactive, whatever filter the screen last asked for.
 */
export const useTrackingStore = defineStore('tracking', () => {
  const classes = ref<ClassListItem[]>([])
  const currentClass = ref<TrackingClass | null>(null)
  const locations = ref<LocationListItem[]>([])
  const currentLocation = ref<TrackingLocation | null>(null)
  const { loading, error, run } = storeActions()

  const call = invokeCommand

  // A screen lists again as its search is typed; only the answer to the latest request fills the
  // list. `rethrow` hands a failure to a screen that shows it in place of the list.
  let latestClasses = 0
  let latestLocations = 0

  const fetchClasses = (filter: ClassFilter = {}, rethrow = false): Promise<void> => {
    const mine = ++latestClasses
    return run(async () => {
      const rows = (await call('get_classes', { filter })) ?? []
      if (mine === latestClasses) classes.value = rows
    }, rethrow) as Promise<void>
  }

  const fetchClass = (id: number): Promise<TrackingClass> =>
    run(async () => (currentClass.value = await call('get_class', { id })), true) as Promise<TrackingClass>

  const createClass = (record: TrackingClass): Promise<number> =>
    run(async () => {
      const id = await call('create_class', { class: record })
      await fetchClasses()
      return id
    }, true) as Promise<number>

  const updateClass = (record: TrackingClass): Promise<void> =>
    run(async () => {
      await call('update_class', { class: record })
      await fetchClasses()
    }, true) as Promise<void>

  const deleteClass = (id: number): Promise<void> =>
    run(async () => {
      await call('delete_class', { id })
      await fetchClasses()
    }, true) as Promise<void>

  const fetchLocations = (filter: LocationFilter = {}, rethrow = false): Promise<void> => {
    const mine = ++latestLocations
    return run(async () => {
      const rows = (await call('get_locations', { filter })) ?? []
      if (mine === latestLocations) locations.value = rows
    }, rethrow) as Promise<void>
  }

  const fetchLocation = (id: number): Promise<TrackingLocation> =>
    run(
      async () => (currentLocation.value = await call('get_location', { id })),
      true,
    ) as Promise<TrackingLocation>

  const createLocation = (record: TrackingLocation): Promise<number> =>
    run(async () => {
      const id = await call('create_location', { location: record })
      await fetchLocations()
      return id
    }, true) as Promise<number>

  const updateLocation = (record: TrackingLocation): Promise<void> =>
    run(async () => {
      await call('update_location', { location: record })
      await fetchLocations()
    }, true) as Promise<void>

  const deleteLocation = (id: number): Promise<void> =>
    run(async () => {
      await call('delete_location', { id })
      await fetchLocations()
    }, true) as Promise<void>

  return {
    classes,
    currentClass,
    locations,
    currentLocation,
    loading,
    error,
    fetchClasses,
    fetchClass,
    createClass,
    updateClass,
    deleteClass,
    fetchLocations,
    fetchLocation,
    createLocation,
    updateLocation,
    deleteLocation,
  }
})
