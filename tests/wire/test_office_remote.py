"""Office, time and currencies through the host, as another machine meets them: the host test driver
hosts a company, Ann and Bob (who keep the books) and Sam (who only sells) sign in over TLS from
127.0.0.1; a timer, a project and the currencies are worked on by them, and the administrator reads
the audit log of what they did. The company file is read from a connection of its own.

    test_office_remote.py DRIVER [unittest options]     (ctest passes the driver's path)
"""
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire_client as w  # noqa: E402

DRIVER = os.environ.get("VELQUORN_HOST_DRIVER")

# Every operation of budgets, currencies, sales tax, projects, time, timers, mileage, vehicles,
# classes and locations, deposits and sales receipts, giving, labels, housekeeping and settings.
OFFICE = """
get_budgets get_budget get_budget_with_items get_budget_items get_budget_fiscal_years get_budget_vs_actual
refresh_budget_actuals create_budget update_budget delete_budget create_budget_item update_budget_item
delete_budget_item get_budget_alerts get_triggered_alerts create_budget_alert update_budget_alert
delete_budget_alert get_currencies get_currency get_currency_by_code get_exchange_rates get_exchange_rate
get_exchange_rate_for_date convert_currency create_currency update_currency delete_currency
create_exchange_rate update_exchange_rate delete_exchange_rate get_tax_jurisdiction create_tax_jurisdiction
update_tax_jurisdiction delete_tax_jurisdiction create_tax_rate update_tax_rate get_sales_tax_report
get_sales_tax_collected_by_period record_sales_tax_collected get_sales_tax_filings get_sales_tax_filing
get_upcoming_sales_tax_filings generate_sales_tax_filing_report create_sales_tax_filing
update_sales_tax_filing delete_sales_tax_filing mark_sales_tax_filing_filed mark_sales_tax_filing_paid
get_projects get_project create_project update_project delete_project assign_employee_to_project
unassign_employee_from_project get_employee_projects get_project_employees get_time_entries
get_time_entry_totals create_time_entry update_time_entry delete_time_entry get_active_timers start_timer
stop_timer pause_timer resume_timer update_timer discard_timer get_mileage_entries get_mileage_entry
get_mileage_summary create_mileage_entry update_mileage_entry delete_mileage_entry approve_mileage_entry
reimburse_mileage_entries undo_mileage_reimbursement get_vehicles get_vehicle create_vehicle update_vehicle
delete_vehicle get_mileage_rates get_mileage_rate get_current_mileage_rate create_mileage_rate
update_mileage_rate delete_mileage_rate get_class create_class update_class delete_class get_location
create_location update_location delete_location waive_invoice_late_fees get_dashboard_data
get_undeposited_items get_deposits create_deposit delete_deposit get_reconciliation_summary
reconcile_bank_transaction get_sales_receipts create_sales_receipt void_sales_receipt get_giving_donors
get_giving_labels update_giving_labels reset_giving_labels get_invoice_labels set_customer_payment_terms
void_customer_credit preview_customer_merge merge_customers record_vendor_prepayment void_vendor_prepayment
get_subcontractor_summary get_efile_mandate_status update_company_settings update_invoice_labels
reset_invoice_labels apply_nonprofit_chart get_audit_log
""".split()


