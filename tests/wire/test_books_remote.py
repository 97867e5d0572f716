"""The books through the host, as another machine meets them: the host test driver hosts a
company, Ann and Bob (who keep the books) and Carol (who may only look at them) sign in over TLS
from 127.0.0.1; leases, versions, the closed period and a report's source are met as their
clients meet them, the company file read from a connection of its own.

    test_books_remote.py DRIVER [unittest options]     (ctest passes the driver's path)
"""
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire_client as w  # noqa: E402

DRIVER = os.environ.get("VELQUORN_HOST_DRIVER")

# Every operation of the chart, journal, periods, opening balances, recurring entries, statements,
# tax lines, fixed assets, products, service items, 1099s, operational reports and report builder.
BOOKS = """
list_accounts list_accounts_including_inactive get_account create_account update_account delete_account
list_account_types get_journal_entry list_journal_entries create_journal_entry update_journal_entry
reverse_journal_entry period_closed_through close_period_through reopen_period
get_opening_balances set_opening_balance add_opening_invoice add_opening_bill close_opening_balance_equity
list_recurring_journal_entries save_recurring_journal_entry delete_recurring_journal_entry
generate_due_recurring_journal_entries generate_next_recurring_journal_entry
get_comparative_profit_loss get_comparative_balance_sheet get_tax_form get_tax_line_mappings
set_account_tax_line accept_tax_line_suggestions get_tax_summary
list_fixed_assets get_depreciation_schedule save_fixed_asset delete_fixed_asset post_depreciation
undo_last_depreciation dispose_fixed_asset undo_asset_disposal
list_products get_product create_product update_product delete_product adjust_stock get_inventory_valuation
post_inventory_valuation get_stock_history
list_services get_service get_service_by_code create_service update_service delete_service
get_profit_loss get_profit_loss_by_location get_balance_sheet get_cash_flow get_trial_balance_report
get_adjusted_trial_balance get_fiscal_year_balances get_general_ledger get_custom_transaction_report
get_dashboard_chart_data
get_1099_report get_1099_accounts save_1099_settings get_1099_eligible_vendors
get_accounts_receivable_aging get_accounts_payable_aging get_income_by_customer get_expense_by_vendor
get_vendor_expense_transactions get_profit_margin_report get_project_profitability get_payroll_summary
get_report_builder_schema run_custom_report list_custom_reports save_custom_report update_custom_report
delete_custom_report set_report_dashboard
""".split()


