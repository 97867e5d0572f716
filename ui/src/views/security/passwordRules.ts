// The checks the security pages make before a password leaves the page. Each answers the one
// message to show, or null when the form may be sent; the order of the checks decides which
// message wins when several apply.

/** The shortest encryption password the core accepts. */
export const MIN_ENCRYPTION_PASSWORD = 8
/** The shortest application password the core accepts. */
export const MIN_APP_PASSWORD = 4
/** The longest hint the password page takes. */
export const MAX_HINT_LENGTH = 100

// The core counts characters as code points; counting the same way keeps a password of emoji
// from passing here only to be refused there.
function codePoints(text: string): number {
  return [...text].length
}

/** Setting the encryption password for the first time. */
export function enableEncryptionError(password: string, confirmation: string): string | null {
  if (password !== confirmation) return 'Passwords do not match'
  if (codePoints(password) < MIN_ENCRYPTION_PASSWORD) return 'Password must be at least 8 characters'
  return null
}

/** Replacing the encryption password; the current one is checked by the core. */
export function changeEncryptionError(newPassword: string, confirmation: string): string | null {
  if (newPassword !== confirmation) return 'New passwords do not match'
  if (codePoints(newPassword) < MIN_ENCRYPTION_PASSWORD) {
    return 'New password must be at least 8 characters'
  }
  return null
}

/** Setting or changing the application password. */
export function appPasswordError(newPassword: string, confirmation: string): string | null {
  if (newPassword.length < MIN_APP_PASSWORD) return 'Password must be at least 4 characters'
  if (newPassword !== confirmation) return 'Passwords do not match'
  return null
}

/** The hint as the core stores it: an empty field means no hint. */
export function hintToSend(hint: string): string | null {
  return hint === '' ? null : hint
}
