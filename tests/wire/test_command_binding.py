"""Page commands run for remote users, as another machine meets them: the host test driver hosts a
company, two users sign in over TLS from 127.0.0.1 and change its vendors through the operations
the host makes from the commands' contracts, and the company file is read back from a connection
of its own.

    test_command_binding.py DRIVER [unittest options]     (ctest passes the driver's path)
"""
import base64
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire_client as w  # noqa: E402

DRIVER = os.environ.get("VELQUORN_HOST_DRIVER")


class VendorsThroughTheHost(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = w.HostedCompany(DRIVER)
        both = [("purchasing", True, True), ("sales", True, True)]
        cls.host.add_user("ann", "Ann", grants=both)
        cls.host.add_user("bob", "Bob", grants=both)
        token = cls.host.pair()
        cls.ann = cls.host.sign_in(token, "ann")
        cls.bob = cls.host.sign_in(token, "bob")

    @classmethod
    def tearDownClass(cls):
        cls.ann.close()
        cls.bob.close()
        cls.host.close()

    def query(self, sql, *params):
        with sqlite3.connect("file:%s?mode=ro" % self.host.driver.database, uri=True) as conn:
            return conn.execute(sql, params).fetchall()

    def write(self, sql, *params):
        with sqlite3.connect(self.host.driver.database, timeout=10) as conn:
            conn.execute(sql, params)

    def ok(self, conn, command, args):
        reply = conn.call(command, args)
        self.assertIn("ok", reply, "%s answered %r" % (command, reply))
        return reply["ok"]

    def err(self, conn, command, args):
        reply = conn.call(command, args)
        self.assertIn("err", reply, "%s answered %r" % (command, reply))
        return reply["err"]

    def test_two_users_edit_one_vendor(self):
        seen = self.ok(self.bob, "catch_up", {"seen": 0})["seen"]
        vendor_id = self.ok(self.ann, "create_vendor", {"vendor": {"company_name": "Alder Supply", "is_active": True}})
        self.assertIsInstance(vendor_id, int)
        ann_id = self.query("SELECT id FROM users WHERE login = 'ann'")[0][0]
        self.assertEqual(
            self.query("SELECT action, CAST(user_id AS TEXT) FROM audit_log WHERE table_name = 'vendors' "
                       "AND record_id = ?", vendor_id),
            [("INSERT", str(ann_id))])

        self.assertEqual(self.ok(self.ann, "acquire_lease", {"table": "vendors", "id": vendor_id})["ttl_seconds"], 60)
        vendor = {"id": vendor_id, "company_name": "Alder Supply Co", "is_active": True}
        busy = self.err(self.bob, "update_vendor", {"vendor": vendor})
        self.assertEqual((busy["code"], busy["message"]), ("record_busy", "Ann is editing this record."))

        version = self.query("SELECT row_version FROM vendors WHERE id = ?", vendor_id)[0][0]
        self.assertIsNone(self.ok(self.ann, "update_vendor", {"vendor": vendor, "expected_row_version": version}))
        notices = self.ok(self.bob, "catch_up", {"seen": seen})["notices"]
        kinds = [(n["kind"], n.get("table"), n.get("id")) for n in notices]
        self.assertEqual(kinds, [
            ("row_changed", "vendors", vendor_id),
            ("record_busy", "vendors", vendor_id),
            ("row_changed", "vendors", vendor_id),
            ("record_freed", "vendors", vendor_id),
        ])

        # Bob saves what he read before Ann's change.
        stale = self.err(self.bob, "update_vendor", {"vendor": dict(vendor, company_name="Bob's"),
                                                    "expected_row_version": version})
        self.assertEqual(stale["code"], "stale")
        current = self.query("SELECT row_version FROM vendors WHERE id = ?", vendor_id)[0][0]
        self.assertEqual(stale["details"], {"table": "vendors", "id": vendor_id, "row_version": current})
        self.assertEqual(self.query("SELECT company_name FROM vendors WHERE id = ?", vendor_id),
                         [("Alder Supply Co",)])

        self.write("INSERT INTO purchase_orders (po_number, vendor_id, order_date) VALUES ('PO-WIRE', ?, "
                   "'2024-05-01')", vendor_id)
        refused = self.err(self.ann, "delete_vendor", {"id": vendor_id})
        self.assertEqual((refused["code"], refused["message"]), (
            "validation",
            "Validation error: Cannot delete vendor with existing bills or purchase orders. Deactivate instead."))

    def test_the_list_is_the_local_commands(self):
        self.ok(self.ann, "create_vendor", {"vendor": {"company_name": "Birch Office", "is_active": True}})
        remote = self.ok(self.bob, "list_vendors", {})
        local = self.host.driver.ok("get_vendors", {"filter": {}})
        self.assertEqual(remote, local)
        self.assertIn("Birch Office", [v["company_name"] for v in remote])

    @unittest.skipUnless(shutil.which("pdftotext"), "pdftotext is not installed")
    def test_an_invoice_is_drawn_by_the_host_and_read_here(self):
        self.write("INSERT INTO customers (company_name) VALUES ('Cedar Cafe')")
        self.write("INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, subtotal, "
                   "tax_amount, total, amount_paid, balance_due) SELECT 'INV-WIRE-1', id, '2024-05-01', "
                   "'2024-05-31', 'sent', 100, 0, 100, 0, 100 FROM customers WHERE company_name = 'Cedar Cafe'")
        invoice_id = self.query("SELECT id FROM invoices WHERE invoice_number = 'INV-WIRE-1'")[0][0]
        drawn = self.ok(self.bob, "render_invoice_pdf", {"invoice_id": invoice_id})
        pdf = base64.b64decode(drawn, validate=True)
        self.assertTrue(pdf.startswith(b"%PDF-"))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "invoice.pdf")
            with open(path, "wb") as f:
                f.write(pdf)
            text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout
        self.assertIn("INV-WIRE-1", text)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        DRIVER = sys.argv.pop(1)
    if not DRIVER:
        sys.exit("usage: test_command_binding.py DRIVER [unittest options] (or set VELQUORN_HOST_DRIVER)")
    unittest.main()
