"""Banking, the bank feed, mail and attachments through the host, as other machines meet them: the
host test driver hosts a company; Bea (banking) and Ann (sales) sign in over TLS from 127.0.0.1.
Bea brings in a bank file, matches a line and reconciles; only an administrator makes the host
claim a bank-feed token (against the feed fake on loopback); Ann mails a statement to a loopback
mail server; an invoice's attachment stays with those who may read sales.

    test_banking_remote.py DRIVER [unittest options]     (ctest passes the driver's path)
"""
import base64
import json
import os
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire_client as w  # noqa: E402

DRIVER = os.environ.get("VELQUORN_HOST_DRIVER")
HERE = os.path.dirname(os.path.abspath(__file__))
FAKES = os.path.join(HERE, "..", "fakes")
SMTP_SERVER = os.path.join(HERE, "..", "documents", "smtp_server.py")
# The mail server runs on the system's Python, which has its SMTP package.
SYSTEM_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

STATEMENT_CSV = "Date,Description,Amount\n2024-06-03,Deposit from Alder,250.00\n2024-06-05,Paper,-40.00\n"


class Fake:
    """A Python fake of tests/fakes on loopback; its first line of output is its port."""

    def __init__(self, script):
        self.process = subprocess.Popen([sys.executable, os.path.join(FAKES, script)],
                                        stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def close(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


class MailServer:
    """The e-mail tests' loopback SMTP server in plain mode; what it received is read back."""

    def __init__(self):
        self.folder = tempfile.mkdtemp()
        cert, key = os.path.join(self.folder, "cert.pem"), os.path.join(self.folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                        "/CN=127.0.0.1", "-keyout", key, "-out", cert], check=True, capture_output=True)
        port_file = os.path.join(self.folder, "port")
        self.process = subprocess.Popen([SYSTEM_PYTHON, SMTP_SERVER, "--mode", "plain", "--cert", cert, "--key", key,
                                         "--out", self.folder, "--port-file", port_file])
        for _ in range(200):
            if os.path.exists(port_file):
                break
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())

    def received(self):
        out, n = [], 1
        while os.path.exists(os.path.join(self.folder, "%d.json" % n)):
            with open(os.path.join(self.folder, "%d.json" % n)) as f:
                out.append(json.load(f))
            n += 1
        return out

    def close(self):
        self.process.terminate()
        self.process.wait()
        # The messages and the server's key were read or are no longer wanted.
        shutil.rmtree(self.folder, ignore_errors=True)


