import type { Ref } from 'vue'
import { defineStore } from 'pinia'
import { createEntityStore } from './entityStore'
import type { Product, StockAdjustment, StockChange } from '@/views/catalog/productModel'
import type { InventoryValuation } from '@/views/catalog/serviceModel'

/**
 * The product screens' way to the core: the products the sales line editor offers, the product
 * being looked at, and the stock commands. After a change made here (stock included) the list is
 * fetched again unfiltered, so it then holds inactive products too; the inventory screen shows a
 * filtered page of its own and so deletes without that refresh and lists its page again itself.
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

  async function adjustStock(request: StockChange): Promise<Product> {
    const answer = await store.runCommand<Product>('adjust_stock', { ...request })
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
    createProduct: (product: Product): Promise<Product> => store.create<Product>(product),
    updateProduct: (product: Product, extra?: Record<string, unknown>): Promise<Product> =>
      store.update<Product>(product, extra),
    deleteProduct: (id: number, options?: { refresh?: boolean }): Promise<void> => store.remove(id, options),
    adjustStock,
    stockHistory: async (productId: number): Promise<StockAdjustment[]> =>
      (await store.runCommand<StockAdjustment[] | null>('get_stock_history', { productId })) ?? [],
    inventoryValuation: (asOfDate: string): Promise<InventoryValuation> =>
      store.runCommand<InventoryValuation>('get_inventory_valuation', { asOfDate }),
    postInventoryValuation: (asOfDate: string): Promise<number | null> =>
      store.runCommand<number | null>('post_inventory_valuation', { asOfDate }),
  }
})
