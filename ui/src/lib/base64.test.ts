import { describe, expect, it, vi } from 'vitest'
import {
  base64Blob,
  base64ToBytes,
  bytesToBase64,
  checkUploadSize,
  fileBase64,
  FILE_TOO_LARGE_MESSAGE,
  MAX_FILE_BYTES,
  toBase64,
  UPLOAD_LIMIT,
  TOO_LARGE_MESSAGE,
  BAD_ANSWER_MESSAGE,
} from './base64'
import { HostedCommandError } from './errors'
import { snakeKeys, toSnakeKey } from './keys'

describe('key conversion', () => {
  it.each([
    ['customerId', 'customer_id'],
    ['asOfDate', 'as_of_date'],
    ['filter', 'filter'],
    ['already_snake', 'already_snake'],
    ['fileURL', 'file_u_r_l'],
    ['w2Year', 'w2_year'],
  ])('%s → %s', (from, to) => {
    expect(toSnakeKey(from)).toBe(to)
  })

  it('converts top-level keys only and keeps order and values', () => {
    const nested = { innerKey: 1 }
    const out = snakeKeys({ customerId: 5, filter: nested, isActive: 'yesNo' })
    expect(Object.keys(out)).toEqual(['customer_id', 'filter', 'is_active'])
    expect(out.filter).toBe(nested)
    expect(out.is_active).toBe('yesNo')
  })
})

describe('base64', () => {
  it('round-trips every byte value', () => {
    const bytes = Uint8Array.from({ length: 256 }, (_, i) => i)
    expect(base64ToBytes(bytesToBase64(bytes))).toEqual(bytes)
  })

  it('encodes arrays longer than one slice the same as the platform does', () => {
    const bytes = new Uint8Array(100_003).map((_, i) => (i * 31) % 256)
    const expected = Buffer.from(bytes).toString('base64')
    expect(bytesToBase64(bytes)).toBe(expected)
    expect(bytesToBase64(Array.from(bytes))).toBe(expected)
  })

  it('takes text as base64 already and encodes byte arrays', () => {
    expect(toBase64('JVBERg==')).toBe('JVBERg==')
    expect(toBase64([37, 80, 68, 70])).toBe('JVBERg==')
    expect(toBase64(new Uint8Array([37, 80, 68, 70]))).toBe('JVBERg==')
  })

  it.each([[null], [undefined], [42], [{ pdf: 'x' }], [[1, 2, 300]], [[1.5]]])(
    'refuses %j as document bytes',
    (value) => {
      try {
        toBase64(value)
        expect.unreachable()
      } catch (e) {
        expect(e).toBeInstanceOf(HostedCommandError)
        expect(e).toMatchObject({ code: 'bad_answer', message: BAD_ANSWER_MESSAGE })
      }
    },
  )

  it('decodes a missing value as no bytes and refuses text that is not base64', () => {
    expect(base64ToBytes(undefined)).toEqual(new Uint8Array(0))
    expect(base64ToBytes(null)).toEqual(new Uint8Array(0))
    expect(base64ToBytes('')).toEqual(new Uint8Array(0))
    expect(() => base64ToBytes('not base64!')).toThrowError(BAD_ANSWER_MESSAGE)
  })

  it('makes a download into a Blob of its media type holding its bytes', async () => {
    const blob = base64Blob('JVBERg==', 'application/pdf')
    expect(blob.type).toBe('application/pdf')
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(new Uint8Array([37, 80, 68, 70]))
    expect(base64Blob(null, 'text/plain').size).toBe(0)
  })

  it('lets exactly the limit through and refuses one character more', () => {
    expect(UPLOAD_LIMIT).toBe(7_000_000)
    const atLimit = 'A'.repeat(UPLOAD_LIMIT)
    expect(checkUploadSize(atLimit)).toBe(atLimit)
    expect(() => checkUploadSize(atLimit + 'A')).toThrowError(TOO_LARGE_MESSAGE)
    try {
      checkUploadSize(atLimit + 'A')
    } catch (e) {
      expect((e as HostedCommandError).code).toBe('too_large')
    }
  })

  it('reads a file as base64 and refuses one over the limit by its size, unread', async () => {
    expect(await fileBase64(new Blob([new Uint8Array([37, 80, 68, 70])]))).toBe('JVBERg==')
    expect(await fileBase64(new Blob([]))).toBe('')
    for (const size of [MAX_FILE_BYTES + 1, 20_000_000]) {
      const arrayBuffer = vi.fn()
      const big = { size, arrayBuffer } as unknown as Blob
      await expect(fileBase64(big)).rejects.toThrowError(FILE_TOO_LARGE_MESSAGE)
      expect(arrayBuffer).not.toHaveBeenCalled()
    }
  })
})
