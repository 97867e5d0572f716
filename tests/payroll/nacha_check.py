#!/usr/bin/env python3
"""Reads a NACHA ACH file (PPD, one batch) and checks its structure on its own terms: record
length and line ends, record order, blocking, counts, entry hash, totals and trace numbers.

Usage: nacha_check.py FILE
Prints one JSON object: {"ok": bool, "errors": [...], "records": n, "service_class": "...",
"modifier": "...", "entries": [...], "debits": cents, "credits": cents, "hash": "..."}.
Exits 0 when the file passes, 1 otherwise.
"""
import datetime
import json
import sys

ALLOWED = set("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -.,&/'")
CREDIT_CODES = {"22", "23", "32", "33"}
DEBIT_CODES = {"27", "37"}


def routing_ok(nine):
    if len(nine) != 9 or not nine.isdigit():
        return False
    d = [int(c) for c in nine]
    return (3 * (d[0] + d[3] + d[6]) + 7 * (d[1] + d[4] + d[7]) + d[2] + d[5] + d[8]) % 10 == 0


def date_ok(yymmdd):
    try:
        datetime.datetime.strptime(yymmdd, "%y%m%d")
        return True
    except ValueError:
        return False


def check(data):
    errors = []
    out = {"errors": errors, "entries": []}
    if b"\r" in data:
        errors.append("carriage return in file")
    if not data.endswith(b"\n"):
        errors.append("file does not end with a line feed")
    if len(data) % 95 != 0:
        errors.append(f"size {len(data)} is not a multiple of 95")
    try:
        text = data.decode("ascii")
    except UnicodeDecodeError:
        errors.append("bytes outside ASCII")
        return out
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines = lines[:-1]
    out["records"] = len(lines)
    for i, rec in enumerate(lines, 1):
        if len(rec) != 94:
            errors.append(f"record {i} has {len(rec)} characters")
        bad = set(rec) - ALLOWED
        if bad:
            errors.append(f"record {i} holds {sorted(bad)}")
    if errors:
        return out
    if len(lines) % 10 != 0:
        errors.append(f"{len(lines)} records is not a whole number of blocks of 10")
    types = [r[0] for r in lines]
    # Order: 1, 5, 6..., 8, 9, then filler records of all nines.
    if len(lines) < 4 or types[0] != "1" or types[1] != "5":
        errors.append("file does not begin with a file header and a batch header")
        return out
    i = 2
    while i < len(lines) and types[i] == "6":
        i += 1
    entries = lines[2:i]
    if i + 1 >= len(lines) or types[i] != "8" or types[i + 1] != "9":
        errors.append("entries are not followed by a batch control and a file control")
        return out
    batch_control, file_control = lines[i], lines[i + 1]
    fillers = lines[i + 2:]
    for f in fillers:
        if f != "9" * 94:
            errors.append("a record after the file control is not a filler of nines")
    if file_control == "9" * 94:
        errors.append("the file control is a filler record")

    fh, bh = lines[0], lines[1]
    if fh[1:3] != "01":
        errors.append("priority code is not 01")
    if fh[3] != " " or not fh[4:13].isdigit():
        errors.append("immediate destination is not a blank and nine digits")
    elif not routing_ok(fh[4:13]):
        errors.append("immediate destination fails the routing check digit")
    if fh[13:23].strip() == "" or fh[13:23] != fh[13:23].rjust(10):
        errors.append("immediate origin is empty or not right-justified")
    if not date_ok(fh[23:29]):
        errors.append("file creation date is not a date")
    hh, mm = fh[29:31], fh[31:33]
    if not (hh.isdigit() and mm.isdigit() and int(hh) < 24 and int(mm) < 60):
        errors.append("file creation time is not HHMM")
    out["modifier"] = fh[33]
    if not fh[33].isalnum():
        errors.append("file ID modifier is not A-Z or 0-9")
    if fh[34:37] != "094" or fh[37:39] != "10" or fh[39] != "1":
        errors.append("record size, blocking factor or format code wrong")

    service_class = bh[1:4]
    out["service_class"] = service_class
    if bh[50:53] != "PPD":
        errors.append("standard entry class is not PPD")
    if not date_ok(bh[69:75]):
        errors.append("effective entry date is not a date")
    out["effective_date"] = bh[69:75]
    out["descriptive_date"] = bh[63:69]
    out["company_name"] = bh[4:20]
    if bh[75:78] != "   ":
        errors.append("settlement date is not blank")
    if bh[78] != "1":
        errors.append("originator status code is not 1")
    odfi = bh[79:87]
    if not odfi.isdigit():
        errors.append("originating DFI is not 8 digits")
    if bh[87:94] != "0000001":
        errors.append("batch number is not 1")

    entry_hash = 0
    debits = credits = 0
    any_debit = False
    for k, e in enumerate(entries, 1):
        code = e[1:3]
        if code not in CREDIT_CODES | DEBIT_CODES:
            errors.append(f"entry {k}: transaction code {code}")
        if not e[3:12].isdigit() or not routing_ok(e[3:12]):
            errors.append(f"entry {k}: receiving routing number fails the check digit")
        account = e[12:29].rstrip()
        if not account or not account.isdigit() or " " in account.strip():
            errors.append(f"entry {k}: account number {e[12:29]!r}")
        if not e[29:39].isdigit():
            errors.append(f"entry {k}: amount is not 10 digits")
            continue
        amount = int(e[29:39])
        if code in ("23", "33") and amount != 0:
            errors.append(f"entry {k}: prenote with an amount")
        if e[76:78] != "  " or e[78] != "0":
            errors.append(f"entry {k}: discretionary data or addenda indicator")
        trace = e[79:94]
        if trace != odfi + f"{k:07d}":
            errors.append(f"entry {k}: trace number {trace} is not {odfi} and {k:07d}")
        entry_hash += int(e[3:11]) if e[3:11].isdigit() else 0
        if code in DEBIT_CODES:
            debits += amount
            any_debit = True
        else:
            credits += amount
        out["entries"].append({"code": code, "routing": e[3:12], "account": account,
                               "amount": amount, "id": e[39:54].rstrip(),
                               "name": e[54:76], "trace": trace})
    entry_hash %= 10 ** 10
    expected_class = "200" if any_debit else "220"
    if service_class != expected_class:
        errors.append(f"service class {service_class}, expected {expected_class}")
    out["hash"] = f"{entry_hash:010d}"
    out["debits"], out["credits"] = debits, credits

    bc = batch_control
    if bc[1:4] != service_class:
        errors.append("batch control service class differs from the batch header")
    if bc[4:10] != f"{len(entries):06d}":
        errors.append("batch control entry count")
    if bc[10:20] != f"{entry_hash:010d}":
        errors.append(f"batch control entry hash {bc[10:20]}, expected {entry_hash:010d}")
    if bc[20:32] != f"{debits:012d}" or bc[32:44] != f"{credits:012d}":
        errors.append("batch control totals")
    if bc[44:54] != bh[40:50]:
        errors.append("batch control company identification differs from the batch header")
    if bc[54:79] != " " * 25:
        errors.append("batch control reserved fields are not blank")
    if bc[79:87] != odfi or bc[87:94] != "0000001":
        errors.append("batch control DFI or batch number")

    fc = file_control
    if fc[1:7] != "000001":
        errors.append("file control batch count")
    blocks = -(-(len(entries) + 4) // 10)
    if fc[7:13] != f"{blocks:06d}" or blocks * 10 != len(lines):
        errors.append(f"file control block count {fc[7:13]}, expected {blocks:06d}")
    if fc[13:21] != f"{len(entries):08d}":
        errors.append("file control entry count")
    if fc[21:31] != bc[10:20] or fc[31:43] != bc[20:32] or fc[43:55] != bc[32:44]:
        errors.append("file control hash or totals differ from the batch control")
    if fc[55:94] != " " * 39:
        errors.append("file control reserved field is not blank")
    return out


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    out = check(data)
    out["ok"] = not out["errors"]
    print(json.dumps(out))
    return 0 if out["ok"] else 1


if __name__ == "__main__":
    sys.exit(main())
