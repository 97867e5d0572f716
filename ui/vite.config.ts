import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import { fileURLToPath, URL } from 'node:url'
import { readdirSync, readFileSync } from 'node:fs'
import { availableParallelism } from 'node:os'

// Setting up a fresh jsdom and module graph for every test file is most of what the unit tests
// cost, and so is every worker: each loads jsdom and transforms the page's modules anew for its
// project. A file that mocks modules needs that isolation (a mock cannot replace a module another
// file of the same worker already loaded); every other file runs in a worker shared with other
// files, which sets its environment up once. The shared projects are as few as the stand-ins
// allow, and a worker is kept only while the next file wants the same project and environment,
// so files that run without a page have a project of their own rather than ending a page
// worker wherever they come in the order.
const srcDir = fileURLToPath(new URL('./src', import.meta.url))
const testFiles = readdirSync(srcDir, { recursive: true, encoding: 'utf8' })
  .filter((file) => file.endsWith('.test.ts'))
  .map((file) => `src/${file.split('\\').join('/')}`)
const source = (file: string) => readFileSync(fileURLToPath(new URL(file, import.meta.url)), 'utf8')
const mocksModules = (text: string) => /\bvi\.(mock|doMock|unmock|doUnmock)\(/.test(text)
const usesInvokeStandIn = (text: string) => text.includes("from '@/testing/invokeMock'")
const usesTransportStandIn = (text: string) => text.includes("from '@/testing/transportMock'")
const runsWithoutPage = (text: string) => /@vitest-environment\s+node\b/.test(text)
// A file that tests the real routing or transport itself must not meet their stand-ins.
const testsRealCoreAccess = (text: string) => /from '(?:\.|@\/lib)\/(?:invoke|transport)'/.test(text)
const projectOf = (file: string) => {
  const text = source(file)
  if (mocksModules(text)) return 'isolated'
  if (runsWithoutPage(text)) return 'plain'
  if (usesInvokeStandIn(text)) return 'stubbed'
  if (usesTransportStandIn(text)) return 'transport'
  return testsRealCoreAccess(text) ? 'shared' : 'stubbed'
}
const filesOf = (project: string) => testFiles.filter((file) => projectOf(file) === project)
// Clears what a file of a shared worker may leave behind for the next one (the dialog queue).
const pageStateSetup = 'src/testing/pageStateSetup.ts'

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
    // Vitest leaves one core to its main thread by default, which on a 2-core machine means a
    // single worker while the main thread mostly waits; two workers there finish the suite about
    // a sixth sooner. Larger machines keep the default.
    maxWorkers: availableParallelism() <= 2 ? availableParallelism() : availableParallelism() - 1,
    projects: [
      { extends: true, test: { name: 'isolated', include: filesOf('isolated'), isolate: true } },
      { extends: true, test: { name: 'plain', include: filesOf('plain'), isolate: false, environment: 'node' } },
      {
        extends: true,
        test: { name: 'shared', include: filesOf('shared'), isolate: false, setupFiles: [pageStateSetup] },
      },
      // Every other file shares workers over the one stand-in of the core's commands, installed
      // once per worker by the set-up file rather than mocked per file; a file whose code never
      // calls the core is not affected by it.
      {
        extends: true,
        test: {
          name: 'stubbed',
          include: filesOf('stubbed'),
          isolate: false,
          setupFiles: [pageStateSetup, 'src/testing/invokeStubSetup.ts'],
        },
      },
      // Files that test the real routing of invokeCommand share workers over the transport's
      // stand-in the same way.
      {
        extends: true,
        test: {
          name: 'transport',
          include: filesOf('transport'),
          isolate: false,
          setupFiles: [pageStateSetup, 'src/testing/transportStubSetup.ts'],
        },
      },
    ],
    // A test has no time budget of its own; the limit only catches a hang. A 2-core machine
    // running the whole suite takes several seconds over the long-list tests.
    testTimeout: 20_000,
  },
})
