import { ref, type Ref } from 'vue'
import { pickFile, type DialogFilter } from '@/lib/fileDialogs'
import { errorText } from '@/lib/invoke'

/**
 * Choosing a sealed file and reading what its outside says, which needs no passphrase. `manifest`
 * is the chosen file's; `path` moves to a file only once its outside could be read, so a file that
 * is not one of ours never reaches the step that opens it. Why a read failed goes to `error`, and
 * `forget` drops what the screen showed of the file chosen before.
 */
export function useSealedFile<M>(
  filter: DialogFilter,
  peek: (path: string) => Promise<M>,
  error: Ref<string>,
  forget: () => void = () => {},
) {
  const path = ref<string | null>(null)
  const manifest = ref(null) as Ref<M | null>

  async function choose(): Promise<void> {
    error.value = ''
    const chosen = await pickFile([filter])
    if (!chosen) return
    manifest.value = null
    forget()
    try {
      manifest.value = await peek(chosen)
      path.value = chosen
    } catch (e) {
      error.value = errorText(e)
    }
  }

  return { path, manifest, choose }
}
