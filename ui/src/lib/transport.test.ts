import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { callCore, hasDesktopBridge, type BridgeReply } from './transport'

function reply(status: number, body: string) {
  return new Response(body, { status, headers: { 'Content-Type': 'application/json' } })
}

describe('loopback server transport', () => {
  const fetchMock = vi.fn<typeof fetch>()
  beforeEach(() => {
    fetchMock.mockReset()
    vi.stubGlobal('fetch', fetchMock)
    delete window.webkit
  })
  afterEach(() => {
    vi.unstubAllGlobals()
  })

  it('posts the arguments as JSON to /ipc/<name> with the cookie', async () => {
    fetchMock.mockResolvedValue(reply(200, '[{"id":1}]'))
    expect(hasDesktopBridge()).toBe(false)
    expect(await callCore('get_customers', { filter: { isActive: true } })).toEqual([{ id: 1 }])
    expect(fetchMock).toHaveBeenCalledWith('/ipc/get_customers', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: '{"filter":{"isActive":true}}',
      credentials: 'same-origin',
    })
  })

  it('sends {} when there are no arguments', async () => {
    fetchMock.mockResolvedValue(reply(200, 'null'))
    expect(await callCore('lock_app')).toBeNull()
    expect(fetchMock.mock.calls[0][1]?.body).toBe('{}')
  })

  it.each([
    [400, '"Customer not found"', 'Customer not found'],
    [400, '"Unknown command: nope"', 'Unknown command: nope'],
    [400, 'plain text', 'plain text'],
    [403, 'Forbidden', 'The program refused the request (403). Open the page again with the address the program printed.'],
    [500, 'boom', "The program couldn't answer 'get_customers' (HTTP 500)."],
    [200, '{not json', "The program sent an answer to 'get_customers' that isn't valid JSON."],
  ])('status %i with body %s rejects with the text %s', async (status, body, text) => {
    fetchMock.mockResolvedValue(reply(status, body))
    await expect(callCore('get_customers', {})).rejects.toBe(text)
  })

  it('rejects with a text when the server cannot be reached', async () => {
    fetchMock.mockRejectedValue(new TypeError('Failed to fetch'))
    await expect(callCore('get_customers')).rejects.toBe("Couldn't reach the program: Failed to fetch")
  })
})

// A reply the window sends on as the command writes it: the bytes come in the pieces given (a piece
// may end inside a character), and `fail` ends the body with an error after them, as a reply
// that fails part way does.
function streamed(pieces: string[], fail?: Error) {
  const left = pieces.map((p) => new TextEncoder().encode(p))
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      const next = left.shift()
      if (next) {
        controller.enqueue(next)
      } else if (fail) {
        controller.error(fail)
      } else {
        controller.close()
      }
    },
  })
  return new Response(body, { status: 200, headers: { 'Content-Type': 'application/json' } })
}

// The bytes of `text` cut after each of `at` (byte offsets): a cut may fall inside a character.
function cutBytes(text: string, at: number[]): Uint8Array[] {
  const bytes = new TextEncoder().encode(text)
  const bounds = [0, ...at, bytes.length]
  return bounds.slice(1).map((end, k) => bytes.slice(bounds[k], end))
}

