#!/usr/bin/python3
"""Makes the outside files bench_tax_tables reads, in the folder given: workbooks of 100,000
cells (10,000 rows of 10) whose text cells (random letters, longer where the format compresses)
make each about 5 MiB, a ZIP bomb (one XLSX part of
1 GiB of zeros) and an ODS whose one row repeats 2^20 times.

Run by the benchmark itself when the files are missing: /usr/bin/python3 tax_table_files.py DIR
"""
import os
import random
import string
import sys
import zipfile

import openpyxl
import xlwt
from odf.opendocument import OpenDocumentSpreadsheet
from odf.table import Table, TableRow, TableCell
from odf.text import P

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rnd = random.Random(7)
ROWS, COLS = 10_000, 10


def cell(r, c, text_length):
    if c == 0:
        return rnd.choice(["single", "married_filing_jointly", "head_of_household"])
    if c < 5:
        return float(r * 100 + c) + 0.5
    return "".join(rnd.choice(string.ascii_letters) for _ in range(text_length))


def make_grid(text_length):
    grid = [["Filing Status", "Over", "But Not Over", "Base Tax", "Rate"] + [f"Note {i}" for i in range(5)]]
    return grid + [[cell(r, c, text_length) for c in range(COLS)] for r in range(1, ROWS)]


# Zipped XML keeps about six bits of each random letter; the binary format keeps a byte.
grid = make_grid(140)

wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Rates")
for row in grid:
    ws.append(row)
wb.save(os.path.join(out, "large.xlsx"))

xls_grid = make_grid(95)
xb = xlwt.Workbook()
xs = xb.add_sheet("Rates")
for r, row in enumerate(xls_grid):
    for c, v in enumerate(row):
        xs.write(r, c, v)
xb.save(os.path.join(out, "large.xls"))

doc = OpenDocumentSpreadsheet()
table = Table(name="Rates")
for row in grid:
    tr = TableRow()
    for v in row:
        if isinstance(v, float):
            tc = TableCell(valuetype="float", value=v)
        else:
            tc = TableCell(valuetype="string")
        tc.addElement(P(text=str(v)))
        tr.addElement(tc)
    table.addElement(tr)
doc.spreadsheet.addElement(table)
doc.save(os.path.join(out, "large.ods"))

with zipfile.ZipFile(os.path.join(out, "bomb.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
    with z.open("xl/workbook.xml", "w", force_zip64=True) as part:
        zeros = b"\0" * (1 << 20)
        for _ in range(1024):
            part.write(zeros)

with zipfile.ZipFile(os.path.join(out, "repeats.ods"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
    z.writestr(
        "content.xml",
        '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
        'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0">'
        '<office:body><office:spreadsheet><table:table table:name="A">'
        '<table:table-row table:number-rows-repeated="1048576">'
        '<table:table-cell office:value-type="float" office:value="1"/>'
        "</table:table-row></table:table></office:spreadsheet></office:body>"
        "</office:document-content>",
    )
