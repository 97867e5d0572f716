import { describe, expect, it } from 'vitest'
import { buildReportRows, csvField, normalizeCellText, rowsToCsv, type OdsRow } from './useReportExport'

function element(html: string): Element {
  const div = document.createElement('div')
  div.innerHTML = html
  return div
}

describe('buildReportRows', () => {
  it('reads company, title, sub-lines, tables and export lines in order, with no trailing empty row', () => {
    const root = element(`
      <p>company name shown on screen is not read twice</p>
      <h2>Profit &amp; Loss</h2>
      <p>January 1, 2025 -   February 1, 2025</p>
      <p>   </p>
      <p>Accrual basis</p>
      <div class="notice">not a paragraph, stops the heading's lines</div>
      <p>never read</p>
      <table>
        <thead><tr><th>Account</th><th>Amount</th></tr></thead>
        <tbody>
          <tr><td>4000 Sales,
            Retail</td><td>$1,200.00</td></tr>
          <tr><td colspan="2">No expenses recorded</td></tr>
        </tbody>
        <tfoot><tr><td>Net Income</td><td>$1,200.00</td></tr></tfoot>
      </table>
      <span data-csv-line="Difference" data-csv-value="$0.00">ignored text</span>
      <span data-csv-line="Status">  Balanced\u00a0 now </span>`)
    expect(buildReportRows(root, 'Harbor Books')).toEqual<OdsRow[]>([
      { cells: ['Harbor Books'], bold: true },
      { cells: ['Profit & Loss'], bold: true },
      { cells: ['January 1, 2025 - February 1, 2025'], bold: false },
      { cells: ['Accrual basis'], bold: false },
      { cells: [], bold: false },
      { cells: ['Account', 'Amount'], bold: true },
      { cells: ['4000 Sales, Retail', '$1,200.00'], bold: false },
      { cells: ['No expenses recorded'], bold: false },
      { cells: ['Net Income', '$1,200.00'], bold: true },
      { cells: [], bold: false },
      { cells: ['Difference', '$0.00'], bold: true },
      { cells: ['Status', 'Balanced now'], bold: true },
    ])
  })

  it('never starts with or doubles an empty row, and drops the last one', () => {
    const root = element('<table><tr><td>a</td></tr></table><table></table><table><tr><td>b</td></tr></table>')
    expect(buildReportRows(root, null)).toEqual<OdsRow[]>([
      { cells: ['a'], bold: false },
      { cells: [], bold: false },
      { cells: ['b'], bold: false },
    ])
    expect(buildReportRows(element('<h2>  </h2>'), '')).toEqual([])
  })
})

describe('rowsToCsv', () => {
  it.each([
    ['plain cells', [{ cells: ['a', 'b'], bold: false }], 'a,b\n'],
    ['a quote and a comma', [{ cells: ['Say "hi", then', 'x'], bold: true }], '"Say ""hi"", then",x\n'],
    ['a line feed', [{ cells: ['two\nlines'], bold: false }], '"two\nlines"\n'],
    ['a semicolon alone', [{ cells: [';'], bold: false }], ';\n'],
    ['rows of their own lengths and an empty row', [{ cells: ['a', 'b', 'c'], bold: false }, { cells: [], bold: false }, { cells: ['d'], bold: false }], 'a,b,c\n\nd\n'],
    ['no rows', [], '\n'],
  ] as [string, OdsRow[], string][])('%s', (_, rows, csv) => {
    expect(rowsToCsv(rows)).toBe(csv)
  })
})

describe('csvField', () => {
  it.each([
    ['=SUM(A1)', "'=SUM(A1)"],
    ['@x', "'@x"],
    ['+cmd', "'+cmd"],
    ['-2+3', "'-2+3"],
    ['\tpadded', "'\tpadded"],
    ['\rtwo', `"'\rtwo"`],
    ['=HYPERLINK("x","y")', `"'=HYPERLINK(""x"",""y"")"`],
    ['-12.50', '-12.50'],
    ['-1,234.50', '"-1,234.50"'],
    ['-$1,234.50', '"-$1,234.50"'],
    ['+5%', '+5%'],
    ['- 5', "'- 5"],
    ['a=b', 'a=b'],
    ['', ''],
  ])('%j is written %j', (cell, written) => {
    expect(csvField(cell)).toBe(written)
  })
})

describe('normalizeCellText', () => {
  it.each([
    [undefined, ''],
    [null, ''],
    ['  a \n\t b\u00a0\u00a0c  ', 'a b c'],
  ])('%j reads as %j', (text, out) => {
    expect(normalizeCellText(text)).toBe(out)
  })
})