class BankingThroughTheHost(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = w.HostedCompany(DRIVER)
        cls.host.add_user("bea", "Bea", grants=[("banking", True, True)])
        cls.host.add_user("ann", "Ann", grants=[("sales", True, True)])
        cls.host.add_user("root", "Root", admin=True)
        token = cls.host.pair()
        cls.bea = cls.host.sign_in(token, "bea")
        cls.ann = cls.host.sign_in(token, "ann")
        cls.root = cls.host.sign_in(token, "root")

    @classmethod
    def tearDownClass(cls):
        for conn in (cls.bea, cls.ann, cls.root):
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

    def test_a_bank_file_is_imported_matched_and_reconciled(self):
        ledger = self.query("SELECT id FROM accounts WHERE account_number = '1010'")[0][0]
        income = self.query("SELECT id FROM accounts WHERE account_number = '4000'")[0][0]
        bank = self.ok(self.bea, "create_bank_account", {"account": {
            "name": "Operating", "account_type": "checking", "ledger_account_id": ledger, "current_balance": 0}})["id"]
        parsed = self.ok(self.bea, "parse_bank_file", {"content": STATEMENT_CSV, "filename": "june.csv"})
        self.assertEqual(len(parsed["transactions"]), 2)
        imported = self.ok(self.bea, "import_bank_transactions",
                           {"bank_account_id": bank, "transactions": parsed["transactions"]})
        self.assertEqual(imported["imported"], 2)
        line = self.query("SELECT id FROM bank_transactions WHERE bank_account_id = ? AND amount > 0", bank)[0][0]

        entry = self.ok(self.bea, "create_bank_register_entry", {"entry": {
            "bank_account_id": bank, "entry_type": "deposit", "date": "2024-06-03", "amount": 250,
            "category_account_id": income, "payee": "Alder"}})
        candidates = self.ok(self.bea, "find_transaction_matches", {"transaction_id": line})
        self.assertIn(entry, [c["journal_entry_id"] for c in candidates])
        self.assertIsNone(self.ok(self.bea, "match_bank_transaction", {"transaction_id": line, "journal_entry_id": entry}))
        refused = self.err(self.ann, "match_bank_transaction", {"transaction_id": line, "journal_entry_id": entry})
        self.assertEqual(refused["code"], "not_permitted")
        self.assertIn("banking", refused["message"])

        draft = self.ok(self.bea, "start_bank_reconciliation",
                        {"bank_account_id": bank, "statement_date": "2024-06-30", "statement_ending_balance": 250})
        sheet = self.ok(self.bea, "get_reconciliation_worksheet", {"reconciliation_id": draft["id"]})
        for row in sheet["lines"]:
            sheet = self.ok(self.bea, "set_reconciliation_line_cleared", {
                "reconciliation_id": draft["id"], "journal_entry_line_id": row["journal_entry_line_id"],
                "cleared": True})
        self.assertEqual(sheet["difference"], 0)
        done = self.ok(self.bea, "finalize_bank_reconciliation", {"reconciliation_id": draft["id"]})
        self.assertEqual(done["status"], "finalized")

    def test_only_an_administrator_makes_the_host_claim_a_feed_token(self):
        feed = Fake("simplefin_fake.py")
        try:
            token = base64.b64encode(feed.url("/claim/main").encode()).decode()
            refused = self.err(self.bea, "simplefin_claim_token", {"setup_token": token})
            self.assertEqual((refused["code"], refused["message"]), ("not_permitted", "Only an administrator can do that."))
            self.assertIsNone(self.ok(self.root, "simplefin_claim_token", {"setup_token": token}))
            self.assertEqual(self.ok(self.bea, "get_simplefin_connection", None)["access_url"], "configured")
            stored = self.query("SELECT access_url FROM simplefin_connection WHERE id = 1")[0][0]
            self.assertNotIn(stored, json.dumps(self.ok(self.bea, "get_simplefin_connection", None)))
        finally:
            feed.close()

    def test_a_feed_that_never_answers_is_given_up_before_the_client_waits_no_more(self):
        # A server that takes the connection and says nothing: the host stops at its own limit
        # and says so, while the client still waits. The limit is shortened to 3 seconds here;
        # that the host's own 50 seconds end inside the minute a client waits is held in
        # tests/boundary.
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        silent.listen(4)
        limit = 3
        try:
            with sqlite3.connect(self.host.driver.database) as conn:
                conn.execute("UPDATE simplefin_connection SET access_url = ?, is_active = 1",
                             ("http://u:p@127.0.0.1:%d/sf" % silent.getsockname()[1],))
            self.host.driver.ok("limit_outside_exchanges", {"seconds": limit})
            self.bea.set_timeout(limit + 12)
            started = time.monotonic()
            refused = self.err(self.bea, "simplefin_get_accounts", None)
            took = time.monotonic() - started
            self.assertEqual((refused["code"], refused["message"]),
                             ("timeout", "SimpleFIN didn't answer in time. Try again, or from the host machine."))
            self.assertGreater(took, limit - 0.5)
            self.assertLess(took, limit + 10)
        finally:
            self.host.driver.ok("limit_outside_exchanges", {"seconds": None})
            self.bea.set_timeout(15)
            silent.close()
            with sqlite3.connect(self.host.driver.database) as conn:
                conn.execute("UPDATE simplefin_connection SET access_url = ''")

    def test_a_statement_is_mailed_once_from_the_host(self):
        mail = MailServer()
        try:
            with sqlite3.connect(self.host.driver.database) as conn:
                conn.execute("UPDATE email_settings SET smtp_host = '127.0.0.1', smtp_port = ?, smtp_username = "
                             "'billing', smtp_password = 's3cret', smtp_encryption = 'none', from_email = "
                             "'billing@example.com', from_name = 'Billing', is_configured = 1 WHERE id = 1",
                             (mail.port,))
            self.assertEqual(self.ok(self.ann, "get_email_settings", None)["smtp_password"], "\u2022" * 8)
            customer = self.ok(self.ann, "create_customer", {"customer": {
                "company_name": "Cedar Cafe", "email": "cedar@example.com"}})
            sent = self.ok(self.ann, "email_customer_statement",
                           {"customer_id": customer, "start_date": "2024-01-01", "end_date": "2024-06-30"})
            self.assertTrue(sent["success"], sent)
            self.assertEqual(len(mail.received()), 1)
        finally:
            mail.close()

    def test_an_attachment_stays_with_those_who_may_read_its_record(self):
        pdf = b"%PDF-1.4\n%%EOF\n"
        made = self.ok(self.ann, "upload_attachment", {
            "entity_type": "invoice", "entity_id": 1, "original_name": "../signed.pdf",
            "file_data_base64": base64.b64encode(pdf).decode()})
        got = self.ok(self.ann, "download_attachment", {"attachment_id": made})
        self.assertEqual(base64.b64decode(got["data_base64"], validate=True), pdf)
        refused = self.err(self.bea, "download_attachment", {"attachment_id": made})
        self.assertEqual((refused["code"], refused["message"]), ("not_permitted", "You don't have access to sales."))


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        DRIVER = sys.argv.pop(1)
    if not DRIVER:
        sys.exit("usage: test_banking_remote.py DRIVER [unittest options] (or set VELQUORN_HOST_DRIVER)")
    unittest.main()
