#!/usr/bin/env python3
"""Reads an EFW2 wage file (the SSA layout for tax year 2026) and checks it on its own terms:
record length and line ends, record order, counts, and that the total records add up the
employee records.

Usage: efw2_check.py FILE [--sha256 HEX]
With --sha256, also checks that the file's SHA-256 is HEX (the hash recorded for the file).
Prints one JSON object: {"ok": bool, "errors": [...], "order": ["RA", ...], "rw": n, "ro": n,
"rt": {field: cents}, "ru": {field: cents}, "sha256": "..."}. Exits 0 when the file passes.
"""
import hashlib
import json
import sys

RECORD = 512

# Money fields of RW and the RT field that totals each (1-based, inclusive).
RW_TO_RT = {
    "box1": ((188, 198), (10, 24)),
    "box2": ((199, 209), (25, 39)),
    "box3": ((210, 220), (40, 54)),
    "box4": ((221, 231), (55, 69)),
    "box5": ((232, 242), (70, 84)),
    "box6": ((243, 253), (85, 99)),
    "box7": ((254, 264), (100, 114)),
    "401k": ((287, 297), (145, 159)),
    "403b": ((298, 308), (160, 174)),
    "sep": ((309, 319), (175, 189)),
    "hsa": ((364, 374), (250, 264)),
}
RO_TO_RU = {
    "simple": ((45, 55), (55, 69)),
    "tips": ((232, 242), (310, 324)),
}


def field(rec, span):
    a, b = span
    return rec[a - 1:b]


def number(rec, span, errors, where):
    text = field(rec, span)
    if not text.isdigit() or len(text) != span[1] - span[0] + 1:
        errors.append(f"{where} {span[0]}-{span[1]}: not a zero-filled number: {text!r}")
        return 0
    return int(text)


def check_totals(total, total_id, details, detail_id, fields, errors):
    """The count at 3-9 and each money field of a total record against its detail records."""
    if number(total, (3, 9), errors, total_id) != len(details):
        errors.append(f"{total_id} count is not the {len(details)} {detail_id} records")
    stated_fields = {}
    for name, (detail_span, total_span) in fields.items():
        summed = sum(number(r, detail_span, errors, detail_id) for r in details)
        stated = number(total, total_span, errors, total_id)
        stated_fields[name] = stated
        if stated != summed:
            errors.append(f"{total_id} {name} {stated} is not the {detail_id} sum {summed}")
    return stated_fields


def check(data, sha=None):
    errors = []
    result = {"ok": False, "errors": errors, "order": [], "rw": 0, "ro": 0, "rt": {}, "ru": {}}
    result["sha256"] = hashlib.sha256(data).hexdigest()
    if sha is not None and sha != result["sha256"]:
        errors.append(f"recorded SHA-256 {sha} is not the file's {result['sha256']}")
    if len(data) == 0 or len(data) % (RECORD + 2) != 0:
        errors.append(f"file length {len(data)} is not a whole number of 514-byte records")
    records = []
    for i in range(0, len(data), RECORD + 2):
        chunk = data[i:i + RECORD + 2]
        if chunk[RECORD:] != b"\r\n":
            errors.append(f"record {len(records) + 1} does not end in CR LF after 512 characters")
        body = chunk[:RECORD]
        if any(b < 32 or b > 126 for b in body):
            errors.append(f"record {len(records) + 1} holds a byte outside printable ASCII")
        records.append(body.decode("ascii", "replace"))
    ids = [r[:2] for r in records]
    result["order"] = ids

    # RA, RE, then each RW optionally followed by one RO, then RT, an RU only if any RO, RF.
    pos = 0
    def expect(code):
        nonlocal pos
        if pos < len(ids) and ids[pos] == code:
            pos += 1
            return True
        errors.append(f"record {pos + 1}: expected {code}, found {ids[pos] if pos < len(ids) else 'end of file'}")
        return False
    expect("RA")
    expect("RE")
    rws, ros, pairs = [], [], []
    while pos < len(ids) and ids[pos] == "RW":
        rws.append(records[pos])
        pos += 1
        ro = None
        if pos < len(ids) and ids[pos] == "RO":
            ro = records[pos]
            ros.append(ro)
            pos += 1
        pairs.append((rws[-1], ro))
    if not rws:
        errors.append("no RW record")
    expect("RT")
    rt = records[pos - 1] if pos - 1 < len(records) and ids[pos - 1] == "RT" else None
    ru = None
    if ros:
        if expect("RU"):
            ru = records[pos - 1]
    elif pos < len(ids) and ids[pos] == "RU":
        errors.append("an RU record without any RO record")
        pos += 1
    expect("RF")
    rf = records[pos - 1] if pos - 1 < len(records) and ids[pos - 1] == "RF" else None
    if pos != len(ids):
        errors.append(f"{len(ids) - pos} record(s) after RF")
    result["rw"], result["ro"] = len(rws), len(ros)

    if rt is not None:
        result["rt"] = check_totals(rt, "RT", rws, "RW", RW_TO_RT, errors)
    if ru is not None:
        result["ru"] = check_totals(ru, "RU", ros, "RO", RO_TO_RU, errors)
    if rf is not None:
        if number(rf, (8, 16), errors, "RF") != len(rws):
            errors.append(f"RF count is not the {len(rws)} RW records")
        if rf[2:7].strip() or rf[16:].strip():
            errors.append("RF holds text outside its count")
    for r, ro in pairs:
        ssn = field(r, (3, 11))
        if not ssn.isdigit():
            errors.append(f"RW SSN {ssn!r} is not nine digits")
        # The plan indicator is the W-2's box 13: an employee in a plan may have deferred nothing,
        # but one with an elective deferral reported is in a plan.
        deferred = sum(int(field(r, s)) for s in ((287, 297), (298, 308), (309, 319)) if field(r, s).isdigit())
        if ro is not None and field(ro, (45, 55)).isdigit():
            deferred += int(field(ro, (45, 55)))
        if field(r, (488, 488)) not in ("0", "1"):
            errors.append(f"RW 488 {field(r, (488, 488))!r} is neither 0 nor 1")
        elif deferred > 0 and field(r, (488, 488)) != "1":
            errors.append(f"RW 488 {field(r, (488, 488))!r} disagrees with deferrals of {deferred}")
        if ro is not None and not any(int(field(ro, s)) for s in ((45, 55), (232, 242)) if field(ro, s).isdigit()):
            errors.append("an RO record with neither SIMPLE deferrals nor tips")
    for r in records[:1]:
        if r[:2] == "RA" and not field(r, (3, 11)).isdigit():
            errors.append("RA EIN is not nine digits")
    result["ok"] = not errors
    return result


def main(argv):
    if len(argv) < 2:
        print(json.dumps({"ok": False, "errors": ["usage: efw2_check.py FILE [--sha256 HEX]"]}))
        return 2
    sha = None
    if "--sha256" in argv:
        sha = argv[argv.index("--sha256") + 1]
    with open(argv[1], "rb") as f:
        data = f.read()
    result = check(data, sha)
    print(json.dumps(result))
    return 0 if result["ok"] else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
