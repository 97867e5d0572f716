import { invokeCommand, type ReplyOf, type WindowedArgs } from './invoke'
import type { CommandName } from '@/generated/commands'

/**
 * The reads of long records (a register, a worksheet, a ledger report) answer a stretch of their
 * lines when the caller asks for a window, and the whole record otherwise. A stretch carries its
 * offset; a screen that asked for one refuses anything else rather than show it as a stretch.
 */
export function stretchOf<R>(reply: R): Extract<R, { offset: number }> {
  if (reply !== null && typeof reply === 'object' && !Array.isArray(reply) && 'offset' in reply)
    return reply as Extract<R, { offset: number }>
  throw 'The program answered the whole record where a stretch of it was asked for.'
}

/** The function that reads a stretch of `name`'s record, for a store that hands its screens one
 *  function per command. */
export function stretchCaller<K extends CommandName>(name: K) {
  return async (args: WindowedArgs<K>): Promise<Extract<ReplyOf<K>, { offset: number }>> =>
    stretchOf((await invokeCommand(name as CommandName, args as never)) as ReplyOf<K>)
}
