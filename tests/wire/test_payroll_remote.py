"""Payroll through the host, as another machine meets it: the host test driver hosts a company, Pat
and Ann (payroll) and Sam (sales only) sign in over TLS from 127.0.0.1; Pat runs a pay run from
its creation to a voided paycheck with the checks printed by the host, Sam is kept out of payroll,
a lease held by Ann stops Pat's change, and a host without its encryption password keeps no new
Social Security number.

    test_payroll_remote.py DRIVER [unittest options]     (ctest passes the driver's path)
"""
import base64
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire_client as w  # noqa: E402

DRIVER = os.environ.get("VELQUORN_HOST_DRIVER")


class PayrollThroughTheHost(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = w.HostedCompany(DRIVER)
        payroll = [("payroll", True, True)]
        cls.host.add_user("pat", "Pat", grants=payroll)
        cls.host.add_user("ann", "Ann", grants=payroll)
        cls.host.add_user("sam", "Sam", grants=[("sales", True, True)])
        token = cls.host.pair()
        cls.pat = cls.host.sign_in(token, "pat")
        cls.ann = cls.host.sign_in(token, "ann")
        cls.sam = cls.host.sign_in(token, "sam")

    @classmethod
    def tearDownClass(cls):
        for conn in (cls.pat, cls.ann, cls.sam):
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

    def employee(self, first, **more):
        record = dict({"first_name": first, "last_name": "Stone", "pay_rate": 52000}, **more)
        return self.ok(self.pat, "create_employee", {"employee": record})["id"]

    def test_a_pay_run_from_creation_to_a_voided_paycheck(self):
        eve, bo = self.employee("Eve"), self.employee("Bo")
        run = self.ok(self.pat, "create_pay_run", {"pay_period_start": "2026-02-28", "pay_period_end": "2026-03-13",
                                                    "pay_date": "2026-03-13", "employee_ids": [eve, bo]})
        self.assertTrue(run["pay_run_number"].startswith("PR-"))
        self.assertEqual(len(run["items"]), 2)
        self.assertIsNone(self.ok(self.pat, "approve_pay_run", {"id": run["id"]}))
        self.assertIsNone(self.ok(self.pat, "process_pay_run", {"id": run["id"]}))
        self.assertEqual(self.query("SELECT status, created_by FROM pay_runs WHERE id = ?", run["id"]),
                         [("processed", "Pat")])

        ledger = self.query("SELECT id FROM accounts WHERE account_number = '1000'")[0][0]
        self.host.driver.ok("create_bank_account", {"account": {"name": "Operating", "account_type": "checking",
                                                                "ledger_account_id": ledger,
                                                                "current_balance": 0}})
        bank = self.query("SELECT MAX(id) FROM bank_accounts")[0][0]
        printed = self.ok(self.pat, "render_paychecks_pdf", {"request": {
            "pay_run_id": run["id"], "bank_account_id": bank, "employee_ids": [eve, bo],
            "first_check_number": "501"}})
        self.assertEqual([c["check_number"] for c in printed["checks"]], ["501", "502"])
        self.assertTrue(base64.b64decode(printed["pdf"], validate=True).startswith(b"%PDF-"))
        self.assertEqual(self.query("SELECT COUNT(*) FROM paycheck_copies"), [(2,)])

        self.assertIsNone(self.ok(self.pat, "void_paycheck", {"pay_run_id": run["id"], "employee_id": bo,
                                                             "reason": "Wrong hours"}))
        listed = self.ok(self.pat, "list_pay_runs", {})
        self.assertEqual([r["id"] for r in listed], [run["id"]], "the voiding run is not listed")
        self.assertEqual(self.ok(self.pat, "get_pay_run", {"id": run["id"]})["status"], "processed")
        voided = self.ok(self.pat, "get_voided_paychecks", {"pay_run_id": run["id"]})
        self.assertEqual([v["employee_id"] for v in voided], [bo])

    def test_someone_without_payroll_is_kept_out(self):
        refused = self.err(self.sam, "list_employees", {})
        self.assertEqual((refused["code"], refused["message"]),
                         ("not_permitted", "You don't have access to payroll."))

    def test_an_employee_held_by_another_is_busy(self):
        eve = self.employee("Held")
        self.assertEqual(self.ok(self.ann, "acquire_lease", {"table": "employees", "id": eve})["ttl_seconds"], 60)
        record = self.ok(self.pat, "get_employee", {"id": eve})
        busy = self.err(self.pat, "update_employee", {"employee": dict(record, job_title="Cook")})
        self.assertEqual((busy["code"], busy["message"]), ("record_busy", "Ann is editing this record."))
        self.ok(self.ann, "release_lease", {"table": "employees", "id": eve})
        self.assertEqual(self.ok(self.pat, "update_employee", {"employee": dict(record, job_title="Cook")})
                         ["job_title"], "Cook")

    def test_z_a_host_without_its_password_keeps_no_new_number(self):
        # Encryption switched on earlier, the host since started without its password entered.
        with sqlite3.connect(self.host.driver.database) as conn:
            conn.execute("UPDATE encryption_settings SET encryption_enabled = 1, key_hash = 'stored' WHERE id = 1")
        before = self.query("SELECT COUNT(*) FROM employees")[0][0]
        locked = self.err(self.pat, "create_employee", {"employee": {
            "first_name": "Ssn", "last_name": "Holder", "pay_rate": 40000, "ssn": "123-45-6789"}})
        self.assertEqual(locked["code"], "host_locked")
        self.assertEqual(self.query("SELECT COUNT(*) FROM employees")[0][0], before)
        self.assertIsInstance(self.employee("Plain"), int)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        DRIVER = sys.argv.pop(1)
    if not DRIVER:
        sys.exit("usage: test_payroll_remote.py DRIVER [unittest options] (or set VELQUORN_HOST_DRIVER)")
    unittest.main()
