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
    // Worker threads rather than child processes: a file still gets a fresh module graph and
    // its own jsdom, at less start-up cost. (The VM-context pool was tried: with one or two
    // workers its module mocks stop applying after the first files, so it fails on 2 cores.)
    pool: 'threads',
    include: ['src/**/*.test.ts'],
    // A test has no time budget of its own; the limit only catches a hang. A 2-core machine
    // running the whole suite takes several seconds over the long-list tests.
    testTimeout: 20_000,
  },
})
