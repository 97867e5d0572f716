#!/usr/bin/env python3
"""The host as another machine meets it: the host test driver runs a company and hosts it, and
these tests talk to it from this process over real TLS, from the loopback addresses 127.0.0.1 to
127.0.0.9. What the in-process tests (tests/net) prove about single sessions is not repeated here;
these cover the whole table of remote operations through the wire, limits that need many
connections, the test clock of another process, a relay, the certificate as served and the
access log as the local command lists it.

    test_host_wire.py DRIVER [unittest options]     (ctest passes the driver's path)
"""
import concurrent.futures
import hashlib
import os
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire_client as w  # noqa: E402

DRIVER = os.environ.get("VELQUORN_HOST_DRIVER")

NOT_PAIRING = "The host is not pairing right now."
CODE_EXPIRED = "That pairing code has expired. Start pairing again on the host."
PAIRING_REFUSED = "Pairing was refused. Check the code on the host screen and try again."
BAD_SIGN_IN = "Validation error: That name and password don't match."
MACHINE_FULL = ("This machine already has 8 connections to the host. "
                "Sign out on one of them and try again.")


def tcp_timer(local_port, remote_port):
    """The kernel's timer on the loopback TCP socket between two ports, as /proc/net/tcp shows it:
    (kind, seconds left); kind 2 is the keepalive timer. None when there is no such socket."""
    def port_of(field):
        return int(field.split(":")[1], 16)
    with open("/proc/net/tcp") as table:
        next(table)
        for line in table:
            fields = line.split()
            if port_of(fields[1]) == local_port and port_of(fields[2]) == remote_port:
                kind, left = fields[5].split(":")
                return int(kind, 16), int(left, 16) / os.sysconf("SC_CLK_TCK")
    return None