class OfficeThroughTheHost(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = w.HostedCompany(DRIVER)
        books = [("books", True, True)]
        cls.host.add_user("ann", "Ann", grants=books)
        cls.host.add_user("bob", "Bob", grants=books)
        cls.host.add_user("sam", "Sam", grants=[("sales", True, True)])
        cls.host.add_user("root", "Root", admin=True)
        token = cls.host.pair()
        cls.ann = cls.host.sign_in(token, "ann")
        cls.bob = cls.host.sign_in(token, "bob")
        cls.sam = cls.host.sign_in(token, "sam")
        cls.root = cls.host.sign_in(token, "root")

    @classmethod
    def tearDownClass(cls):
        for conn in (cls.ann, cls.bob, cls.sam, cls.root):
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

    def test_a_timer_makes_one_time_entry(self):
        before = self.query("SELECT COUNT(*) FROM time_entries")[0][0]
        timer = self.ok(self.ann, "start_timer", {"timer": {"description": "Survey", "started_at": "2000-01-01 00:00:00"}})
        self.assertIsInstance(timer, int)
        self.assertIsNone(self.ok(self.ann, "pause_timer", {"timer_id": timer}))
        self.assertIsNone(self.ok(self.ann, "resume_timer", {"timer_id": timer}))
        listed = [t for t in self.ok(self.ann, "get_active_timers", None) if t["id"] == timer]
        self.assertEqual(len(listed), 1)
        self.assertEqual(listed[0]["status"], "running")
        self.assertLess(listed[0]["elapsed_seconds"], 600, "the host's clock started it, not the record")
        entry = self.ok(self.ann, "stop_timer", {"timer_id": timer})
        self.assertEqual(entry["duration_minutes"], 1)
        self.assertEqual(entry["description"], "Survey")
        again = self.err(self.bob, "stop_timer", {"timer_id": timer})
        self.assertEqual(again["code"], "not_found")
        self.assertEqual(self.query("SELECT COUNT(*) FROM time_entries")[0][0], before + 1)
        self.assertEqual(self.query("SELECT created_by FROM time_entries WHERE id = ?", entry["id"]), [("Ann",)])

    def test_a_project_held_by_bob_is_refused_to_ann(self):
        project = self.ok(self.ann, "create_project", {"project": {"name": "Atrium"}})
        n = project["id"]
        self.assertEqual(self.ok(self.bob, "acquire_lease", {"table": "projects", "id": n})["ttl_seconds"], 60)
        busy = self.err(self.ann, "update_project", {"project": dict(project, name="Atrium east")})
        self.assertEqual((busy["code"], busy["message"]), ("record_busy", "Bob is editing this record."))
        self.assertEqual(self.query("SELECT name FROM projects WHERE id = ?", n), [("Atrium",)])
        saved = self.ok(self.bob, "update_project", {"project": dict(project, name="Atrium west")})
        self.assertEqual(saved["name"], "Atrium west")
        self.assertEqual(self.query("SELECT updated_by FROM projects WHERE id = ?", n), [("Bob",)])

    def test_a_seller_reads_currencies_and_may_not_change_them(self):
        currencies = self.ok(self.sam, "get_currencies", {})
        self.assertIsInstance(currencies, list)
        refused = self.err(self.sam, "create_currency", {"currency": {
            "code": "ZZC", "name": "Test crown", "symbol": "$", "decimal_places": 2, "is_active": True}})
        self.assertEqual(refused["code"], "not_permitted")
        self.assertEqual(self.query("SELECT COUNT(*) FROM currencies WHERE code = 'ZZC'"), [(0,)])
        made = self.ok(self.ann, "create_currency", {"currency": {
            "code": "ZZC", "name": "Test crown", "symbol": "$", "decimal_places": 2, "is_active": True}})
        self.assertEqual(self.ok(self.sam, "get_currency", {"id": made["id"]})["code"], "ZZC")

    def test_the_audit_log_names_who_changed_what(self):
        self.ok(self.ann, "create_vehicle", {"vehicle": {"name": "Van"}})
        self.ok(self.bob, "create_mileage_rate", {"rate": {"effective_date": "2024-01-01", "rate_per_mile": 0.67}})
        refused = self.err(self.ann, "get_audit_log", {"filter": {}})
        self.assertEqual((refused["code"], refused["message"]), ("not_permitted", "Only an administrator can do that."))
        log = self.ok(self.root, "get_audit_log", {"filter": {}})
        by_table = {}
        for entry in log:
            by_table.setdefault(entry["table_name"], set()).add(entry.get("user_name") or entry.get("user_id"))
        self.assertIn("Ann", by_table.get("vehicles", set()), log[:5])
        self.assertIn("Bob", by_table.get("mileage_rates", set()), log[:5])

    def test_every_operation_is_served(self):
        self.assertEqual(len(OFFICE), len(set(OFFICE)))
        unavailable = []
        for name in OFFICE:
            reply = self.root.call(name, {})
            self.assertIsNotNone(reply, name)
            if "err" in reply and reply["err"]["code"] == "not_available":
                unavailable.append(name)
        self.assertEqual(unavailable, [])


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        DRIVER = sys.argv.pop(1)
    if not DRIVER:
        sys.exit("usage: test_office_remote.py DRIVER [unittest options] (or set VELQUORN_HOST_DRIVER)")
    unittest.main()
