#!/usr/bin/python3
"""Writes the tax-table workbooks the tests read, once, with the common Python writers of each
format (openpyxl, odfpy, xlwt); the files are committed, so the tests need none of them.

Each format gets the same two sheets' worth of content:
  bracketed.*  a header, float and integer amounts, a percentage written as 4.5, an empty row,
               a text cell holding a comma, a date cell and a boolean cell;
  flat.*       three rows (so the flat reader takes it) with a rate and a deduction.
Run: /usr/bin/python3 tests/data/tax_tables/make_workbooks.py
"""
import datetime
import os

import openpyxl
import xlwt
from odf.opendocument import OpenDocumentSpreadsheet
from odf.table import Table, TableRow, TableCell
from odf.text import P

HERE = os.path.dirname(os.path.abspath(__file__))

BRACKETED = [
    ["Filing Status", "Over", "But Not Over", "Base Tax", "Rate"],
    ["single", 0, 10000.0, 0, 0.02],
    ["single", 10000.5, 40000, 200, 4.5],
    [],
    ["Married Filing Jointly", 0, 20000.0, 0, 0.02],
    ["Total, incl. credits", datetime.date(2026, 1, 1), None, True, None],
]
FLAT = [
    ["State", "Rate", "Deduction"],
    ["XY", 0.0425, 3360],
    ["note", False, None],
]


def write_xlsx(rows, path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Rates"
    for r, row in enumerate(rows, start=1):
        for c, value in enumerate(row, start=1):
            if value is not None:
                ws.cell(row=r, column=c, value=value)
    wb.create_sheet("Second")["A1"] = "not read"
    wb.save(path)


def write_xls(rows, path):
    wb = xlwt.Workbook()
    ws = wb.add_sheet("Rates")
    date_style = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            if value is None:
                continue
            if isinstance(value, datetime.date):
                ws.write(r, c, value, date_style)
            else:
                ws.write(r, c, value)
    wb.add_sheet("Second").write(0, 0, "not read")
    wb.save(path)


def write_ods(rows, path):
    doc = OpenDocumentSpreadsheet()
    table = Table(name="Rates")
    for row in rows:
        tr = TableRow()
        for value in row:
            if value is None:
                tr.addElement(TableCell())
            elif isinstance(value, bool):
                tc = TableCell(valuetype="boolean", booleanvalue="true" if value else "false")
                tc.addElement(P(text=str(value).upper()))
                tr.addElement(tc)
            elif isinstance(value, datetime.date):
                tc = TableCell(valuetype="date", datevalue=value.isoformat())
                tc.addElement(P(text=value.isoformat()))
                tr.addElement(tc)
            elif isinstance(value, (int, float)):
                tc = TableCell(valuetype="float", value=value)
                tc.addElement(P(text=str(value)))
                tr.addElement(tc)
            else:
                tc = TableCell(valuetype="string")
                tc.addElement(P(text=value))
                tr.addElement(tc)
        # Empty cells to the sheet's right edge, as office programs write them.
        tr.addElement(TableCell(numbercolumnsrepeated=1000))
        table.addElement(tr)
    # The rest of the sheet: a million empty rows in one repeated element.
    filler = TableRow(numberrowsrepeated=1048000)
    filler.addElement(TableCell(numbercolumnsrepeated=1024))
    table.addElement(filler)
    doc.spreadsheet.addElement(table)
    second = Table(name="Second")
    tr = TableRow()
    tc = TableCell(valuetype="string")
    tc.addElement(P(text="not read"))
    tr.addElement(tc)
    second.addElement(tr)
    doc.spreadsheet.addElement(second)
    doc.save(path)


for name, rows in (("bracketed", BRACKETED), ("flat", FLAT)):
    write_xlsx(rows, os.path.join(HERE, name + ".xlsx"))
    write_xls(rows, os.path.join(HERE, name + ".xls"))
    write_ods(rows, os.path.join(HERE, name + ".ods"))
