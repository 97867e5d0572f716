import type { Ref } from 'vue'
import { defineStore } from 'pinia'
import { invokeCommand } from '@/lib/invoke'
import { createEntityStore } from './entityStore'
import type { Service, ServiceFilterInput, ServiceInput, ServiceListRow } from '@/generated/commands'

/** What the service list asks for; every key is optional. */
export type ServiceFilter = ServiceFilterInput

/**
 * The service items: the list the service screens and the sales line editors show, and the service
 * being looked at. After every change the list is fetched again unfiltered, so it then holds the
 * inactive services too.
 */
export const useServiceStore = defineStore('service', () => {
  const store = createEntityStore<ServiceListRow, Service, ServiceFilter | undefined, number>({
    commands: {
      list: (filter) => invokeCommand('get_services', { filter }),
      get: (id) => invokeCommand('get_service', { id }),
      remove: (id) => invokeCommand('delete_service', { id }),
    },
    defaultFilter: {},
  })
  const services: Ref<ServiceListRow[]> = store.items
  const currentService: Ref<Service | null> = store.currentItem
  return {
    services,
    currentService,
    loading: store.loading,
    error: store.error,
    fetchServices: (filter?: ServiceFilter): Promise<void> => store.fetchItems(filter),
    fetchService: (id: number): Promise<Service> => store.fetchItem(id),
    fetchServiceByCode: (code: string): Promise<Service | null> =>
      store.runCommand(() => invokeCommand('get_service_by_code', { code })),
    createService: async (service: ServiceInput): Promise<void> => {
      await store.change(() => invokeCommand('create_service', { service }))
    },
    updateService: async (service: ServiceInput, extra?: { expectedRowVersion?: number }): Promise<void> => {
      await store.change(() => invokeCommand('update_service', { service, ...extra }))
    },
    deleteService: (id: number): Promise<void> => store.remove(id),
  }
})
