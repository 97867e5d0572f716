import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import { fileURLToPath, URL } from 'node:url'

export default defineConfig({
  plugins: [vue()],
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  // The page is embedded in the program and served under its own address; relative paths keep it
  // independent of where that is.
  base: './',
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