describe('desktop bridge transport', () => {
  const postMessage = vi.fn<(m: { cmd: string; args: Record<string, unknown> }) => Promise<BridgeReply>>()
  const fetchMock = vi.fn<typeof fetch>()
  beforeEach(() => {
    postMessage.mockReset()
    fetchMock.mockReset()
    vi.stubGlobal('fetch', fetchMock)
    window.webkit = { messageHandlers: { velquorn: { postMessage } } }
  })
  afterEach(() => {
    delete window.webkit
    vi.unstubAllGlobals()
  })

  it('is preferred over the server for a change and carries {cmd, args}', async () => {
    postMessage.mockResolvedValue({ ok: true, body: '{"entity_type":"nonprofit"}' })
    expect(hasDesktopBridge()).toBe(true)
    expect(await callCore('update_company_settings', { settings: {} })).toEqual({ entity_type: 'nonprofit' })
    expect(postMessage).toHaveBeenCalledWith({ cmd: 'update_company_settings', args: { settings: {} } })
    expect(fetchMock).not.toHaveBeenCalled()
  })

  it.each([
    [{ ok: false, body: '"Invoice is void"' }, 'Invoice is void'],
    [{ ok: false, body: 'Invoice is void' }, 'Invoice is void'],
    [{ ok: true, body: 'nope' }, "The program sent an answer to 'void_invoice' that isn't valid JSON."],
    [null, "The program sent an answer to 'void_invoice' that this page can't read."],
  ])('reply %j rejects with %s', async (answer, text) => {
    postMessage.mockResolvedValue(answer as BridgeReply)
    await expect(callCore('void_invoice', { id: 1 })).rejects.toBe(text)
  })

  it('rejects with a text when the message handler fails', async () => {
    postMessage.mockRejectedValue(new Error('handler gone'))
    await expect(callCore('void_invoice', { id: 1 })).rejects.toBe("The program didn't answer 'void_invoice': handler gone")
  })

  it('falls back to the server when the web view has another handler only', async () => {
    window.webkit = { messageHandlers: { other: { postMessage } } }
    fetchMock.mockResolvedValue(reply(200, '1'))
    expect(await callCore('get_next_po_number')).toBe(1)
    expect(postMessage).not.toHaveBeenCalled()
  })

  // In the window, reads go through its streamed channel rather than the bridge.
  // A general ledger's shape, with text that is not all ASCII so that cuts fall inside characters.
  const ledger = {
    accounts: [
      { name: 'Caisse — Bürokasse', lines: [{ memo: 'Café ☕ 東京', amount: '12.50' }, { memo: 'Zürich', amount: '-3.00' }] },
      { name: 'Bank', lines: [] },
    ],
    total: '9.50',
  }
  const text = JSON.stringify(ledger)

  it.each<[string, number[]]>([
    ['one piece', []],
    ['a piece a byte', Array.from({ length: new TextEncoder().encode(text).length - 1 }, (_, k) => k + 1)],
    ['cuts inside characters', [new TextEncoder().encode(text).indexOf(0xe2) + 1, new TextEncoder().encode(text).indexOf(0xe6) + 2]],
  ])('a read answered in %s gives the value the bridge gives for the same text', async (_, at) => {
    const pieces = cutBytes(text, at)
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        for (const p of pieces) controller.enqueue(p)
        controller.close()
      },
    })
    fetchMock.mockResolvedValue(new Response(body, { status: 200 }))
    const viaStream = await callCore('get_general_ledger', { startDate: '2026-01-01', endDate: '2026-12-31' })
    expect(fetchMock).toHaveBeenCalledWith('/ipc/get_general_ledger', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: '{"startDate":"2026-01-01","endDate":"2026-12-31"}',
      credentials: 'same-origin',
    })
    expect(postMessage).not.toHaveBeenCalled()

    postMessage.mockResolvedValue({ ok: true, body: text })
    const viaBridge = await callCore('update_company_settings', { settings: {} })
    expect(viaStream).toEqual(viaBridge)
    expect(viaStream).toEqual(ledger)
  })

  it('a call handed on to a host goes through the streamed channel too: its reply is the host\'s', async () => {
    fetchMock.mockResolvedValue(streamed(['{"ok":{"accounts":[', ']}}']))
    expect(await callCore('remote_invoke', { command: 'get_general_ledger', args: {} })).toEqual({ ok: { accounts: [] } })
    expect(fetchMock.mock.calls[0][0]).toBe('/ipc/remote_invoke')
    expect(postMessage).not.toHaveBeenCalled()
  })

  it.each<[string, () => Response, string]>([
    [
      'a reply that fails part way',
      () => streamed(['{"accounts":[{"name":"Ba', 'nk"'], new TypeError('Load failed')),
      "The program's answer to 'get_general_ledger' was cut short: Load failed",
    ],
    ['a refusal', () => reply(400, '"No company is open"'), 'No company is open'],
    ['an answer that is not JSON', () => streamed(['{"accounts":', '[']), "The program sent an answer to 'get_general_ledger' that isn't valid JSON."],
    [
      'a call the window refused',
      () => reply(403, '"Velquorn refused a call that did not come from its own page."'),
      'The program refused the request (403). Open the page again with the address the program printed.',
    ],
  ])('%s rejects with a text, never a shorter value', async (_, answer, rejection) => {
    fetchMock.mockResolvedValue(answer())
    await expect(callCore('get_general_ledger', {})).rejects.toBe(rejection)
    expect(postMessage).not.toHaveBeenCalled()
  })
})

