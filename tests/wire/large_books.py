"""Large books for the host's memory and answer-size runs, written straight into a company file
before the host opens it, as the ledger benchmarks write theirs (bench/bench_support.cpp:
`generated_chart`, `LedgerGenerator`, `load_ledger_bare`): the seeded chart topped up to 200
accounts, and entry i of n dated in order across 2022-2024 with two to six lines in whole cents
that balance exactly. The host makes its month totals and the accounts' balances from those lines
when it opens the file (they no longer match what it kept), beside its use; `month_totals_made`
says when that is done.

    folder, database, sanitized = make_company(driver_path, scratch)   # a new company, closed again
    write_ledger(database, 250000)
"""
import os
import random
import sqlite3
import time

import wire_client as w

ACCOUNTS = 200
# The ledger benchmark's account types, in its order, for the accounts it adds to the chart.
ACCOUNT_TYPES = (1, 5, 4, 8, 9, 10, 12, 13, 14, 15, 15, 16)
SEED = 20240615


def make_company(driver_path, scratch):
    """A new company in scratch/root/company, made by the driver and closed; answers its folder,
    its file and whether the driver runs under AddressSanitizer (whose allocator, not the C
    library's, then holds the memory the program frees)."""
    folder = os.path.join(scratch, "root", "company")
    made = w.Driver(driver_path, company=folder)
    with open("/proc/%d/maps" % made.process.pid) as maps:
        sanitized = "libasan" in maps.read()
    status = made.close()
    if status != 0:
        raise w.DriverError("making the company ended with status %d" % status)
    return folder, made.database, sanitized


def write_ledger(database, entries):
    """The generated ledger, written in one transaction; answers the number of lines."""
    rng = random.Random(SEED)
    first_day = time.mktime((2022, 1, 1, 12, 0, 0, 0, 0, -1))
    with sqlite3.connect(database) as conn:
        conn.execute("PRAGMA foreign_keys = ON")
        have = conn.execute("SELECT COUNT(*) FROM accounts").fetchone()[0]
        conn.executemany("INSERT INTO accounts (account_number, name, account_type_id) VALUES (?, ?, ?)",
                         [("8%04d" % i, "Generated account %d" % i, ACCOUNT_TYPES[i % len(ACCOUNT_TYPES)])
                          for i in range(have, ACCOUNTS)])
        accounts = [row[0] for row in conn.execute("SELECT id FROM accounts ORDER BY id")]
        next_entry = conn.execute("SELECT COALESCE(MAX(id), 0) + 1 FROM journal_entries").fetchone()[0]
        heads, lines = [], []
        for i in range(entries):
            day = i * 1096 // entries
            date = time.strftime("%Y-%m-%d", time.localtime(first_day + day * 86400))
            entry_id = next_entry + i
            heads.append((entry_id, "GEN-%06d" % i, date, "Generated entry"))
            count = 2 + rng.randrange(5)
            debits = count // 2
            total = 0
            for k in range(debits):
                cents = 100 + rng.randrange(500000)
                total += cents
                lines.append((entry_id, rng.choice(accounts), cents / 100, 0, k + 1))
            left = total
            for k in range(debits, count):
                cents = left if k == count - 1 else left // (count - k)
                left -= cents
                lines.append((entry_id, rng.choice(accounts), 0, cents / 100, k + 1))
        conn.executemany("INSERT INTO journal_entries (id, entry_number, entry_date, description, is_posted, "
                         "is_adjusting, is_closing) VALUES (?, ?, ?, ?, 1, 0, 0)", heads)
        conn.executemany("INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, "
                         "credit_amount, line_order) VALUES (?, ?, ?, ?, ?)", lines)
    return len(lines)


def month_totals_made(database):
    """Whether the host has finished making its month totals (none is being built)."""
    with sqlite3.connect("file:%s?mode=ro" % database, uri=True, timeout=30) as conn:
        return conn.execute("SELECT NOT EXISTS (SELECT 1 FROM perf_totals_build)").fetchone()[0] == 1


def clone_rows(conn, table, template_id, count, vary):
    """count copies of one row of `table`, each changed by vary(i) (a dict of columns): the new ids,
    in order."""
    columns = [row[1] for row in conn.execute("PRAGMA table_info(%s)" % table) if row[1] != "id"]
    template = dict(zip(columns, conn.execute("SELECT %s FROM %s WHERE id = ?" % (", ".join(columns), table),
                                              (template_id,)).fetchone()))
    before = conn.execute("SELECT COALESCE(MAX(id), 0) FROM %s" % table).fetchone()[0]
    conn.executemany("INSERT INTO %s (%s) VALUES (%s)" % (table, ", ".join(columns), ", ".join("?" * len(columns))),
                     [tuple(dict(template, **vary(i))[c] for c in columns) for i in range(count)])
    return [row[0] for row in conn.execute("SELECT id FROM %s WHERE id > ? ORDER BY id" % table, (before,))]


