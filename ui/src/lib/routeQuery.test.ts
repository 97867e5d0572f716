import { describe, expect, it } from 'vitest'
import { queryNumber, queryText } from './routeQuery'

describe('a value the address hands over', () => {
  it.each([
    ['7', '7', 7],
    [['12', '13'], '12', 12],
    [' 2.5 ', ' 2.5 ', 2.5],
    ['-3', '-3', -3],
    ['', '', null],
    ['  ', '  ', null],
    ['abc', 'abc', null],
    ['1e400', '1e400', null],
    [null, '', null],
    [[null, '4'], '', null],
    [[], '', null],
    [undefined, '', null],
  ])('reads %j as text %j and as the number %j', (raw, text, n) => {
    expect([queryText(raw), queryNumber(raw)]).toEqual([text, n])
  })
})
