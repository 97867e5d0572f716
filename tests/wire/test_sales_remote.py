"""Sales and purchasing through the host, as another machine meets them: the host test driver hosts
a company, Ann and Bob sign in over TLS from 127.0.0.1 and work on one invoice and on bills; their
leases, versions and notices are read back as their clients see them, the company file from a
connection of its own.

    test_sales_remote.py DRIVER [unittest options]     (ctest passes the driver's path)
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

# Every operation of invoices, customers, estimates, sales orders, payments, credits, statements,
# recurring documents, bills, purchase orders and vendors the host serves.
SALES_AND_PURCHASING = """
list_vendors get_vendor create_vendor update_vendor delete_vendor
list_purchase_orders get_purchase_order create_purchase_order update_purchase_order delete_purchase_order
next_po_number receive_purchase_order_items list_purchase_order_receipts list_open_purchase_orders
convert_purchase_order_to_bill bill_purchase_order update_purchase_order_status render_purchase_order_pdf
list_bills get_bill create_bill update_bill delete_bill void_bill next_bill_number record_bill_payment
list_bill_payments delete_bill_payment bill_discount_offer get_bills_to_pay pay_bills get_vendor_payments
get_vendor_payment delete_vendor_payment
list_customers get_customer create_customer update_customer delete_customer list_customer_contacts
create_customer_contact update_customer_contact delete_customer_contact
list_vendor_credits issue_vendor_credit apply_vendor_credit refund_vendor_credit
list_recurring_bills create_recurring_bill update_recurring_bill delete_recurring_bill
generate_due_recurring_bills generate_next_recurring_bill
list_recurring_invoices get_recurring_invoice create_recurring_invoice update_recurring_invoice
delete_recurring_invoice generate_recurring_invoice process_recurring_invoices preview_recurring_invoice
list_estimates get_estimate create_estimate update_estimate delete_estimate convert_estimate_to_invoice
render_estimate_pdf list_sales_orders get_sales_order create_sales_order update_sales_order cancel_sales_order
delete_sales_order close_sales_order_short create_invoice_from_sales_order list_sales_order_invoice_refs
render_sales_order_pdf
list_invoices get_invoice create_invoice update_invoice delete_invoice void_invoice record_payment
delete_payment list_invoice_payments list_customer_payments freight_tax_rate render_invoice_pdf
get_open_invoices_for_payment
receive_customer_payment get_received_payments get_received_payment delete_received_payment
record_returned_check undo_returned_check
get_customer_statement get_statement_customers list_customer_credits refund_customer_credit
issue_customer_credit apply_customer_credit write_off_invoice reverse_write_off get_invoice_credits
apply_customer_credits
""".split()


class SalesThroughTheHost(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = w.HostedCompany(DRIVER)
        both = [("purchasing", True, True), ("sales", True, True)]
        cls.host.add_user("ann", "Ann", grants=both)
        cls.host.add_user("bob", "Bob", grants=both)
        cls.host.add_user("root", "Root", admin=True)
        token = cls.host.pair()
        cls.ann = cls.host.sign_in(token, "ann")
        cls.bob = cls.host.sign_in(token, "bob")
        cls.root = cls.host.sign_in(token, "root")

    @classmethod
    def tearDownClass(cls):
        cls.ann.close()
        cls.bob.close()
        cls.root.close()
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

    def notices_since(self, conn, seen):
        notices = self.ok(conn, "catch_up", {"seen": seen})["notices"]
        return [(n["kind"], n.get("table"), n.get("id")) for n in notices]

    def seen(self, conn):
        return self.ok(conn, "catch_up", {"seen": 0})["seen"]

    def customer(self, name):
        return self.ok(self.ann, "create_customer", {"customer": {"company_name": name}})

    def invoice(self, customer_id):
        made = self.ok(self.ann, "create_invoice", {"invoice": {
            "invoice_number": "", "customer_id": customer_id, "invoice_date": "2024-06-01",
            "due_date": "2099-12-31", "status": "sent",
            "line_items": [{"description": "Survey", "quantity": 1, "unit_price": 300, "line_order": 0}]}})
        return made["id"]

    def test_two_users_work_on_one_invoice(self):
        n = self.invoice(self.customer("Alder Goods"))
        ann_id = self.query("SELECT id FROM users WHERE login = 'ann'")[0][0]
        self.assertEqual(self.ok(self.ann, "acquire_lease", {"table": "invoices", "id": n})["ttl_seconds"], 60)
        read = self.ok(self.bob, "get_invoice", {"id": n})
        busy = self.err(self.bob, "update_invoice", {"invoice": dict(read, notes="Bob's")})
        self.assertEqual((busy["code"], busy["message"]), ("record_busy", "Ann is editing this record."))

        old = read["row_version"]
        seen = self.seen(self.ann)
        saved = self.ok(self.ann, "update_invoice", {"invoice": dict(read, notes="Ann's"), "expected_row_version": old})
        self.assertEqual(saved["notes"], "Ann's")
        self.assertEqual(self.query("SELECT updated_by FROM invoices WHERE id = ?", n), [("Ann",)])
        self.assertEqual(self.query("SELECT COUNT(*) FROM audit_log WHERE table_name = 'invoices' AND action = "
                                    "'UPDATE' AND record_id = ? AND user_id = ?", n, ann_id), [(1,)])
        self.assertEqual(self.notices_since(self.ann, seen),
                         [("row_changed", "invoices", n), ("record_freed", "invoices", n)])

        stale = self.err(self.bob, "update_invoice", {"invoice": dict(read, notes="Bob's"), "expected_row_version": old})
        self.assertEqual(stale["code"], "stale")
        current = self.query("SELECT row_version FROM invoices WHERE id = ?", n)[0][0]
        self.assertEqual(stale["details"], {"table": "invoices", "id": n, "row_version": current})

        # A payment changes the invoice without its lease.
        self.assertEqual(self.ok(self.ann, "acquire_lease", {"table": "invoices", "id": n})["ttl_seconds"], 60)
        seen = self.seen(self.ann)
        paid = self.ok(self.bob, "record_payment",
                       {"payment": {"invoice_id": n, "payment_date": "2024-06-10", "amount": 100}})
        self.assertEqual(paid["invoice_id"], n)
        self.assertEqual(self.notices_since(self.ann, seen), [("row_changed", "invoices", n)])
        self.ok(self.ann, "release_lease", {"table": "invoices", "id": n})

    def test_paying_two_bills_announces_both(self):
        vendor = self.ok(self.ann, "create_vendor", {"vendor": {"company_name": "Birch Paper", "is_active": True}})
        account = self.query("SELECT id FROM accounts WHERE account_number = '6400'")[0][0]

        def bill(number, amount):
            return self.ok(self.ann, "create_bill", {"bill": {
                "bill_number": number, "vendor_id": vendor, "bill_date": "2024-06-01", "due_date": "2024-07-01",
                "status": "unpaid", "subtotal": amount, "tax_amount": 0, "total": amount, "amount_paid": 0,
                "balance_due": amount, "line_items": [{"account_id": account, "description": "Paper", "quantity": 1,
                                                       "unit_price": amount, "line_total": amount, "line_order": 0}]}})
        first, second = bill("W-1", 40), bill("W-2", 60)
        seen = self.seen(self.ann)
        paid = self.ok(self.bob, "pay_bills", {"request": {"payment_date": "2024-06-12", "bills": [
            {"bill_id": first, "amount": 40}, {"bill_id": second, "amount": 60}]}})
        self.assertEqual(len(paid), 1)
        self.assertEqual(self.notices_since(self.ann, seen), [("row_changed", "bills", first),
                                                              ("row_changed", "bills", second)])
        self.assertEqual(self.query("SELECT status FROM bills WHERE id IN (?, ?) ORDER BY id", first, second),
                         [("paid",), ("paid",)])

    @unittest.skipUnless(shutil.which("pdftotext"), "pdftotext is not installed")
    def test_an_invoice_is_drawn_by_the_host_and_read_here(self):
        n = self.invoice(self.customer("Cedar Cafe"))
        number = self.query("SELECT invoice_number FROM invoices WHERE id = ?", n)[0][0]
        pdf = base64.b64decode(self.ok(self.bob, "render_invoice_pdf", {"invoice_id": n}), validate=True)
        self.assertTrue(pdf.startswith(b"%PDF-"))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "invoice.pdf")
            with open(path, "wb") as f:
                f.write(pdf)
            text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout
        self.assertIn(number, text)

    def test_every_operation_is_served(self):
        self.assertEqual(len(SALES_AND_PURCHASING), len(set(SALES_AND_PURCHASING)))
        unavailable = []
        for name in SALES_AND_PURCHASING:
            reply = self.root.call(name, {})
            self.assertIsNotNone(reply, name)
            if "err" in reply and reply["err"]["code"] == "not_available":
                unavailable.append(name)
        self.assertEqual(unavailable, [])


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        DRIVER = sys.argv.pop(1)
    if not DRIVER:
        sys.exit("usage: test_sales_remote.py DRIVER [unittest options] (or set VELQUORN_HOST_DRIVER)")
    unittest.main()
