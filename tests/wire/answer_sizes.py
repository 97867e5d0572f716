#!/usr/bin/env python3
"""The host's largest answers on large books: each read whose answer grows with the books, asked
through the host as the page asks it in hosted mode (the windowed screens by their first window,
the lists by the page's page size, the reports whole), with the reply's bytes and the time it
took. A reply past 8 MiB is answered `too_large` by the host and marked so; the whole-year general
ledger, which the page never asks whole, is asked once for the comparison.

The books are large_books.py's (the ledger benchmarks' books, written straight into the file):
VELQUORN_SIZES_ENTRIES entries (250,000 by default, about 1,000,000 lines), with a bank account
on one of the chart's accounts, so that its register and a reconciliation started on it hold
that account's share of the lines. On the same books, the sales, purchasing and payroll records
(2,000 customers, vendors and products, 500 employees, 20,000 invoices and bills, 5,000
estimates: large_books.write_documents, copies of one record of each kind the host made) and six
pay runs of every employee processed through the host; their lists and reports are asked as the
page asks them, the lists it asks whole included. Not run by `make test`: it prints a table for
a person.

    answer_sizes.py DRIVER       (a driver built without the sanitizers gives the program's times)
"""
import json
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import large_books  # noqa: E402
import wire_client as w  # noqa: E402

MOST_FRAME = 8 * 1024 * 1024
FIRST_WINDOW = {"offset": 0, "limit": 200}
YEAR = {"start_date": "2024-01-01", "end_date": "2024-12-31"}
END = {"as_of_date": "2024-12-31"}
# The documents copied onto the books (VELQUORN_SIZES_DOCUMENTS="invoices=N,bills=N,..." changes them).
COUNTS = {"customers": 2000, "vendors": 2000, "products": 2000, "employees": 500, "invoices": 20000,
          "bills": 20000, "estimates": 5000, "pay_runs": 6}


def reads(bank_account, reconciliation):
    """(label, operation, args) as the page sends them."""
    return [
        ("general ledger, year, first window", "get_general_ledger", dict(YEAR, window=FIRST_WINDOW)),
        ("general ledger, month, first window", "get_general_ledger",
         {"start_date": "2024-06-01", "end_date": "2024-06-30", "window": FIRST_WINDOW}),
        ("general ledger, month, whole", "get_general_ledger", {"start_date": "2024-06-01", "end_date": "2024-06-30"}),
        ("general ledger, year, whole (never asked so)", "get_general_ledger", dict(YEAR)),
        ("journal entries, first page", "list_journal_entries", {"filter": {"per_page": 100}}),
        ("custom transaction report, year, first window", "get_custom_transaction_report",
         dict(YEAR, window=FIRST_WINDOW)),
        ("trial balance (report)", "get_trial_balance_report", END),
        ("adjusted trial balance", "get_adjusted_trial_balance", END),
        ("balance sheet", "get_balance_sheet", END),
        ("profit and loss, year", "get_profit_loss", YEAR),
        ("profit and loss, year, cash basis", "get_profit_loss", dict(YEAR, basis="cash")),
        ("cash flow, year", "get_cash_flow", YEAR),
        ("comparative balance sheet, 3 years back", "get_comparative_balance_sheet", dict(END, years_back=3)),
        ("comparative profit and loss by month", "get_comparative_profit_loss", dict(YEAR, mode="months")),
        ("profit and loss by location", "get_profit_loss_by_location", YEAR),
        ("fiscal year balances", "get_fiscal_year_balances", END),
        ("dashboard", "get_dashboard_data", {}),
        ("dashboard chart", "get_dashboard_chart_data", {}),
        ("custom report, transactions by account", "run_custom_report", {"query": {
            "data_source": "transactions", "group_by": ["account_name"],
            "aggregates": [{"field": "debit", "func": "sum"}, {"field": "credit", "func": "sum"}],
            "start_date": "2024-01-01", "end_date": "2024-12-31"}}),
        ("bank register, first window", "get_bank_register", {"bank_account_id": bank_account, "window": {
            "offset": 0, "limit": 200}}),
        ("bank register, searched", "get_bank_register", {"bank_account_id": bank_account, "window": {
            "offset": 0, "limit": 200, "search": "generated"}}),
        ("register payees", "get_register_payees", {}),
        ("reconciliation worksheet, first window", "get_reconciliation_worksheet", {
            "reconciliation_id": reconciliation, "window": {"offset": 0, "limit": 200}}),
        ("reconciliation worksheet, sorted by amount", "get_reconciliation_worksheet", {
            "reconciliation_id": reconciliation, "window": {"offset": 0, "limit": 200, "sort": "amount"}}),
        ("accounts", "list_accounts", {}),
        ("opening balances", "get_opening_balances", {}),
    ]


