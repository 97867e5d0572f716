import type { QbwcOutcome, QwcFile } from '@/generated/commands'
