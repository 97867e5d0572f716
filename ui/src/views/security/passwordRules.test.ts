import { describe, expect, it } from 'vitest'
import {
  appPasswordError,
  changeEncryptionError,
  enableEncryptionError,
  hintToSend,
} from './passwordRules'

// Four characters of two UTF-16 units each: eight units, but four characters to the core.
const fourEmoji = '🔒🔑🗝🛡'.replace(/\uFE0F/g, '')

describe('encryption password checks', () => {
  it.each([
    ['different texts, the mismatch wins over the length', 'short', 'other', 'Passwords do not match'],
    ['seven characters', '1234567', '1234567', 'Password must be at least 8 characters'],
    ['empty', '', '', 'Password must be at least 8 characters'],
    ['eight UTF-16 units but four characters', fourEmoji, fourEmoji, 'Password must be at least 8 characters'],
    ['eight characters', '12345678', '12345678', null],
  ])('enable: %s', (_case, password, confirmation, expected) => {
    expect(enableEncryptionError(password, confirmation)).toBe(expected)
  })

  it.each([
    ['different texts', 'abc', 'abd', 'New passwords do not match'],
    ['seven characters', 'abcdefg', 'abcdefg', 'New password must be at least 8 characters'],
    ['eight characters', 'abcdefgh', 'abcdefgh', null],
  ])('change: %s', (_case, password, confirmation, expected) => {
    expect(changeEncryptionError(password, confirmation)).toBe(expected)
  })
})

describe('application password checks', () => {
  it.each([
    ['three characters, the length wins over the mismatch', 'abc', 'xyz', 'Password must be at least 4 characters'],
    ['four characters that differ', 'abcd', 'abce', 'Passwords do not match'],
    ['four characters', 'abcd', 'abcd', null],
    // The page counts its own string length here, as the lock screen's text promises.
    ['two characters of two units each', '🔒🔑', '🔒🔑', null],
  ])('%s', (_case, password, confirmation, expected) => {
    expect(appPasswordError(password, confirmation)).toBe(expected)
  })

  it.each([
    ['', null],
    [' ', ' '],
    ['first pet', 'first pet'],
  ])('hint %j is sent as %j', (field, sent) => {
    expect(hintToSend(field)).toBe(sent)
  })
})