def document_reads(customer, vendor, pay_run):
    """The sales, purchasing and payroll reads, as the page sends them: (label, operation, args)."""
    return [
        ("invoices, list's first page of 100", "list_invoices", {"filter": {"per_page": 100}}),
        ("invoices overdue (the reminders' count, whole)", "list_invoices", {"filter": {"overdue_only": True}}),
        ("invoices of one customer (its detail, whole)", "list_invoices", {"filter": {"customer_id": customer}}),
        ("estimates, list's first page of 100", "list_estimates", {"filter": {"per_page": 100}}),
        ("customers, list's first page of 100", "list_customers", {"filter": {"per_page": 100}}),
        ("customers, active (the forms' picker, whole)", "list_customers", {"filter": {"is_active": True}}),
        ("customers, all (pickers, whole)", "list_customers", {"filter": {}}),
        ("open invoices of one customer (receive payment)", "get_open_invoices_for_payment", {"customer_id": customer}),
        ("customer payments of one customer", "list_customer_payments", {"customer_id": customer}),
        ("customer credits", "list_customer_credits", {}),
        ("statement customers, year", "get_statement_customers", YEAR),
        ("receivables aging", "get_accounts_receivable_aging", END),
        ("income by customer, year", "get_income_by_customer", YEAR),
        ("vendors, active (the list, whole)", "list_vendors", {"filter": {"is_active": True}}),
        ("vendors, all (pickers, whole)", "list_vendors", {"filter": {}}),
        ("bills (the list, whole)", "list_bills", {"filter": {}}),
        ("bills of one vendor (whole)", "list_bills", {"filter": {"vendor_id": vendor}}),
        ("bills to pay (Pay Bills, whole)", "get_bills_to_pay", {"vendor_id": None}),
        ("vendor credits", "list_vendor_credits", {}),
        ("payables aging", "get_accounts_payable_aging", END),
        ("expense by vendor, year", "get_expense_by_vendor", YEAR),
        ("products (the list, whole)", "list_products", {"filter": {}}),
        ("purchase orders (the list, whole)", "list_purchase_orders", {"filter": {}}),
        ("employees (the list, whole)", "list_employees", {"filter": {}}),
        ("pay runs, list's first page of 25", "list_pay_runs", {"filter": {"page": 1, "per_page": 25}}),
        ("one pay run, whole (as hosted)", "get_pay_run", {"id": pay_run}),
        ("payroll summary, year", "get_payroll_summary", {"start_date": "2026-01-01", "end_date": "2026-12-31"}),
    ]


def make_templates(conn, accounts):
    """One record of each kind, made through the host as the page makes it: kind -> id."""
    def made(command, args):
        reply = conn.call(command, args)
        if not reply or "ok" not in reply:
            sys.exit("%s answered %r" % (command, reply))
        value = reply["ok"]
        return value["id"] if isinstance(value, dict) else value
    customer = made("create_customer", {"customer": {
        "company_name": "Template Customer", "email": "t@example.com", "phone": "555-0100",
        "billing_address_line1": "12 Harbor Road", "billing_city": "Portland", "billing_state": "OR",
        "billing_postal_code": "97201"}})
    vendor = made("create_vendor", {"vendor": {"company_name": "Template Vendor", "is_active": True,
                                               "address_line1": "4 Mill Lane", "city": "Salem", "state": "OR"}})
    lines = [{"description": "Consulting, hourly", "quantity": 3, "unit_price": 120, "line_order": 0},
             {"description": "Travel", "quantity": 1, "unit_price": 45.5, "line_order": 1}]
    return {
        "customer": customer, "vendor": vendor,
        "product": made("create_product", {"product": {"name": "Template Product", "unit_price": 12,
                                                       "track_inventory": False}}),
        "employee": made("create_employee", {"employee": {"first_name": "Template", "last_name": "Stone",
                                                          "pay_rate": 52000}}),
        "invoice": made("create_invoice", {"invoice": {
            "invoice_number": "", "customer_id": customer, "invoice_date": "2024-06-01", "due_date": "2024-07-01",
            "status": "sent", "notes": "Thank you for your business", "line_items": lines}}),
        "estimate": made("create_estimate", {"estimate": {
            "estimate_number": "", "customer_id": customer, "estimate_date": "2024-06-01", "line_items": lines}}),
        "bill": made("create_bill", {"bill": {
            "bill_number": "TEMPLATE-1", "vendor_id": vendor, "bill_date": "2024-06-01", "due_date": "2024-07-01",
            "status": "unpaid", "subtotal": 150, "tax_amount": 0, "total": 150, "amount_paid": 0,
            "balance_due": 150, "line_items": [
                {"account_id": accounts["6400"], "description": "Paper", "quantity": 10, "unit_price": 10,
                 "line_total": 100, "line_order": 0},
                {"account_id": accounts["6400"], "description": "Toner", "quantity": 1, "unit_price": 50,
                 "line_total": 50, "line_order": 1}]}}),
    }


