import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import { fileURLToPath, URL } from 'node:url'

export default defineConfig({
  plugins: [vue()],
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  // Routes use path history, so assets are referenced from the root: a reload on a deep route
  // must still find them.
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The content security policy allows no inline or eval'd script, so everything is a file.
    modulePreload: { polyfill: false },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts'],
  },
})
