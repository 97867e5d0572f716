import type { Ref } from 'vue'
import { defineStore } from 'pinia'
import { createEntityStore } from './entityStore'
import type { Product } from '@/views/catalog/productModel'

export interface StockAdjustmentRequest {
  productId: number
  quantityChange: number
  adjustmentType: string
  notes: string | null
}

/**
 * The products the sales line editor offers, and the product being looked at. After every change
 * (stock included) the list is fetched again unfiltered, so it then holds inactive products too.
 */
export const useProductStore = defineStore('product', () => {
  const store = createEntityStore<Product, number>({
    commands: {
      list: 'get_products',
      get: 'get_product',
      create: 'create_product',
      update: 'update_product',
      remove: 'delete_product',
    },
    entityArg: 'product',
  })

  async function adjustStock<R = unknown>(request: StockAdjustmentRequest): Promise<R> {
    const answer = await store.runCommand<R>('adjust_stock', { ...request })
    await store.fetchItems()
    return answer
  }

  return {
    products: store.items as Ref<Product[]>,
    currentProduct: store.currentItem as Ref<Product | null>,
    loading: store.loading,
    error: store.error,
    fetchProducts: (filter?: Record<string, unknown>): Promise<void> => store.fetchItems(filter),
    fetchProduct: (id: number): Promise<Product> => store.fetchItem(id),
    createProduct: (product: Product): Promise<unknown> => store.create(product),
    updateProduct: (product: Product): Promise<unknown> => store.update(product),
    deleteProduct: (id: number): Promise<void> => store.remove(id),
    adjustStock,
  }
})
