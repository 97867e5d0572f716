#!/usr/bin/env python3
"""Faults while machines write (write_mix.py), each class on a company of its own:

- CutBeforeTheReply: writes whose connection is cut after the request's last byte, before or in
  the middle of the reply. The host still commits each once and whole, logs the sign-out, and the
  machine, signed in again, finds the change among its notices.
- ClientCutBeforeTheReply: the same cut met by the program's own client (a second host test
  driver, through its client commands, behind a relay that drops the reply): the write is
  committed, the client answers `transport`, then "Not connected…" until it signs in again.
- RevokeDuringWrites: a machine's pairing revoked while every machine writes. Only that machine's
  sessions end; what it was told was written stays, and the others finish their requests.
- MaintenanceWithForce: three users hold records and write; an administrator closes the books
  with force. Their holds go (a record_freed each), their writes are refused naming the holder
  while reads go on, and once the books reopen their writes succeed again.
- OversizeAnswers: a 7 MiB attachment added at the host and a year's general ledger past 8 MiB
  are refused as too large with the request's id, and the session goes on.
- OversizeDocuments (whole runs only): 7,600 register checks and 5,000 paychecks printed at once,
  each document past 8 MiB, are refused as too large with the request's id; no check or paycheck
  number, stored copy or audit row is left behind, and the same session then prints half of each.
- MemoryAfterLargeAnswers (whole runs only): on large books (large_books.py), twenty year-long
  general ledgers of every account, then one second: the host's resident memory is back within
  16 MiB of its level before them, since its sessions give memory back after a large call (on a
  driver built without the sanitizers; see the class).

Random points (which write, where the cut falls, when the revoke comes) come from the printed seed.

    test_host_faults.py DRIVER [unittest options]     (ctest passes the driver's path)
"""
# ctest: one entry per class: CutBeforeTheReply ClientCutBeforeTheReply RevokeDuringWrites MaintenanceWithForce OversizeAnswers OversizeDocuments MemoryAfterLargeAnswers
import base64
import concurrent.futures
import os
import random
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire_client as w  # noqa: E402
import large_books  # noqa: E402
import write_mix as m  # noqa: E402

DRIVER = os.environ.get("VELQUORN_HOST_DRIVER")

TOO_LARGE = {"code": "too_large",
             "message": "That answer is too large to send over the network. Narrow it, or do this at the host machine."}
CLOSED_FOR = ("The books are closed for maintenance by Root \u2014 you can look, but changes must wait "
              "until it reopens.")


def wait_until(test, within=10.0):
    return w.retry_until(test, within, pause=0.05)


class Scenario(unittest.TestCase):
    maxDiff = None
    books = None

    def tearDown(self):
        for wr in getattr(self, "writers", []):
            wr.close()
        if self.books is not None:
            self.books.close()

    def start(self, *args, **kw):
        """The scenario's company; the host's descriptors and threads with only its administrator in."""
        self.books = m.Books(DRIVER, *args, **kw)
        self.baseline = m.host_figures(self.books)
        return self.books

    def assert_back_to_baseline(self):
        for wr in getattr(self, "writers", []):
            wr.close()
        self.assertEqual(m.settled(lambda: m.host_figures(self.books), self.baseline), self.baseline,
                         "descriptors and threads 5 s after the sessions left")


