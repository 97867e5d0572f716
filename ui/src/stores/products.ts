import type { Ref } from 'vue'
import { defineStore } from 'pinia'
import { invokeCommand } from '@/lib/invoke'
import { createEntityStore } from './entityStore'
import type { StockChange } from '@/types/catalog'
import type { InventoryValuation, Product, ProductFilterInput, ProductInput, StockAdjustment } from '@/generated/commands'

/** What the product list asks for; every key is optional. */
export type ProductFilter = ProductFilterInput

/**
 * The product screens' way to the core: the products the sales line editor offers, the product
 * being looked at, and the stock commands. After a change made here (stock included) the list is
 * fetched again unfiltered, so it then holds inactive products too; the inventory screen shows a
 * filtered page of its own and so deletes without that refresh and lists its page again itself.
 */
export const useProductStore = defineStore('product', () => {
  const store = createEntityStore<Product, Product, ProductFilter | undefined, number>({
    commands: {
      list: (filter) => invokeCommand('get_products', { filter }),
      get: (id) => invokeCommand('get_product', { id }),
      remove: (id) => invokeCommand('delete_product', { id }),
    },
    defaultFilter: {},
  })

  async function adjustStock(request: StockChange): Promise<Product> {
    const answer = await store.runCommand(() => invokeCommand('adjust_stock', { ...request }))
    await store.fetchItems()
    return answer
  }

  const products: Ref<Product[]> = store.items
  const currentProduct: Ref<Product | null> = store.currentItem
  return {
    products,
    currentProduct,
    loading: store.loading,
    error: store.error,
    fetchProducts: (filter?: ProductFilter): Promise<void> => store.fetchItems(filter),
    fetchProduct: (id: number): Promise<Product> => store.fetchItem(id),
    createProduct: async (product: ProductInput): Promise<void> => {
      await store.change(() => invokeCommand('create_product', { product }))
    },
    updateProduct: async (product: ProductInput, extra?: { expectedRowVersion?: number }): Promise<void> => {
      await store.change(() => invokeCommand('update_product', { product, ...extra }))
    },
    deleteProduct: (id: number, options?: { refresh?: boolean }): Promise<void> => store.remove(id, options),
    adjustStock,
    stockHistory: async (productId: number): Promise<StockAdjustment[]> =>
      (await store.runCommand(() => invokeCommand('get_stock_history', { productId }))) ?? [],
    inventoryValuation: (asOfDate: string): Promise<InventoryValuation> =>
      store.runCommand(() => invokeCommand('get_inventory_valuation', { asOfDate })),
    postInventoryValuation: (asOfDate: string): Promise<number | null> =>
      store.runCommand(() => invokeCommand('post_inventory_valuation', { asOfDate })),
  }
})