class BooksThroughTheHost(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = w.HostedCompany(DRIVER)
        cls.host.add_user("ann", "Ann", grants=[("books", True, True)])
        cls.host.add_user("bob", "Bob", grants=[("books", True, True)])
        cls.host.add_user("carol", "Carol", grants=[("books", True, False)])
        cls.host.add_user("root", "Root", admin=True)
        token = cls.host.pair()
        cls.ann = cls.host.sign_in(token, "ann")
        cls.bob = cls.host.sign_in(token, "bob")
        cls.carol = cls.host.sign_in(token, "carol")
        cls.root = cls.host.sign_in(token, "root")

    @classmethod
    def tearDownClass(cls):
        for conn in (cls.ann, cls.bob, cls.carol, cls.root):
            conn.close()
        cls.host.close()

    def query(self, sql, *params):
        with sqlite3.connect("file:%s?mode=ro" % self.host.driver.database, uri=True) as conn:
            return conn.execute(sql, params).fetchall()

    def ok(self, conn, command, args):
        reply = conn.call(command, args)
        self.assertIn("ok", reply, "%s answered %r" % (command, reply))
        return reply["ok"]

    def err(self, conn, command, args):
        reply = conn.call(command, args)
        self.assertIn("err", reply, "%s answered %r" % (command, reply))
        return reply["err"]

    def account(self, number):
        return self.query("SELECT id FROM accounts WHERE account_number = ?", number)[0][0]

    def entry(self, number, date, amount=100):
        return {"entry_number": number, "entry_date": date, "description": "Rent", "is_posted": True,
                "lines": [{"account_id": self.account("6200"), "debit_amount": amount},
                          {"account_id": self.account("1000"), "credit_amount": amount}]}

    def test_two_bookkeepers_on_one_entry_and_a_closed_period(self):
        n = self.ok(self.ann, "create_journal_entry", {"entry": self.entry("W-1", "2024-05-01")})
        self.assertIsInstance(n, int)
        self.assertEqual(self.ok(self.ann, "acquire_lease", {"table": "journal_entries", "id": n})["ttl_seconds"], 60)
        old = self.query("SELECT row_version FROM journal_entries WHERE id = ?", n)[0][0]
        read = self.ok(self.bob, "get_journal_entry", {"id": n})
        busy = self.err(self.bob, "update_journal_entry", {"entry": dict(read, description="Bob's")})
        self.assertEqual((busy["code"], busy["message"]), ("record_busy", "Ann is editing this record."))

        changed = dict(self.entry("W-1", "2024-05-02", 120), id=n)
        self.assertIsNone(self.ok(self.ann, "update_journal_entry", {"entry": changed, "expected_row_version": old}))
        self.assertEqual(self.query("SELECT updated_by, entry_date FROM journal_entries WHERE id = ?", n),
                         [("Ann", "2024-05-02")])
        stale = self.err(self.bob, "update_journal_entry",
                         {"entry": dict(read, description="Bob's"), "expected_row_version": old})
        self.assertEqual(stale["code"], "stale")
        current = self.query("SELECT row_version FROM journal_entries WHERE id = ?", n)[0][0]
        self.assertEqual(stale["details"], {"table": "journal_entries", "id": n, "row_version": current})

        self.assertIsNone(self.ok(self.ann, "close_period_through", {"date": "2024-06-30"}))
        self.assertEqual(self.ok(self.bob, "period_closed_through", {}), "2024-06-30")
        entries = self.query("SELECT COUNT(*) FROM journal_entries")
        refused = self.err(self.bob, "create_journal_entry", {"entry": self.entry("W-2", "2024-06-15")})
        self.assertEqual(refused["code"], "validation")
        self.assertTrue(refused["message"].startswith("Validation error: "), refused)
        self.assertIn("a new journal entry", refused["message"])
        self.assertEqual(self.query("SELECT COUNT(*) FROM journal_entries"), entries)
        self.assertIsNone(self.ok(self.ann, "reopen_period", {}))
        self.assertIsNone(self.ok(self.bob, "period_closed_through", {}))

    def test_a_reader_runs_a_ledger_report_but_not_a_payroll_one(self):
        result = self.ok(self.carol, "run_custom_report", {"query": {"data_source": "transactions", "columns": ["date", "debit", "credit"]}})
        self.assertEqual(sorted(result), ["columns", "row_count", "rows", "truncated"])
        refused = self.err(self.carol, "run_custom_report", {"query": {"data_source": "payroll", "columns": ["pay_date"]}})
        self.assertEqual((refused["code"], refused["message"]), ("not_permitted", "You don't have access to payroll."))
        looked = self.err(self.carol, "create_account",
                          {"account": {"account_number": "7100", "name": "Spare", "account_type_id": 15}})
        self.assertEqual(looked["message"], "You can look at books, but not change it.")

    def test_every_operation_is_served(self):
        self.assertEqual(len(BOOKS), 84)
        self.assertEqual(len(BOOKS), len(set(BOOKS)))
        unavailable = []
        for name in BOOKS:
            reply = self.root.call(name, {})
            self.assertIsNotNone(reply, name)
            if "err" in reply and reply["err"]["code"] == "not_available":
                unavailable.append(name)
        self.assertEqual(unavailable, [])


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        DRIVER = sys.argv.pop(1)
    if not DRIVER:
        sys.exit("usage: test_books_remote.py DRIVER [unittest options] (or set VELQUORN_HOST_DRIVER)")
    unittest.main()