class CutBeforeTheReply(Scenario):
    def test_a_write_cut_off_from_its_reply_is_committed_once_and_announced(self):
        rng = random.Random(m.run_seed("cut before the reply"))
        cuts = 50 if m.WHOLE else 12
        # Shared invoices large enough that no payment here is refused.
        self.start(1, customers=2, shared_invoices=2, shared_total=100000)
        writer = m.Writer(self.books, 0, rng.randrange(1 << 30))
        self.writers = [writer]
        writer.sign_in()
        writer.seed_estimates(cuts // 3 + 1)
        display = "Writer 00"

        def signed_out():
            return sum(1 for line in self.books.host.access_log() if line["event"] == "signed_out"
                       and line["display_name"] == display)

        problems = []
        for n in range(cuts):
            if n % 12 == 11:
                # A connection a cut: a fresh minute of accepts for the address, on the test clock.
                self.books.driver.ok("advance_clock", {"seconds": 61})
            kind = ("create_invoice", "record_payment", "convert_estimate_to_invoice")[n % 3]
            marker = writer.marker()
            key = None
            if kind == "create_invoice":
                args = {"invoice": m.invoice(self.books.customers[1], marker, 75)}
            elif kind == "record_payment":
                key = self.books.shared_invoices[n % 2]
                args = {"payment": {"invoice_id": key, "payment_date": "2024-06-10", "amount": 10,
                                    "reference_number": marker}}
            else:
                key = writer.estimates.pop()
                args = {"estimate_id": key}
            seen = writer.seen
            outs = signed_out()
            outcome = m.Outcome(kind, marker, key, time.monotonic())
            writer.outcomes.append(outcome)
            conn = writer.conn
            self.assertTrue(conn.send_json({"id": writer.take_id(), "command": kind, "args": args}))
            # Cut at once (before the reply) or after some of its bytes (in the middle of it).
            part = rng.choice([0, 0, 2, 4, 9, 30, 80])
            got = b""
            while len(got) < part:
                chunk = conn.recv_some(part - len(got))
                if not chunk:
                    break
                got += chunk
            conn.cut()
            writer.position += 1
            if not wait_until(lambda: signed_out() > outs):
                problems.append("%s: no sign-out logged after the cut (%d bytes of the reply read): %s" % (
                    marker, len(got), self.books.host.access_log(5)))

            writer.conn = self.books.sign_in(writer.login, self.books.tokens[0], writer.source)
            reply = writer.conn.call("catch_up", {"seen": seen}, id=writer.take_id())["ok"]
            writer.seen = reply["seen"]
            if kind == "create_invoice":
                row = ("invoices", self.books.query("SELECT id FROM invoices WHERE notes = ?", marker))
            elif kind == "record_payment":
                row = ("invoices", [(key,)] if self.books.query(
                    "SELECT id FROM payments WHERE reference_number = ?", marker) else [])
            else:
                row = ("invoices", self.books.query("SELECT id FROM invoices WHERE estimate_id = ?", key))
            table, ids = row
            if len(ids) != 1:
                problems.append("%s (%s, cut after %d bytes): %d rows" % (marker, kind, len(got), len(ids)))
                continue
            changed = [(x["table"], x["id"]) for x in reply["notices"] if x["kind"] == "row_changed"]
            if (table, ids[0][0]) not in changed:
                problems.append("%s: no row_changed for %s %d after signing in again: %s" % (
                    marker, table, ids[0][0], reply["notices"]))
        self.assertEqual(problems, [])
        self.assertEqual(m.verify(self.books, self.writers, lost_must_land=True), [])
        self.assert_back_to_baseline()


class ClientCutBeforeTheReply(Scenario):
    def test_the_programs_client_loses_the_connection_and_the_write_is_committed(self):
        self.start(1, customers=1, shared_invoices=0)
        customer = self.books.customers[0]
        marker = "wire client cut"
        with w.CuttingRelay(self.books.port) as relay, w.Driver(DRIVER) as client:
            code = self.books.driver.ok("begin_pairing")
            client.ok("client_pair", {"address": "127.0.0.1:%d" % relay.port, "code": code, "deviceName": "Client"})
            client.ok("client_sign_in", {"login": "w00", "password": w.PASSWORD})
            seen = client.ok("remote_invoke", {"command": "catch_up", "args": {"seen": 0}})["ok"]["seen"]
            relay.arm()
            lost = client.ok("remote_invoke", {"command": "create_invoice",
                                               "args": {"invoice": m.invoice(customer, marker, 90)}})
            self.assertTrue(relay.cut_done.is_set(), "the relay cut the reply off")
            self.assertEqual(lost["err"]["code"], "transport", lost)
            for command in ("describe", "create_invoice"):
                self.assertEqual(client.command("remote_invoke", {"command": command, "args": {}})["err"],
                                 "Not connected to a host. Sign in first.")
            self.assertEqual(client.ok("client_status")["connected"], False)

            made = self.books.query("SELECT id FROM invoices WHERE notes = ?", marker)
            self.assertEqual(len(made), 1, "committed once")
            invoice_id = made[0][0]
            self.assertEqual(self.books.query("SELECT COUNT(*) FROM invoice_line_items WHERE invoice_id = ?",
                                              invoice_id), [(1,)])
            self.assertEqual(self.books.query("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'invoice' "
                                              "AND source_id = ?", invoice_id), [(1,)])
            self.assertTrue(wait_until(lambda: any(
                line["event"] == "signed_out" and line["display_name"] == "Writer 00"
                for line in self.books.host.access_log())), "the host logged the sign-out")

            client.ok("client_sign_in", {"login": "w00", "password": w.PASSWORD})
            notices = client.ok("remote_invoke", {"command": "catch_up", "args": {"seen": seen}})["ok"]["notices"]
            self.assertIn(("row_changed", "invoices", invoice_id),
                          [(n["kind"], n.get("table"), n.get("id")) for n in notices])
        checked = self.books.driver.ok("check_books")
        self.assertEqual((checked["integrity"], checked["faults"]), ("ok", ""))
        self.assert_back_to_baseline()


class RevokeDuringWrites(Scenario):
    def test_a_revoked_machine_loses_its_sessions_and_keeps_its_writes(self):
        seed = m.run_seed("revoke during writes")
        rng = random.Random(seed)
        sessions, requests = (56, 200) if m.WHOLE else (10, 50)
        self.start(sessions, customers=8 if m.WHOLE else 4, shared_invoices=16 if m.WHOLE else 4)
        self.writers = [m.Writer(self.books, i, seed) for i in range(sessions)]
        m.sign_in_all(self.writers, estimates_each=requests // 10)
        # A machine with two sessions or more (each has in the small run too: 10 over 8).
        machine = rng.choice(sorted({wr.machine for wr in self.writers
                                     if sum(o.machine == wr.machine for o in self.writers) > 1}))
        device = [d for d in self.books.driver.ok("list_paired_devices") if d["device_name"] == "Desk %d" % machine][0]
        doomed = [wr for wr in self.writers if wr.machine == machine]
        others = [wr for wr in self.writers if wr.machine != machine]

        threads = [threading.Thread(target=wr.run, args=(requests,)) for wr in self.writers]
        for t in threads:
            t.start()
        # The revoke comes once every session has been answered a few times, at a random point.
        wait_until(lambda: all(len(wr.outcomes) >= 3 for wr in self.writers), within=60)
        time.sleep(rng.uniform(0.0, 1.5 if m.WHOLE else 0.5))
        self.books.driver.ok("revoke_device", {"id": device["id"]})
        for t in threads:
            t.join()

        self.assertEqual([wr.ended for wr in others], [None] * len(others))
        self.assertEqual([len(wr.outcomes) for wr in others], [requests] * len(others))
        for wr in doomed:
            self.assertIn(wr.ended, ("device_revoked", "closed"), wr.login)
            self.assertLess(len(wr.outcomes), requests, "%s stopped at the revoke" % wr.login)
            self.assertTrue(wr.conn.closed_by_host(), wr.login)
        kept = sum(o.code == "ok" and o.op in ("create_invoice", "record_payment") for wr in doomed for o in wr.outcomes)
        m.say("revoke during writes: machine %d, %d sessions, %d of their writes acknowledged" % (
            machine, len(doomed), kept))
        self.assertEqual(m.verify(self.books, self.writers, extra_errors={"*": {"device_revoked"}}), [])
        for wr in others:
            self.assertNotIn("device_revoked", [o.code for o in wr.outcomes], wr.login)
        self.assert_back_to_baseline()


class MaintenanceWithForce(Scenario):
    def test_force_frees_the_holds_refuses_writes_naming_the_holder_and_reads_go_on(self):
        rng = random.Random(m.run_seed("maintenance with force"))
        self.start(3, customers=3, shared_invoices=1)
        self.writers = [m.Writer(self.books, i, rng.randrange(1 << 30)) for i in range(3)]
        for wr in self.writers:
            wr.sign_in()
        customers = self.books.customers
        for wr, customer in zip(self.writers, customers):
            self.assertEqual(wr.call("acquire_lease", {"table": "customers", "id": customer})["ok"]["ttl_seconds"], 60)

        phase = {"now": "open"}
        stop = threading.Event()

        def edit(wr, customer):
            # Writes and reads one after another, each outcome kept with the phase it was sent in.
            while not stop.is_set():
                before = phase["now"]
                marker = wr.marker()
                if wr.position % 2 == 0:
                    wr.call("create_invoice", {"invoice": m.invoice(customer, marker, 120)})
                else:
                    wr.call("get_customer", {"id": customer})
                wr.outcomes[-1].key = (before, phase["now"])
                wr.position += 1

        threads = [threading.Thread(target=edit, args=(wr, c)) for wr, c in zip(self.writers, customers)]
        for t in threads:
            t.start()
        wait_until(lambda: all(len(wr.outcomes) >= 4 for wr in self.writers))
        root = self.books.admin
        seen = root.call("catch_up", {"seen": 0})["ok"]["seen"]
        refused = root.call("enter_maintenance", {})["err"]
        self.assertEqual(refused["code"], "still_editing")
        self.assertEqual(refused["details"], {"holders": ["Writer 00", "Writer 01", "Writer 02"]})
        time.sleep(rng.uniform(0, 0.3))
        phase["now"] = "entering"
        self.assertEqual(root.call("enter_maintenance", {"force": True}), {"id": 1, "ok": None})
        phase["now"] = "closed"
        wait_until(lambda: all(sum(o.key == ("closed", "closed") for o in wr.outcomes) >= 4 for wr in self.writers))
        # A hold cannot be taken while the books are closed.
        for wr, customer in zip(self.writers, customers):
            with self.books.sign_in(wr.login, self.books.tokens[wr.machine], wr.source) as other:
                self.assertEqual(other.call("acquire_lease", {"table": "customers", "id": customer})["err"]["code"],
                                 "maintenance")
        phase["now"] = "leaving"
        self.assertIn("ok", root.call("leave_maintenance", {}))
        phase["now"] = "reopened"
        wait_until(lambda: all(sum(o.key == ("reopened", "reopened") for o in wr.outcomes) >= 4 for wr in self.writers))
        stop.set()
        for t in threads:
            t.join()

        notices = root.call("catch_up", {"seen": seen})["ok"]["notices"]
        self.assertEqual(sorted((n["table"], n["id"]) for n in notices if n["kind"] == "record_freed"),
                         [("customers", c) for c in sorted(customers)])
        self.assertIn({"kind": "maintenance_on", "holder": "Root"}, [
            {k: n[k] for k in ("kind", "holder") if k in n} for n in notices])
        kinds = [n["kind"] for n in notices]
        self.assertEqual([k for k in kinds if k.startswith("maintenance")], ["maintenance_on", "maintenance_off"])

        wrong = []
        for wr in self.writers:
            for o in wr.outcomes:
                if o.op not in ("create_invoice", "get_customer"):
                    continue
                if o.key == ("closed", "closed") and o.op == "create_invoice":
                    want = ("maintenance", CLOSED_FOR, {"holder": "Root"})
                    if (o.code, o.message, o.value) != want:
                        wrong.append((wr.login, o.marker, o.key, o.code, o.message, o.value))
                elif o.key in (("open", "open"), ("reopened", "reopened")) or o.op == "get_customer":
                    if o.code != "ok":
                        wrong.append((wr.login, o.marker, o.key, o.code, o.message))
                elif o.code not in ("ok", "maintenance"):
                    wrong.append((wr.login, o.marker, o.key, o.code, o.message))
        self.assertEqual(wrong, [])
        self.assertEqual(m.verify(self.books, self.writers, extra_errors={"create_invoice": {"maintenance"}}), [])
        self.assert_back_to_baseline()


class OversizeAnswers(Scenario):
    def test_answers_past_8_mib_are_refused_with_the_request_id_and_the_session_goes_on(self):
        books = self.start(0, 1, 0)
        conn = books.admin
        # A 7 MiB file added at the host: 9.3 MiB once it is base64 in a reply.
        big = b"%PDF-1.4\n" + random.Random(7).randbytes(7 * 1024 * 1024)
        customer = books.customers[0]
        attached = books.driver.ok("upload_attachment", {
            "entityType": "customer", "entityId": customer, "originalName": "scan.pdf",
            "fileDataBase64": base64.b64encode(big).decode(), "description": None})
        small = books.driver.ok("upload_attachment", {
            "entityType": "customer", "entityId": customer, "originalName": "note.pdf",
            "fileDataBase64": base64.b64encode(b"%PDF-1.4 small").decode(), "description": None})
        self.assertEqual(conn.call("download_attachment", {"attachment_id": attached}, id=41),
                         {"id": 41, "err": TOO_LARGE})
        got = conn.call("download_attachment", {"attachment_id": small}, id=42)
        self.assertEqual((got["id"], base64.b64decode(got["ok"]["data_base64"])), (42, b"%PDF-1.4 small"))

        # A year's general ledger past 8 MiB: one entry of 1,200 lines a side posted at the host,
        # its text of 3,990 characters shown on each of its 2,400 lines.
        accounts = dict(books.query("SELECT account_number, id FROM accounts WHERE account_number IN ('1000', '6200')"))
        text = "x" * 3990
        lines = []
        for i in range(1200):
            lines.append({"account_id": accounts["6200"], "debit_amount": 1, "credit_amount": 0, "line_order": 2 * i})
            lines.append({"account_id": accounts["1000"], "debit_amount": 0, "credit_amount": 1, "line_order": 2 * i + 1})
        books.driver.ok("create_journal_entry", {"entry": {"entry_number": "BIG-1", "entry_date": "2024-06-30",
                                                           "description": text, "is_posted": True,
                                                           "lines": lines}})
        year = {"start_date": "2024-01-01", "end_date": "2024-12-31"}
        self.assertEqual(conn.call("get_general_ledger", year, id=43), {"id": 43, "err": TOO_LARGE})
        one_month = conn.call("get_general_ledger", {"start_date": "2024-01-01", "end_date": "2024-01-31"}, id=44)
        self.assertEqual(one_month["id"], 44)
        self.assertIn("ok", one_month, "a narrower ledger is answered on the same connection")
        self.assertIn("ok", conn.call("describe", {}, id=45))
        self.assert_back_to_baseline()


class OversizeDocuments(Scenario):
    # A printed check is about 1.2 KB of base64 in the reply, a printed paycheck about 1.8 KB:
    # 7,600 checks and 5,000 paychecks pass 8 MiB with room to spare. Making that many takes
    # minutes under the sanitizers, so only whole runs print them.
    CHECKS = 7600
    PAYCHECKS = 5000
    WORKERS = 4

    @unittest.skipUnless(m.WHOLE, "a whole run's books (VELQUORN_LOAD=whole)")
    def test_checks_and_paychecks_past_8_mib_keep_no_number_and_the_session_goes_on(self):
        books = self.start(0, 1, 0)
        conn = books.admin
        conn.set_timeout(900)
        ledger, category = [dict(books.query("SELECT account_number, id FROM accounts WHERE account_number IN "
                                             "('1000', '6400')"))[n] for n in ("1000", "6400")]
        books.driver.ok("create_bank_account", {"account": {"name": "Operating", "account_type": "checking",
                                                            "ledger_account_id": ledger, "current_balance": 0}})
        (bank,), = books.query("SELECT MAX(id) FROM bank_accounts")

        started = time.monotonic()
        checks = self.made(books, self.CHECKS, lambda i: ("create_bank_register_entry", {"entry": {
            "bank_account_id": bank, "entry_type": "check", "date": "2024-06-03", "amount": 10 + i % 900,
            "category_account_id": category, "payee": "Payee %05d" % i, "to_print": True}}))
        employees = self.made(books, self.PAYCHECKS, lambda i: ("create_employee", {"employee": {
            "first_name": "Worker%05d" % i, "last_name": "Stone", "pay_rate": 52000}}))
        run = books.admin_ok("create_pay_run", {"pay_period_start": "2026-02-28", "pay_period_end": "2026-03-13",
                                                "pay_date": "2026-03-13", "employee_ids": employees})["id"]
        self.assertIsNone(books.admin_ok("approve_pay_run", {"id": run}))
        self.assertIsNone(books.admin_ok("process_pay_run", {"id": run}))
        m.say("oversize documents: %d checks, %d employees and their pay run made in %.1f s" % (
            len(checks), len(employees), time.monotonic() - started))

        def numbers():
            """Every number the documents hand out or keep, and the audit rows."""
            return {"next check": conn.call("get_next_check_number", {"bank_account_id": bank})["ok"],
                    "checks numbered": books.query(
                        "SELECT COUNT(*) FROM bank_register_details WHERE check_number IS NOT NULL AND "
                        "check_number <> ''")[0][0],
                    "checks to print": books.query("SELECT COUNT(*) FROM bank_register_details WHERE to_print = 1"
                                                   )[0][0],
                    "paychecks numbered": books.query(
                        "SELECT COUNT(*) FROM payroll_items WHERE check_number IS NOT NULL")[0][0],
                    "paycheck copies": books.query("SELECT COUNT(*) FROM paycheck_copies")[0][0],
                    "audit rows": books.query("SELECT COUNT(*) FROM audit_log")[0][0]}

        before = numbers()
        self.assertEqual((before["checks to print"], before["paychecks numbered"]), (len(checks), 0))
        documents = [
            ("render_register_checks_pdf", {"request": {"bank_account_id": bank, "journal_entry_ids": checks}},
             checks),
            ("render_paychecks_pdf", {"request": {"pay_run_id": run, "bank_account_id": bank,
                                                  "employee_ids": employees, "first_check_number": "50001"}},
             employees),
        ]
        for n, (operation, args, _) in enumerate(documents):
            asked = time.monotonic()
            self.assertEqual(conn.call(operation, args, id=61 + n), {"id": 61 + n, "err": TOO_LARGE}, operation)
            m.say("oversize documents: %s of all refused after %.1f s" % (operation, time.monotonic() - asked))
            self.assertEqual(numbers(), before, "%s left a number behind" % operation)

        # The same session prints half of each: that half is more than half of 8 MiB, so the whole
        # was refused for its size, not by a lowered limit. The checks' numbering then goes on from
        # where the refused document would have begun.
        for n, (operation, args, ids) in enumerate(documents):
            half = ids[:len(ids) // 2]
            key = "journal_entry_ids" if operation == "render_register_checks_pdf" else "employee_ids"
            reply = conn.call(operation, {"request": dict(args["request"], **{key: half})}, id=71 + n)
            self.assertEqual(reply.get("id"), 71 + n)
            self.assertIn("ok", reply, "%s of half: %s" % (operation, str(reply)[:300]))
            size = len(w.compact(reply))
            m.say("oversize documents: %s of %d answered %d bytes" % (operation, len(half), size))
            self.assertGreater(size * len(ids) / len(half), w.FRAME_LIMIT, operation)
            if operation == "render_register_checks_pdf":
                first = int(before["next check"] or 1001)
                self.assertEqual([c["check_number"] for c in reply["ok"]["printed"][:1]], [str(first)])
                last = conn.call(operation, {"request": {"bank_account_id": bank, "journal_entry_ids": ids[-1:]}})
                self.assertEqual([c["check_number"] for c in last["ok"]["printed"]], [str(first + len(half))])
            else:
                self.assertEqual(reply["ok"]["checks"][0]["check_number"], "50001")
        self.assert_back_to_baseline()

    def made(self, books, count, request):
        """count records made through the host by administrators on a few sessions at once: their ids."""
        connections = [books.sign_in_admin() for _ in range(self.WORKERS)]
        for c in connections:
            c.set_timeout(120)
        ids = [None] * count

        def work(k):
            for i in range(k, count, len(connections)):
                operation, args = request(i)
                reply = connections[k].call(operation, args, id=i + 1)
                if not reply or "ok" not in reply:
                    raise AssertionError("%s answered %r" % (operation, reply))
                value = reply["ok"]
                ids[i] = value["id"] if isinstance(value, dict) else value
        try:
            with concurrent.futures.ThreadPoolExecutor(len(connections)) as pool:
                list(pool.map(work, range(len(connections))))
        finally:
            for c in connections:
                c.close()
        return ids



class MemoryAfterLargeAnswers(unittest.TestCase):
    # The ledger benchmark's books (250,000 entries, about 1,000,000 lines; each year's ledger
    # about 3 s in a Release build), or 50,000 entries under the sanitizers (5-14 s a ledger);
    # VELQUORN_MEMORY_ENTRIES sets another count. VELQUORN_PLAIN_HOST_DRIVER names a driver built
    # without AddressSanitizer to measure with: under the sanitizer its allocator keeps every
    # small block it was ever given for its own reuse, whatever the program asks, so there the
    # bound holds from the level the first ledger left (nothing gathers from one call to the
    # next), and only a plain build shows the memory handed back.
    CALLS = 20
    BOUND_KIB = 16 * 1024

    @unittest.skipUnless(m.WHOLE, "a whole run's figure (VELQUORN_LOAD=whole)")
    def test_twenty_year_ledgers_leave_the_host_within_16_mib_of_its_level_before(self):
        driver = os.environ.get("VELQUORN_PLAIN_HOST_DRIVER") or DRIVER
        with tempfile.TemporaryDirectory(prefix="velquorn-host-memory-") as scratch:
            folder, database, sanitized = large_books.make_company(driver, scratch)
            entries = int(os.environ.get("VELQUORN_MEMORY_ENTRIES", "50000" if sanitized else "250000"))
            started = time.monotonic()
            lines = large_books.write_ledger(database, entries)
            m.say("memory: %d entries, %d lines over %d accounts written in %.1f s%s" % (
                entries, lines, large_books.ACCOUNTS, time.monotonic() - started,
                "; the driver runs under AddressSanitizer" if sanitized else ""))
            host = w.HostedCompany(driver, company=folder)
            try:
                self.measure(host, database, sanitized)
            finally:
                self.assertEqual(host.close(), 0)

    def measure(self, host, database, sanitized):
        pid = host.driver.process.pid
        host.add_user("root", "Root", admin=True)
        conn = host.sign_in(host.pair(), "root", timeout=60)
        conn.set_timeout(1800)
        started = time.monotonic()
        self.assertTrue(w.retry_until(lambda: large_books.month_totals_made(database), 1800, pause=0.5),
                        "the month totals were made")
        m.say("memory: month totals made %.1f s after the host opened the books" % (time.monotonic() - started))
        self.assertIn("ok", conn.call("describe", {}, id=1))
        time.sleep(1)
        idle = m.proc_status_kib(pid, "VmRSS")

        years = ("2022", "2023", "2024")
        answers = []
        levels = []
        for i in range(self.CALLS):
            year = years[i % len(years)]
            asked = time.monotonic()
            reply = conn.call("get_general_ledger", {"start_date": year + "-01-01", "end_date": year + "-12-31"},
                              id=100 + i)
            took = round(time.monotonic() - asked, 1)
            self.assertEqual(reply.get("id"), 100 + i)
            if "ok" in reply:
                answers.append((year, len(w.compact(reply["ok"])), took))
            else:
                self.assertEqual(reply["err"], TOO_LARGE)
                answers.append((year, "too_large", took))
            levels.append(m.proc_status_kib(pid, "VmRSS"))
        time.sleep(1)
        after = m.proc_status_kib(pid, "VmRSS")
        peak = m.proc_status_kib(pid, "VmHWM")
        m.say("memory: %d year ledgers (year, reply bytes, s): %s" % (self.CALLS, answers))
        m.say("memory: resident %.1f MiB idle, %.1f MiB after the first ledger, %.1f MiB one second after "
              "the last; peak %.1f MiB" % (idle / 1024, levels[0] / 1024, after / 1024, peak / 1024))
        self.assertIn("ok", conn.call("describe", {}, id=2), "the session goes on")
        conn.close()
        before = levels[0] if sanitized else idle
        self.assertLessEqual(after - before, self.BOUND_KIB, "resident memory one second after the ledgers")


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        DRIVER = sys.argv.pop(1)
    if not DRIVER:
        sys.exit("usage: test_host_faults.py DRIVER [unittest options] (or set VELQUORN_HOST_DRIVER)")
    unittest.main()