def ask_all(conn, reads, first_id):
    print("%-52s %12s %9s  %s" % ("read", "reply bytes", "seconds", ""))
    for n, (label, operation, args) in enumerate(reads):
        asked = time.monotonic()
        if not conn.send_json({"id": first_id + n, "command": operation, "args": args}):
            sys.exit("the host closed the connection")
        body = conn.read_frame()
        took = time.monotonic() - asked
        if body is None:
            sys.exit("no answer to %s" % operation)
        reply = json.loads(body)
        if "err" in reply and reply["err"]["code"] == "too_large":
            size, mark = "> 8 MiB", "too_large"
        elif "err" in reply:
            size, mark = len(body), "refused: %s" % reply["err"].get("message", "")[:60]
        else:
            size, mark = len(body), ("over 8 MiB" if len(body) > MOST_FRAME else "")
        print("%-52s %12s %9.2f  %s" % (label, size, took, mark), flush=True)


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: answer_sizes.py DRIVER")
    driver = argv[1]
    entries = int(os.environ.get("VELQUORN_SIZES_ENTRIES", "250000"))
    with tempfile.TemporaryDirectory(prefix="velquorn-answer-sizes-") as scratch:
        folder, database, sanitized = large_books.make_company(driver, scratch)
        started = time.monotonic()
        lines = large_books.write_ledger(database, entries)
        print("books: %d entries, %d lines, %d accounts, written in %.1f s%s" % (
            entries, lines, large_books.ACCOUNTS, time.monotonic() - started,
            "; the driver runs under the sanitizers" if sanitized else ""), flush=True)
        counts = dict(COUNTS, **{k: int(v) for k, v in (
            part.split("=") for part in os.environ.get("VELQUORN_SIZES_DOCUMENTS", "").split(",") if part)})
        host = w.HostedCompany(driver, company=folder)
        try:
            host.add_user("root", "Root", admin=True)
            token = host.pair()
            conn = host.sign_in(token, "root", timeout=60)
            accounts = {a["account_number"]: a["id"] for a in host.driver.ok("get_accounts")}
            templates = make_templates(conn, accounts)
            conn.close()
        finally:
            host.close()
        started = time.monotonic()
        rows = large_books.write_documents(database, templates, counts)
        print("documents: %s; %d rows written in %.1f s" % (
            ", ".join("%d %s" % (v, k) for k, v in counts.items()), rows, time.monotonic() - started), flush=True)

        host = w.HostedCompany(driver, company=folder)
        try:
            d = host.driver
            ledger = accounts["1010"]
            bank = d.ok("create_bank_account", {"account": {
                "name": "Operating", "account_type": "checking", "ledger_account_id": ledger, "current_balance": 0}})
            bank = bank["id"] if isinstance(bank, dict) else bank
            reconciliation = d.ok("start_bank_reconciliation", {
                "bankAccountId": bank, "statementDate": "2024-12-31", "statementEndingBalance": 0})["id"]
            conn = host.sign_in(token, "root", timeout=60)
            conn.set_timeout(1800)
            started = time.monotonic()
            w.retry_until(lambda: large_books.month_totals_made(database), 1800, pause=0.5)
            print("month totals made %.1f s after the host opened the books" % (time.monotonic() - started))

            # Pay runs through the host, every copied employee on each.
            employees = [e["id"] for e in conn.call("list_employees", {"filter": {}})["ok"]]
            started = time.monotonic()
            pay_run = None
            for k in range(counts["pay_runs"]):
                start_day = time.strftime("%Y-%m-%d", time.gmtime(time.mktime((2026, 1, 3 + 14 * k, 12, 0, 0, 0, 0, -1))))
                end_day = time.strftime("%Y-%m-%d", time.gmtime(time.mktime((2026, 1, 16 + 14 * k, 12, 0, 0, 0, 0, -1))))
                made = conn.call("create_pay_run", {"pay_period_start": start_day, "pay_period_end": end_day,
                                                    "pay_date": end_day, "employee_ids": employees})
                if "ok" not in made:
                    sys.exit("create_pay_run answered %r" % made)
                pay_run = made["ok"]["id"]
                for step in ("approve_pay_run", "process_pay_run"):
                    done = conn.call(step, {"id": pay_run})
                    if "ok" not in done:
                        sys.exit("%s answered %r" % (step, done))
            print("%d pay runs of %d employees processed in %.1f s" % (
                counts["pay_runs"], len(employees), time.monotonic() - started), flush=True)

            ask_all(conn, reads(bank, reconciliation), 1)
            customer = conn.call("list_customers", {"filter": {"search": "Customer 00007"}})["ok"][0]["id"]
            vendor = conn.call("list_vendors", {"filter": {"search": "Vendor 00007"}})["ok"][0]["id"]
            ask_all(conn, document_reads(customer, vendor, pay_run), 1001)
            conn.close()
        finally:
            host.close()


if __name__ == "__main__":
    main(sys.argv)