def clone_children(conn, table, parent_column, template_parent, parents):
    """The rows of `table` under template_parent copied under each of `parents`."""
    columns = [row[1] for row in conn.execute("PRAGMA table_info(%s)" % table) if row[1] != "id"]
    children = [dict(zip(columns, row)) for row in conn.execute(
        "SELECT %s FROM %s WHERE %s = ? ORDER BY id" % (", ".join(columns), table, parent_column),
        (template_parent,))]
    conn.executemany("INSERT INTO %s (%s) VALUES (%s)" % (table, ", ".join(columns), ", ".join("?" * len(columns))),
                     [tuple(dict(child, **{parent_column: parent})[c] for c in columns)
                      for parent in parents for child in children])


def write_documents(database, templates, counts):
    """Sales, purchasing and payroll records copied from one record of each kind the host made
    (`templates`: kind -> id): `counts` customers, vendors, products, employees, invoices, bills and
    estimates, spread over 2024, the documents open and each on one of the copied customers or
    vendors. The copies carry no journal entries: the lists and the agings read the documents
    themselves. Answers the number of rows written."""
    rng = random.Random(SEED)
    written = 0
    with sqlite3.connect(database) as conn:
        conn.execute("PRAGMA foreign_keys = ON")
        customers = clone_rows(conn, "customers", templates["customer"], counts["customers"], lambda i: {
            "customer_number": "C-%05d" % i, "company_name": "Customer %05d Holdings" % i,
            "email": "billing%05d@example.com" % i})
        vendors = clone_rows(conn, "vendors", templates["vendor"], counts["vendors"], lambda i: {
            "vendor_number": "V-%05d" % i, "company_name": "Vendor %05d Supply" % i,
            "email": "ap%05d@example.com" % i})
        products = clone_rows(conn, "products", templates["product"], counts["products"], lambda i: {
            "sku": "SKU-%05d" % i, "name": "Product %05d" % i, "unit_price": 5 + i % 400})
        employees = clone_rows(conn, "employees", templates["employee"], counts["employees"], lambda i: {
            "employee_number": "E-%05d" % i, "first_name": "Worker%05d" % i, "email": None})

        def day(i, n):
            return time.strftime("%Y-%m-%d", time.gmtime(time.mktime((2024, 1, 1, 12, 0, 0, 0, 0, -1))
                                                          + (i * 365 // n) * 86400))

        def document(number_column, number):
            total = round(50 + rng.randrange(500000) / 100, 2)
            return {number_column: number, "subtotal": total, "total": total,
                    "amount_paid": 0, "balance_due": total, "journal_entry_id": None, "created_by": "Seed",
                    "updated_by": "Seed"}

        n = counts["invoices"]
        invoices = clone_rows(conn, "invoices", templates["invoice"], n, lambda i: dict(
            document("invoice_number", "INV-S%06d" % i), customer_id=customers[i % len(customers)],
            invoice_date=day(i, n), due_date=day(min(i + n // 12, n - 1), n), status="sent", estimate_id=None))
        clone_children(conn, "invoice_line_items", "invoice_id", templates["invoice"], invoices)
        n = counts["bills"]
        bills = clone_rows(conn, "bills", templates["bill"], n, lambda i: dict(
            document("bill_number", "BILL-S%06d" % i), vendor_id=vendors[i % len(vendors)], bill_date=day(i, n),
            due_date=day(min(i + n // 12, n - 1), n), status="unpaid"))
        clone_children(conn, "bill_line_items", "bill_id", templates["bill"], bills)
        n = counts["estimates"]
        estimates = clone_rows(conn, "estimates", templates["estimate"], n, lambda i: {
            "estimate_number": "EST-%06d" % i, "customer_id": customers[i % len(customers)],
            "estimate_date": day(i, n), "status": "sent", "converted_to_invoice_id": None})
        clone_children(conn, "estimate_line_items", "estimate_id", templates["estimate"], estimates)
        for kind in (customers, vendors, products, employees, invoices, bills, estimates):
            written += len(kind)
    return written