describe('reads asked while the same read is under way', () => {
  // Every request is held until the test answers it, so the order of sending and answering is
  // the test's.
  const held: { name: string; body: string; answer: (r: Response) => void }[] = []
  const fetchMock = vi.fn<typeof fetch>()
  beforeEach(() => {
    held.splice(0)
    fetchMock.mockReset()
    fetchMock.mockImplementation(
      (url, init) =>
        new Promise<Response>((answer) =>
          held.push({ name: String(url).slice('/ipc/'.length), body: String(init?.body), answer }),
        ),
    )
    vi.stubGlobal('fetch', fetchMock)
    delete window.webkit
  })
  afterEach(() => vi.unstubAllGlobals())

  const settle = () => new Promise((r) => setTimeout(r))
  const answerAll = async () => {
    for (const h of held.splice(0)) h.answer(reply(200, JSON.stringify({ from: h.name, n: fetchMock.mock.calls.length })))
    await settle()
  }

  // Each step: a call started (not awaited), or every request under way answered. `sent` is the
  // requests the server got, in order.
  type Step = ['call', string, Record<string, unknown>?] | ['answer']
  it.each<[string, Step[], string[]]>([
    ['the same read twice at once is asked once', [['call', 'get_company_settings'], ['call', 'get_company_settings']], ['get_company_settings']],
    [
      'a read with other arguments is asked again',
      [['call', 'get_customers', { filter: { isActive: true } }], ['call', 'get_customers', { filter: {} }]],
      ['get_customers', 'get_customers'],
    ],
    [
      'a read after the first was answered is asked again',
      [['call', 'get_company_settings'], ['answer'], ['call', 'get_company_settings']],
      ['get_company_settings', 'get_company_settings'],
    ],
    [
      'a read after a change was sent is asked again',
      [['call', 'get_company_settings'], ['call', 'update_company_settings', { settings: {} }], ['call', 'get_company_settings']],
      ['get_company_settings', 'update_company_settings', 'get_company_settings'],
    ],
    [
      'a question of this machine in between changes nothing, and is sent twice',
      [['call', 'get_company_settings'], ['call', 'get_auth_status'], ['call', 'get_auth_status'], ['call', 'get_company_settings']],
      ['get_company_settings', 'get_auth_status', 'get_auth_status'],
    ],
    [
      'a change twice at once is sent twice',
      [['call', 'lock_app'], ['call', 'lock_app']],
      ['lock_app', 'lock_app'],
    ],
  ])('%s', async (_, steps, sent) => {
    const calls: Promise<unknown>[] = []
    for (const step of steps) {
      if (step[0] === 'answer') await answerAll()
      else calls.push(callCore(step[1] as never, step[2]))
      await settle()
    }
    await answerAll()
    await answerAll()
    await Promise.all(calls)
    expect(fetchMock.mock.calls.map(([url]) => String(url).slice('/ipc/'.length))).toEqual(sent)
  })

  it('a read sent before a change was answered is not shared after that answer', async () => {
    const change = callCore('update_company_settings', { settings: {} })
    const before = callCore('get_company_settings')
    await settle()
    held.shift()!.answer(reply(200, 'null'))
    await change
    const after = callCore('get_company_settings')
    await settle()
    expect(held.map((h) => h.name)).toEqual(['get_company_settings', 'get_company_settings'])
    await answerAll()
    await Promise.all([before, after])
  })

  it('callers that share a read each get a copy of the answer, or the same refusal', async () => {
    const first = callCore<{ company_name: string }>('get_company_settings')
    const second = callCore<{ company_name: string }>('get_company_settings')
    await settle()
    held.shift()!.answer(reply(200, '{"company_name":"Acme"}'))
    const [a, b] = await Promise.all([first, second])
    a.company_name = 'Changed'
    expect(b).toEqual({ company_name: 'Acme' })

    const refused = [callCore('get_company_settings'), callCore('get_company_settings')]
    await settle()
    expect(held).toHaveLength(1)
    held.shift()!.answer(reply(400, '"No company is open"'))
    for (const r of refused) await expect(r).rejects.toBe('No company is open')
  })
})