def rows_checksum(database):
    """SHA-256 over every row of every table of the company file, read from a connection of its own."""
    digest = hashlib.sha256()
    with sqlite3.connect("file:%s?mode=ro" % database, uri=True) as conn:
        tables = [r[0] for r in conn.execute(
            "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
        for table in tables:
            digest.update(table.encode())
            rows = conn.execute('SELECT * FROM "%s"' % table.replace('"', '""')).fetchall()
            for row in sorted(repr(r) for r in rows):
                digest.update(row.encode())
    return digest.hexdigest()


def not_permitted(op):
    if op["kind"] == "read":
        message = "You don't have access to %s." % op["area"]
    elif op["kind"] == "write":
        message = "You can look at %s, but not change it." % op["area"]
    else:
        message = "Only an administrator can do that."
    return {"code": "not_permitted", "message": message}


def code_of(reply):
    if reply is None:
        return "closed"
    return "ok" if "ok" in reply else reply["err"]["code"]


class Hosted(unittest.TestCase):
    """One driver hosting one company for the whole class."""

    @classmethod
    def setUpClass(cls):
        cls.host = w.HostedCompany(DRIVER)
        cls.driver = cls.host.driver

    @classmethod
    def tearDownClass(cls):
        cls.host.close()


class OperationTable(Hosted):
    """Every name of the table asked over one signed-in connection per user."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.ops = cls.driver.ok("operation_table")
        cls.host.add_user("nobody", "No Grants")
        cls.host.add_user("every", "Every Grant", grants="all")
        cls.host.add_user("root", "Root", admin=True)
        cls.host.add_user("holder", "Hilda Holder", admin=True)
        cls.host.add_user("other", "Other Admin", admin=True)
        cls.token = cls.host.pair()

    def ask_all(self, who, names):
        with self.host.sign_in(self.token, who) as conn:
            replies = []
            for i, name in enumerate(names, start=1):
                reply = conn.call(name, {}, id=i)
                self.assertIsNotNone(reply, name)
                self.assertEqual(reply["id"], i, name)
                replies.append(reply)
            return replies

    def test_the_table_holds_545_names_35_of_them_for_administrators(self):
        self.assertEqual(len(self.ops), 545)
        self.assertEqual(len({op["name"] for op in self.ops}), 545)
        self.assertEqual(sum(op["kind"] == "admin" for op in self.ops), 35)

    def test_a_user_without_grants_is_refused_every_guarded_name_and_the_file_is_unchanged(self):
        with self.host.sign_in(self.token, "nobody") as conn:
            before = rows_checksum(self.driver.database)
            wrong = []
            for i, op in enumerate(self.ops, start=1):
                reply = conn.call(op["name"], {}, id=i)
                if reply is None or reply["id"] != i:
                    wrong.append((op["name"], reply))
                elif op["name"] == "get_efile_mandate_status":
                    # A read of payroll that purchasing's readers may run too: its refusal names both.
                    if reply.get("err") != {"code": "not_permitted",
                                            "message": "You don't have access to Payroll or Purchasing."}:
                        wrong.append((op["name"], reply))
                elif op["kind"] == "any":
                    if code_of(reply) == "not_permitted":
                        wrong.append((op["name"], reply))
                elif reply.get("err") != not_permitted(op):
                    wrong.append((op["name"], reply))
            after = rows_checksum(self.driver.database)
        self.assertEqual(wrong, [])
        self.assertEqual(after, before)

    def test_every_grant_without_the_admin_flag_is_refused_only_the_administrators_rows(self):
        replies = self.ask_all("every", [op["name"] for op in self.ops])
        refused = {op["name"]: reply["err"] for op, reply in zip(self.ops, replies)
                   if code_of(reply) == "not_permitted"}
        admin = {op["name"]: not_permitted(op) for op in self.ops if op["kind"] == "admin"}
        self.assertEqual(refused, admin)
        self.assertEqual(len(refused), 35)

    def test_a_name_in_another_letter_case_is_unknown(self):
        changed = []
        for op in self.ops:
            name = op["name"]
            changed += [name.upper(), name[0].upper() + name[1:]]
        replies = self.ask_all("root", changed)
        wrong = [(name, reply) for name, reply in zip(changed, replies)
                 if reply.get("err") != {"code": "unknown_command",
                                         "message": "'%s' is not a command this host understands." % name}]
        self.assertEqual(wrong, [])

    def test_maintenance_holds_back_exactly_the_rows_that_change(self):
        def held_back(op):
            if op["kind"] == "write":
                return True
            if op["kind"] == "read":
                return op["stores_on_read"]
            if op["kind"] == "admin":
                return op["name"] != "leave_maintenance"
            return op["name"] in ("acquire_lease", "renew_lease")

        message = ("The books are closed for maintenance by Hilda Holder \u2014 you can look, but changes "
                   "must wait until it reopens.")
        with self.host.sign_in(self.token, "holder") as holder:
            self.assertIn("ok", holder.call("enter_maintenance", {}))
            try:
                # The writer asks the rows of its grants, another administrator those of the
                # administrators; leaving maintenance would reopen the books for the rest.
                asked = [op for op in self.ops if op["name"] != "leave_maintenance"]
                writer = [op for op in asked if op["kind"] != "admin"]
                admin = [op for op in asked if op["kind"] == "admin"]
                replies = (self.ask_all("every", [op["name"] for op in writer]) +
                           self.ask_all("other", [op["name"] for op in admin]))
                wrong = []
                for op, reply in zip(writer + admin, replies):
                    gated = code_of(reply) == "maintenance"
                    if gated != held_back(op):
                        wrong.append((op["name"], reply))
                    elif gated and reply["err"] != {"code": "maintenance", "message": message,
                                                    "details": {"holder": "Hilda Holder"}}:
                        wrong.append((op["name"], reply))
                self.assertEqual(wrong, [])
                self.assertGreater(sum(held_back(op) for op in asked), 200)
                # The holder itself is not held back.
                self.assertIn("ok", holder.call("list_users", {}))
            finally:
                self.assertIn("ok", holder.call("leave_maintenance", {}))


class Requests(Hosted):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.host.add_user("boss", "The Boss", admin=True)
        cls.host.add_user("writer", "Wendy Writer", grants=[("sales", True, True), ("payroll", True, True)])
        cls.host.add_user("seller", "Sam Seller", grants=[("sales", True, False)])
        cls.token = cls.host.pair()

    def test_an_unreadable_request_is_answered_with_id_0_and_the_session_goes_on(self):
        cases = [
            ("not json", b"{not json"),
            ("text after the value", b'{"id":3,"command":"describe"} x'),
            ("negative id", b'{"id":-1,"command":"describe"}'),
            ("fractional id", b'{"id":2.5,"command":"describe"}'),
            ("id as text", b'{"id":"7","command":"describe"}'),
            ("no command", b'{"id":4}'),
            ("id given twice", b'{"id":6,"id":6,"command":"describe"}'),
            ("an array", b"[1,2]"),
            ("not UTF-8", b'{"id":5,"command":"describ\xff"}'),
        ]
        prefix = "That was not a request this host can read: "
        with self.host.sign_in(self.token, "boss") as conn:
            for what, body in cases:
                with self.subTest(what):
                    self.assertTrue(conn.send_frame(body))
                    reply = conn.read_json()
                    self.assertIsNotNone(reply)
                    self.assertEqual(list(reply), ["id", "err"])
                    self.assertEqual(reply["id"], 0)
                    self.assertEqual(reply["err"]["code"], "invalid_request")
                    self.assertTrue(reply["err"]["message"].startswith(prefix), reply)
                    self.assertNotIn("details", reply["err"])
                    # The next request is served normally.
                    self.assertEqual(conn.call("describe", None, 11)["ok"]["display_name"], "The Boss")

    def test_notices_reach_the_readers_of_their_area_and_maintenance_reaches_everyone(self):
        boss = self.host.sign_in(self.token, "boss")
        writer = self.host.sign_in(self.token, "writer")
        seller = self.host.sign_in(self.token, "seller")
        try:
            # A lease is taken on a row that exists.
            ids = {
                "customers": writer.call("create_customer", {"customer": {"company_name": "Leased"}})["ok"],
                "employees": writer.call("create_employee", {"employee": {
                    "first_name": "Lee", "last_name": "Stone", "pay_rate": 52000}})["ok"]["id"],
            }
            start = boss.call("catch_up", {"seen": 0})["ok"]["seen"]
            for table in ("customers", "employees"):
                self.assertIn("ok", writer.call("acquire_lease", {"table": table, "id": ids[table]}))
                self.assertIn("ok", writer.call("release_lease", {"table": table, "id": ids[table]}))
            self.assertIn("ok", boss.call("enter_maintenance", {}))
            self.assertIn("ok", boss.call("leave_maintenance", {}))

            def seen_by(conn):
                reply = conn.call("catch_up", {"seen": start})["ok"]
                self.assertFalse(reply["start_over"])
                return [(n["kind"], n.get("table")) for n in reply["notices"]]

            busy_and_freed = lambda table: [("record_busy", table), ("record_freed", table)]
            maintenance = [("maintenance_on", None), ("maintenance_off", None)]
            cases = [
                ("administrator", boss, busy_and_freed("customers") + busy_and_freed("employees") + maintenance),
                ("sales and payroll", writer, busy_and_freed("customers") + busy_and_freed("employees") + maintenance),
                ("sales read only", seller, busy_and_freed("customers") + maintenance),
            ]
            for who, conn, expected in cases:
                with self.subTest(who):
                    self.assertEqual(seen_by(conn), expected)
            # A reader of sales may not hold a sales record for editing.
            self.assertEqual(code_of(seller.call("acquire_lease", {"table": "customers", "id": ids["customers"]})),
                             "not_permitted")
        finally:
            for conn in (boss, writer, seller):
                conn.close()


class Pairing(Hosted):
    def pair_with(self, code, conn_port=None, source="127.0.0.1"):
        with w.Connection(conn_port or self.host.port, source) as conn:
            self.assertTrue(conn.handshake())
            return conn.certificate, conn.pair(code, "Laptop")

    def test_an_offer_is_open_for_ten_minutes_on_the_test_clock_and_withdrawn_after(self):
        # Ten seconds short of the end leaves room for the real time the proof takes here.
        code = self.driver.ok("begin_pairing")
        self.driver.ok("advance_clock", {"seconds": 590})
        _, greeting = self.pair_with(code)
        self.assertIn("paired", greeting)

        code = self.driver.ok("begin_pairing")
        self.driver.ok("advance_clock", {"seconds": 601})
        self.assertEqual(self.pair_with(code)[1], {"refused": {"message": CODE_EXPIRED}})
        self.assertEqual(self.pair_with(code)[1], {"refused": {"message": NOT_PAIRING}})

    def test_a_relay_with_its_own_certificate_is_refused(self):
        code = self.driver.ok("begin_pairing")
        with tempfile.TemporaryDirectory() as folder, w.Relay(self.host.port, folder) as relay:
            seen, greeting = self.pair_with(code, relay.port)
            # The machine saw the relay's certificate, so its proof is over that one.
            self.assertEqual(seen, relay.certificate)
            self.assertNotEqual(w.fingerprint(seen), self.host.fingerprint)
            self.assertEqual(greeting, {"refused": {"message": PAIRING_REFUSED}})
        # The refusal used one of the offer's three tries; the machine itself then pairs directly.
        seen, greeting = self.pair_with(code)
        self.assertEqual(w.fingerprint(seen), self.host.fingerprint)
        self.assertIn("paired", greeting)


class Limits(Hosted):
    SOURCES = ["127.0.0.%d" % i for i in range(2, 10)]

    def setUp(self):
        # Each case starts with fresh minutes for every address.
        self.driver.ok("advance_clock", {"seconds": 61})
        self.open = []

    def tearDown(self):
        for conn in self.open:
            conn.close()

    def connect(self, source):
        conn = w.Connection(self.host.port, source)
        ok = conn.handshake()
        if ok:
            self.open.append(conn)
        else:
            conn.close()
        return ok

    def connect_once_freed(self, source, within=5.0):
        return w.retry_until(lambda: self.connect(source), within)

    def close_all(self):
        for conn in self.open:
            conn.close()
        self.open = []

    def test_thirty_accepts_a_minute_from_one_address(self):
        for i in range(30):
            self.assertTrue(self.connect_once_freed("127.0.0.2", within=0), i)
            self.close_all()
        self.assertFalse(self.connect("127.0.0.2"), "the 31st within the minute")
        self.assertTrue(self.connect("127.0.0.3"), "another address has a minute of its own")
        self.driver.ok("advance_clock", {"seconds": 61})
        self.assertTrue(self.connect("127.0.0.2"), "a minute later")

    def test_sixteen_greeting_places_per_address_and_64_in_all_then_back_to_none(self):
        for i in range(16):
            self.assertTrue(self.connect("127.0.0.4"), i)
        self.assertFalse(self.connect("127.0.0.4"), "the 17th from one address")
        self.open.pop().close()
        self.assertTrue(self.connect_once_freed("127.0.0.4"), "a place given back is taken again")
        self.close_all()

        for round in ("first", "again"):
            with self.subTest(round):
                self.driver.ok("advance_clock", {"seconds": 61})
                # One thread per address, so that the 64 are open well within the 15 s a silent
                # connection is given before the host closes it.
                with concurrent.futures.ThreadPoolExecutor(len(self.SOURCES)) as pool:
                    opened = list(pool.map(lambda source: [self.connect_once_freed(source) for _ in range(8)],
                                           self.SOURCES))
                self.assertEqual(opened, [[True] * 8] * len(self.SOURCES))
                self.assertEqual(len(self.open), 64)
                self.assertFalse(self.connect("127.0.0.1"), "the 65th, from an address with none")
                self.close_all()


    def test_a_signed_in_connection_waiting_for_its_next_request_is_probed_for_a_vanished_peer(self):
        self.host.add_user("idle", "Idle User")
        with self.host.sign_in(self.host.pair(name="Idle desk"), "idle") as conn:
            self.assertIn("ok", conn.call("describe", {}))
            # The host's end of this connection: its local port is the host's, its peer ours.
            ours = conn.tls.getsockname()[1]
            # Once our acknowledgement of the reply has reached the host, no resend is pending.
            timer = w.retry_until(lambda: (lambda t: t if t and t[0] != 1 else None)(
                tcp_timer(self.host.port, ours)), 5)
            self.assertIsNotNone(timer, "the host's socket, its reply acknowledged")
            kind, left = timer
            self.assertEqual(kind, 2, "a keepalive timer runs while the session waits")
            self.assertTrue(50 <= left <= 60, "the first probe within a minute of quiet: %s s" % left)
            time.sleep(1.5)
            self.assertIn("ok", conn.call("describe", {}), "waiting is no fault: the session goes on")

    def test_one_machine_holds_at_most_eight_connections_wherever_they_come_from(self):
        self.host.add_user("many", "Many Windows")
        token = self.host.pair(name="Busy desk")
        held = []
        try:
            for i in range(8):
                held.append(self.host.sign_in(token, "many", source=self.SOURCES[i % 2]))
            for source in (self.SOURCES[0], self.SOURCES[5]):
                with w.Connection(self.host.port, source) as ninth:
                    self.assertTrue(ninth.handshake())
                    self.assertEqual(ninth.hello(token, "many", w.PASSWORD), {"refused": {"message": MACHINE_FULL}})
            other = self.host.sign_in(self.host.pair(name="Next desk"), "many", source=self.SOURCES[0])
            held.append(other)
            self.assertIn("ok", other.call("describe", {}), "another machine behind the same address")
            held.pop(0).close()
            again = w.retry_until(lambda: self._welcomed(token, "many", self.SOURCES[5]), 5, pause=0.2)
            self.assertTrue(again, "a connection given back is taken again")
            held.append(again)
        finally:
            for conn in held:
                conn.close()

    def _welcomed(self, token, login, source):
        conn = w.Connection(self.host.port, source)
        if conn.handshake() and "welcome" in (conn.hello(token, login, w.PASSWORD) or {}):
            return conn
        conn.close()
        return None


class Identity(Hosted):
    def served_certificate(self):
        with w.Connection(self.host.port) as conn:
            self.assertTrue(conn.handshake())
            return conn.certificate

    def test_the_served_certificate_has_the_fixed_fields(self):
        der = self.served_certificate()
        status = self.driver.ok("hosting_status")
        self.assertEqual(status["fingerprint"], w.fingerprint(der))
        self.assertEqual(len(status["fingerprint"]), 79)

        # The serial as encoded: at most 20 content bytes, the top bit clear (positive, unpadded
        # when it need not be).
        serial = der_serial(der)
        self.assertLessEqual(len(serial), 20)
        self.assertEqual(serial[0] & 0x80, 0)

        text = subprocess.run(["openssl", "x509", "-inform", "DER", "-noout", "-text", "-dates"],
                              input=der, capture_output=True, check=True).stdout.decode()
        self.assertIn("notBefore=Jan  1 00:00:00 1975 GMT", text)
        self.assertIn("notAfter=Jan  1 00:00:00 4096 GMT", text)
        self.assertRegex(text, r"X509v3 Subject Alternative Name:\s*\n\s*DNS:velquorn-host\n")
        self.assertNotIn("Basic Constraints", text)
        self.assertIn("ASN1 OID: prime256v1", text)
        self.assertEqual(os.path.getsize(os.path.join(self.driver.company_dir, "host-key.der")), 138)

    def test_the_same_certificate_is_served_after_a_restart_of_hosting(self):
        before = self.served_certificate()
        self.assertFalse(self.driver.ok("stop_hosting")["hosting"])
        status = self.driver.ok("start_hosting", {"port": 0})
        self.host.port = status["port"]
        self.assertEqual(self.served_certificate(), before)


def der_serial(der):
    """The content bytes of a certificate's serial number: Certificate, tbsCertificate, the
    optional [0] version, then the INTEGER."""
    def header(at):
        tag, length = der[at], der[at + 1]
        at += 2
        if length & 0x80:
            n = length & 0x7F
            length = int.from_bytes(der[at:at + n], "big")
            at += n
        return tag, length, at

    _, _, at = header(0)        # Certificate
    _, _, at = header(at)       # tbsCertificate
    tag, length, content = header(at)
    if tag == 0xA0:             # version
        tag, length, content = header(content + length)
    assert tag == 0x02, "the serial is an INTEGER"
    return der[content:content + length]


class AccessLog(Hosted):
    def test_each_event_is_one_line_with_its_fields(self):
        self.host.add_user("anna", "Anna Berg", grants=[("sales", True, False)])
        token = self.host.pair("127.0.0.2", "Till 1")
        code = self.driver.ok("begin_pairing")
        with w.Connection(self.host.port, "127.0.0.3") as conn:
            self.assertTrue(conn.handshake())
            self.assertEqual(conn.pair(code, "Stranger", proof="0" * 64), {"refused": {"message": PAIRING_REFUSED}})
        self.driver.ok("cancel_pairing")
        conn = self.host.sign_in(token, " Anna ", source="127.0.0.4")
        conn.close()
        with w.Connection(self.host.port, "127.0.0.5") as refused:
            self.assertTrue(refused.handshake())
            self.assertEqual(refused.hello(token, "anna", "wrong"), {"refused": {"message": BAD_SIGN_IN}})

        expected = [
            {"event": "paired", "login": None, "display_name": None, "device_name": "Till 1",
             "address": "127.0.0.2", "detail": None},
            {"event": "pairing_refused", "login": None, "display_name": None, "device_name": "Stranger",
             "address": "127.0.0.3", "detail": PAIRING_REFUSED},
            {"event": "signed_in", "login": " Anna ", "display_name": "Anna Berg", "device_name": "Till 1",
             "address": "127.0.0.4", "detail": None},
            {"event": "signed_out", "login": None, "display_name": "Anna Berg", "device_name": None,
             "address": "127.0.0.4", "detail": None},
            {"event": "sign_in_refused", "login": "anna", "display_name": None, "device_name": None,
             "address": "127.0.0.5", "detail": BAD_SIGN_IN},
        ]
        fields = list(expected[0])
        # The sign-out is written by the session's thread when it sees the close.
        until = time.monotonic() + 5
        while True:
            lines = [{k: line[k] for k in fields} for line in reversed(self.host.access_log())]
            if len(lines) >= len(expected) or time.monotonic() > until:
                break
            time.sleep(0.1)
        order = [e["event"] for e in expected]
        lines.sort(key=lambda line: order.index(line["event"]) if line["event"] in order else len(order))
        self.assertEqual(lines, expected)


class DriverEnd(unittest.TestCase):
    def test_end_of_input_stops_hosting_closes_sessions_and_exits_cleanly(self):
        host = w.HostedCompany(DRIVER)
        host.add_user("boss", "The Boss", admin=True)
        conn = host.sign_in(host.pair(), "boss")
        try:
            self.assertIn("ok", conn.call("describe"))
            started = time.monotonic()
            self.assertEqual(host.close(), 0)
            # Stopping joins the host's threads within 2 s (proved in-process); the rest is the
            # workers, the database and the sanitizer's exit report, on a machine that may be busy.
            self.assertLess(time.monotonic() - started, 10)
            self.assertTrue(conn.closed_by_host())
            # Nothing listens on the port any more.
            refused = w.Connection(host.port)
            self.assertFalse(refused.connected)
            refused.close()
        finally:
            conn.close()

    def test_lines_it_cannot_run_are_answered_and_it_goes_on(self):
        with w.Driver(DRIVER) as driver:
            cases = [
                ("no_such_command", {}, "err"),
                ("advance_clock", {"seconds": -1}, "err"),
                ("advance_clock", {}, "err"),
                ("hosting_status", {}, "ok"),
            ]
            for name, args, outcome in cases:
                with self.subTest(name=name, args=args):
                    reply = driver.command(name, args)
                    self.assertEqual(reply["command"], name)
                    self.assertIn(outcome, reply)
            self.assertEqual(driver.command("no_such_command")["err"], "Command no_such_command not found")


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        DRIVER = sys.argv.pop(1)
    if not DRIVER:
        sys.exit("usage: test_host_wire.py DRIVER [unittest options] (or set VELQUORN_HOST_DRIVER)")
    unittest.main()
