import type { Ref } from 'vue'
import { defineStore } from 'pinia'
import { createEntityStore } from './entityStore'
import type { Service, ServiceListRow } from '@/views/catalog/serviceModel'

/**
 * The service items: the list the service screens and the sales line editors show, and the service
 * being looked at. After every change the list is fetched again unfiltered, so it then holds the
 * inactive services too.
 */
export const useServiceStore = defineStore('service', () => {
  const store = createEntityStore<ServiceListRow | Service, number>({
    commands: {
      list: 'get_services',
      get: 'get_service',
      create: 'create_service',
      update: 'update_service',
      remove: 'delete_service',
    },
    entityArg: 'service',
  })

  return {
    services: store.items as Ref<ServiceListRow[]>,
    currentService: store.currentItem as Ref<Service | null>,
    loading: store.loading,
    error: store.error,
    fetchServices: (filter?: Record<string, unknown>): Promise<void> => store.fetchItems(filter),
    fetchService: (id: number): Promise<Service> => store.fetchItem(id) as Promise<Service>,
    fetchServiceByCode: (code: string): Promise<Service | null> =>
      store.runCommand<Service | null>('get_service_by_code', { code }),
    createService: (service: Service): Promise<Service> => store.create<Service>(service),
    updateService: (service: Service, extra?: Record<string, unknown>): Promise<Service> =>
      store.update<Service>(service, extra),
    deleteService: (id: number): Promise<void> => store.remove(id),
  }
})
