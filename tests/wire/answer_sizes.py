#!/usr/bin/env python3
"""The host's largest answers on large books: each read whose answer grows with the books, asked
through the host as the page asks it in hosted mode (the windowed screens by their first window,
the lists by the page's page size, the reports whole), with the reply's bytes and the time it
took. A reply past 8 MiB is answered `too_large` by the host and marked so; the whole-year general
ledger, which the page never asks whole, is asked once for the comparison.

The books are large_books.py's (the ledger benchmarks' books, written straight into the file):
VELQUORN_SIZES_ENTRIES entries (250,000 by default, about 1,000,000 lines), with a bank account
on one of the chart's accounts, so that its register and a reconciliation started on it hold
that account's share of the lines. Not run by `make test`: it prints a table for a person.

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
        host = w.HostedCompany(driver, company=folder)
        try:
            d = host.driver
            ledger = [a for a in d.ok("get_accounts") if a["account_number"] == "1010"][0]["id"]
            bank = d.ok("create_bank_account", {"account": {
                "name": "Operating", "account_type": "checking", "ledger_account_id": ledger, "current_balance": 0}})
            bank = bank["id"] if isinstance(bank, dict) else bank
            reconciliation = d.ok("start_bank_reconciliation", {
                "bankAccountId": bank, "statementDate": "2024-12-31", "statementEndingBalance": 0})["id"]
            host.add_user("root", "Root", admin=True)
            conn = host.sign_in(host.pair(), "root", timeout=60)
            conn.set_timeout(1800)
            started = time.monotonic()
            w.retry_until(lambda: large_books.month_totals_made(database), 1800, pause=0.5)
            print("month totals made %.1f s after the host opened the books" % (time.monotonic() - started))
            print("%-48s %12s %9s  %s" % ("read", "reply bytes", "seconds", ""))
            for n, (label, operation, args) in enumerate(reads(bank, reconciliation)):
                asked = time.monotonic()
                if not conn.send_json({"id": n + 1, "command": operation, "args": args}):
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
                print("%-48s %12s %9.2f  %s" % (label, size, took, mark), flush=True)
            conn.close()
        finally:
            host.close()


if __name__ == "__main__":
    main(sys.argv)
