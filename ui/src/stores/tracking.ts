import { ref, type Ref } from 'vue'
import { defineStore } from 'pinia'
import { invokeCommand, type Owned } from '@/lib/invoke'
import { storeActions } from './storeActions'
import type { ClassFilterInput, ClassInput, LocationFilterInput, LocationInput, LocationListRow } from '@/generated/commands'
import type { ClassListRow as ClassListRowRecord } from '@/generated/commands'

/** One row of the class list, in tree order (by `full_name`). */
export type ClassListItem = Owned<ClassListRowRecord>

/** A class as stored; `id` is left out when creating one. */
export type TrackingClass = ClassInput

export type ClassFilter = ClassFilterInput

/** One row of the location list, by name. */
export type LocationListItem = LocationListRow

/** A location as stored; `id` is left out when creating one. */
export type TrackingLocation = LocationInput

export type LocationFilter = LocationFilterInput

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
  const { loading, error, run, readInto, change } = storeActions()

  // A screen lists again as its search is typed; only the answer to the latest request fills the
  // list. `rethrow` hands a failure to a screen that shows it in place of the list.
  function latestList<F, R>(read: (filter: F) => Promise<R[] | null>, into: Ref<R[]>) {
    let latest = 0
    return (filter = {} as F, rethrow = false): Promise<void> => {
      const mine = ++latest
      return run(async () => {
        const rows = (await read(filter)) ?? []
        if (mine === latest) into.value = rows
      }, rethrow) as Promise<void>
    }
  }

  const fetchClasses = latestList((filter: ClassFilter) => invokeCommand('get_classes', { filter }), classes)
  const fetchLocations = latestList((filter: LocationFilter) => invokeCommand('get_locations', { filter }), locations)

  return {
    classes,
    currentClass,
    locations,
    currentLocation,
    loading,
    error,
    fetchClasses,
    fetchClass: (id: number): Promise<TrackingClass> =>
      readInto(currentClass, () => invokeCommand('get_class', { id })),
    createClass: (record: TrackingClass): Promise<number> => change(() => invokeCommand('create_class', { class: record }), fetchClasses),
    updateClass: (record: TrackingClass): Promise<void> =>
      change(async () => void (await invokeCommand('update_class', { class: record })), fetchClasses),
    deleteClass: (id: number): Promise<void> => change(async () => void (await invokeCommand('delete_class', { id })), fetchClasses),
    fetchLocations,
    fetchLocation: (id: number): Promise<TrackingLocation> =>
      readInto(currentLocation, () => invokeCommand('get_location', { id })),
    createLocation: (record: TrackingLocation): Promise<number> =>
      change(() => invokeCommand('create_location', { location: record }), fetchLocations),
    updateLocation: (record: TrackingLocation): Promise<void> =>
      change(async () => void (await invokeCommand('update_location', { location: record })), fetchLocations),
    deleteLocation: (id: number): Promise<void> =>
      change(async () => void (await invokeCommand('delete_location', { id })), fetchLocations),
  }
})
