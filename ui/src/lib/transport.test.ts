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

  it('is preferred over the server and carries {cmd, args}', async () => {
    postMessage.mockResolvedValue({ ok: true, body: '{"entity_type":"nonprofit"}' })
    expect(hasDesktopBridge()).toBe(true)
    expect(await callCore('get_company_settings')).toEqual({ entity_type: 'nonprofit' })
    expect(postMessage).toHaveBeenCalledWith({ cmd: 'get_company_settings', args: {} })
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
    await expect(callCore('get_customers')).rejects.toBe("The program didn't answer 'get_customers': handler gone")
  })

  it('falls back to the server when the web view has another handler only', async () => {
    window.webkit = { messageHandlers: { other: { postMessage } } }
    fetchMock.mockResolvedValue(reply(200, '1'))
    expect(await callCore('get_next_po_number')).toBe(1)
    expect(postMessage).not.toHaveBeenCalled()
  })
})
