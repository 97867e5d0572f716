import { invokeCommand } from '@/lib/invoke'

/**
 * Encryption at rest of the stored credentials: its status and the password that guards it.
 * These hold no state; the encryption settings screen keeps what it shows and reads the status
 * again after a change.
 */
export const encryptionCommands = {
  status: () => invokeCommand('get_encryption_status'),
  enable: (password: string) => invokeCommand('enable_encryption', { password }),
  changePassword: (currentPassword: string, newPassword: string) =>
    invokeCommand('change_encryption_password', { currentPassword, newPassword }),
  /** The core answers true, or rejects with the reason. */
  verifyPassword: (password: string) => invokeCommand('verify_encryption_password', { password }),
  disable: (password: string) => invokeCommand('disable_encryption', { password }),
}
