#!/usr/bin/env python3
"""The host under load and meeting faults, from another process: the host test driver hosts a
company and these runs open many connections to it from the loopback addresses 127.0.0.2 to
127.0.0.9 while other sessions keep asking. Each case ends by checking that the driver is back to
the descriptors and threads it had before the case (/proc/PID/fd and /proc/PID/task), so a fault
that leaves a socket or a session thread behind is seen where it happens.

The silent-peer time limits (15 s before the greeting, 30 s to finish a begun frame) are the
in-process tests' (tests/net); they are the only runs that must wait that long, so they are not
repeated here.

    test_host_load.py DRIVER [unittest options]     (ctest passes the driver's path)
"""
import concurrent.futures
import hashlib
import os
import sqlite3
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire_client as w  # noqa: E402

DRIVER = os.environ.get("VELQUORN_HOST_DRIVER")

SOURCES = ["127.0.0.%d" % i for i in range(2, 10)]
BAD_SIGN_IN = "Validation error: That name and password don't match."
HELD_BACK = "Too many attempts. Try again in "
REVOKED = "This machine's access to the host has been revoked. Ask an administrator to pair it again."
HOST_FULL = "The host is serving as many connections as it can. Try again when someone signs out."
NETWORK_FULL = "This host already serves 8 machines from your network. Try again when one of them signs out."

# Every request of the load: no change to the books, so the cases stay independent of each other.
LOAD_REQUESTS = [("describe", {}), ("get_company_settings", {}), ("catch_up", {"seen": 0})]


# --- the driver process as /proc shows it --------------------------------------------------------

def entries(pid, folder):
    return len(os.listdir("/proc/%d/%s" % (pid, folder)))


def status_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def settled(read, want=None, within=10.0):
    """read() once it equals `want`, looked at every 0.05 s (or, without one, once two reads 0.3 s
    apart agree)."""
    until = time.monotonic() + within
    last = read()
    if want is not None and last == want:
        return last
    while time.monotonic() < until:
        time.sleep(0.3 if want is None else 0.05)
        now = read()
        if (want is None and now == last) or (want is not None and now == want):
            return now
        last = now
    return last


def rows_checksums(database, leaving_out=("access_log",)):
    """Each table's SHA-256 over its rows, but for the tables left out, read from a connection of
    its own. The row counter of a table left out is left out with it."""
    sums = {}
    with sqlite3.connect("file:%s?mode=ro" % database, uri=True) as conn:
        tables = [r[0] for r in conn.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
        for table in tables:
            if table in leaving_out:
                continue
            rows = conn.execute('SELECT * FROM "%s"' % table.replace('"', '""')).fetchall()
            if table == "sqlite_sequence":
                rows = [r for r in rows if r[0] not in leaving_out]
            digest = hashlib.sha256()
            for row in sorted(repr(r) for r in rows):
                digest.update(row.encode())
            sums[table] = digest.hexdigest()
    return sums


def changed_tables(before, after):
    return sorted(t for t in set(before) | set(after) if before.get(t) != after.get(t))


# --- sessions that keep asking -------------------------------------------------------------------

class Load:
    """One thread per signed-in connection, each sending the load's requests one after another
    until stopped or until a reply is not an answer (then it keeps that reply's error code)."""

    def __init__(self, connections):
        self.connections = connections
        self.answered = [0] * len(connections)
        self.ended_with = [None] * len(connections)
        self.stopping = threading.Event()
        self.threads = [threading.Thread(target=self._run, args=(i,)) for i in range(len(connections))]

    def _run(self, i):
        conn = self.connections[i]
        n = 0
        while not self.stopping.is_set():
            command, args = LOAD_REQUESTS[n % len(LOAD_REQUESTS)]
            n += 1
            reply = conn.call(command, args, id=n)
            if reply is None or reply.get("id") != n or "ok" not in reply:
                self.ended_with[i] = "closed" if reply is None else reply.get("err", {}).get("code", "bad id")
                return
            self.answered[i] += 1

    def __enter__(self):
        for t in self.threads:
            t.start()
        return self

    def stop(self):
        self.stopping.set()
        for t in self.threads:
            t.join(60)

    def __exit__(self, *exc):
        self.stop()

    def total(self, which=None):
        return sum(self.answered[i] for i in (which if which is not None else range(len(self.answered))))

    def each_answered_again(self, which=None, within=10.0):
        """Whether each of the sessions (all, or those in `which`) is answered again, counted from
        now, within the time: what the load's sessions meet is seen as soon as it shows, instead
        of after a set wait."""
        which = range(len(self.answered)) if which is None else which
        since = {i: self.answered[i] for i in which}
        until = time.monotonic() + within
        while any(self.answered[i] <= since[i] for i in which):
            if time.monotonic() > until:
                return False
            time.sleep(0.01)
        return True


class HostCase(unittest.TestCase):
    """One driver for the class; each case starts with fresh accept windows and must leave the
    driver with the descriptors and threads it had after warming up."""

    @classmethod
    def setUpClass(cls):
        cls.host = w.HostedCompany(DRIVER)
        cls.driver = cls.host.driver
        cls.pid = cls.driver.process.pid
        cls.host.add_user("busy", "Busy Bee", admin=True)
        cls.host.add_user("desk", "Front Desk", admin=True)
        cls.token = cls.host.pair()
        # A machine of its own at each address: one machine holds at most 8 connections.
        cls.tokens = {source: cls.host.pair(source, "Desk at %s" % source) for source in SOURCES}
        cls.tokens["127.0.0.1"] = cls.token
        # Everything a case uses once, so that what starts on first use is in the baseline.
        with cls.host.sign_in(cls.token, "busy") as conn:
            for command, args in LOAD_REQUESTS:
                conn.call(command, args)
        for command, args in [("list_paired_devices", {}), ("list_access_log", {"limit": 1}),
                              ("hosting_status", {})]:
            cls.driver.ok(command, args)
        cls.baseline = settled(lambda: (entries(cls.pid, "fd"), entries(cls.pid, "task")))

    @classmethod
    def tearDownClass(cls):
        cls.host.close()

    def setUp(self):
        self.driver.ok("advance_clock", {"seconds": 61})
        self.opened = []

    def tearDown(self):
        for conn in self.opened:
            conn.close()
        now = settled(lambda: (entries(self.pid, "fd"), entries(self.pid, "task")), want=self.baseline)
        self.assertEqual(now, self.baseline, "descriptors and threads after the case")

    def keep(self, conn):
        self.opened.append(conn)
        return conn

    def connect(self, source, port=None):
        """A handshaken connection, or None when the host turned it away."""
        conn = w.Connection(port or self.host.port, source, timeout=30)
        if conn.handshake():
            return self.keep(conn)
        conn.close()
        return None

    def connect_many(self, sources):
        """connect() for each entry of sources, side by side: with a load running, a connection
        made alone waits its turn among the load's threads at each step of its handshake."""
        with concurrent.futures.ThreadPoolExecutor(16) as pool:
            return list(pool.map(self.connect, sources))

    def connect_once_freed(self, source, within=5.0):
        return w.retry_until(lambda: self.connect(source), within)

    def sign_in(self, source, login="busy", token=None):
        return self.keep(self.host.sign_in(token or self.tokens[source], login, source=source, timeout=30))

    def sign_in_many(self, sources, login="busy", token=None, tokens=None):
        """Signed-in connections, one for each entry of sources (and of tokens, when given), signed
        in side by side."""
        tokens = tokens or [token] * len(sources)
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            return list(pool.map(lambda st: self.sign_in(st[0], login, st[1]), zip(sources, tokens)))

    def greet(self, source, login="busy", token=None, password=w.PASSWORD):
        """The host's greeting to a sign-in (with the right password unless told otherwise), the
        connection kept when it is a welcome; None when the host turned the connection away before
        TLS."""
        conn = w.Connection(self.host.port, source, timeout=30)
        if not conn.handshake():
            conn.close()
            return None
        greeting = conn.hello(token or self.tokens[source], login, password)
        if greeting and "welcome" in greeting:
            self.keep(conn)
        else:
            conn.close()
        return greeting

    def sign_in_once_freed(self, source, login="busy", token=None, within=5.0):
        """A welcome once a place is free (a session gives its place back shortly after its close)."""
        return w.retry_until(lambda: "welcome" in (self.greet(source, login, token) or {}), within, pause=0.2)


class UnderLoad(HostCase):
    def test_limits_hold_while_56_sessions_keep_asking(self):
        busy = self.sign_in_many([SOURCES[i % 8] for i in range(56)])
        with Load(busy) as load:
            # Peers that never finish their greeting fill places of their own, not the sessions'.
            silent = self.connect_many([source for source in SOURCES[4:] for _ in range(16)])
            self.assertTrue(all(silent), "sixteen peers greeting from each of four addresses")
            self.assertIsNone(self.connect(SOURCES[0]), "the 65th peer greeting, from another address")
            self.assertTrue(load.each_answered_again(), "every session was answered meanwhile")
            for conn in silent:
                conn.close()
            # The last eight session places; the 65th signed-in connection is told why there is none.
            for source in SOURCES:
                self.assertTrue(self.sign_in_once_freed(source), source)
            self.assertEqual(self.greet("127.0.0.1"), {"refused": {"message": HOST_FULL}})
            self.opened[-1].close()
            self.assertTrue(self.sign_in_once_freed("127.0.0.1"), "a place given back is taken again")
            self.assertTrue(load.each_answered_again(), "every session was answered meanwhile")
        self.assertEqual(load.ended_with, [None] * 56)
        self.assertTrue(all(load.answered), "every session was answered")

    def test_dropped_connections_give_their_places_back_and_a_cut_frame_changes_nothing(self):
        # Eight machines of their own behind one address fill its places; a ninth is told why not.
        machines = [self.host.pair(name="Desk %d" % i) for i in range(8)]
        others = self.sign_in_many(SOURCES[1:4] * 2)
        with Load(others) as load:
            dropped = self.sign_in_many([SOURCES[0]] * 8, tokens=machines)
            self.assertEqual(self.greet(SOURCES[0]), {"refused": {"message": NETWORK_FULL}})
            signed_out = len([line for line in self.host.access_log() if line["event"] == "signed_out"])
            before = rows_checksums(self.driver.database)
            change = w.compact({"id": 1, "command": "create_customer",
                                "args": {"customer": {"company_name": "Cut Midway"}}})
            for i, conn in enumerate(dropped):
                if i % 2:
                    # Gone before the reply: the host's answer meets a closed connection.
                    conn.send_json({"id": 1, "command": "list_access_log", "args": {"limit": 1000}})
                else:
                    # Gone in the middle of a change's frame: the host stores nothing of it.
                    conn.send_raw(w.length_prefix(len(change)) + change[:len(change) // 2])
                conn.close()
            ended = lambda: len([line for line in self.host.access_log() if line["event"] == "signed_out"])
            self.assertEqual(settled(ended, want=signed_out + 8), signed_out + 8, "every dropped session ended")
            self.assertEqual(changed_tables(before, rows_checksums(self.driver.database)), [],
                             "the company's rows, the access log aside")
            self.assertTrue(self.sign_in_once_freed(SOURCES[0]), "the ninth machine once the places are free")
            for token in machines[:7]:
                self.assertTrue(self.sign_in_once_freed(SOURCES[0], token=token))
            self.assertEqual(self.greet(SOURCES[0], token=machines[7]), {"refused": {"message": NETWORK_FULL}})
        self.assertEqual(load.ended_with, [None] * len(others))

    def test_half_sent_frames_announcing_8_mib_hold_little_memory(self):
        sessions = self.sign_in_many([SOURCES[i % 8] for i in range(48)])
        strangers = [self.connect(source) for source in SOURCES for _ in range(2)]
        self.assertTrue(all(strangers))
        rss_before = settled(lambda: status_kib(self.pid, "VmRSS"))
        sent = 256 * 1024
        for conn in sessions + strangers:
            conn.send_raw(w.length_prefix(w.FRAME_LIMIT) + b"x" * sent)
        # A peer not signed in may send no more than a greeting: closed at the length, unanswered.
        for conn in strangers:
            self.assertTrue(conn.closed_by_host())
        time.sleep(0.5)
        rise_mib = (settled(lambda: status_kib(self.pid, "VmRSS")) - rss_before) / 1024
        # Each session holds what its peer sent, at most twice over (24 MiB in all, and what the
        # allocator adds to it); a whole frame reserved for each would be 384 MiB.
        whole_frames_mib = len(sessions) * w.FRAME_LIMIT / (1 << 20)
        self.assertLess(rise_mib, whole_frames_mib / 4, "the host's memory rise (MiB)")

    def test_a_frame_over_8_mib_closes_only_its_session(self):
        others = self.sign_in_many(SOURCES[1:5])
        with Load(others) as load:
            conn = self.sign_in(SOURCES[0])
            # Announced alone: the host refuses the length before reading any of the body.
            self.assertTrue(conn.send_raw(w.length_prefix(w.FRAME_LIMIT + 1)))
            self.assertIsNone(conn.read_frame(), "no reply")
            self.assertFalse(conn.timed_out, "closed, not left waiting")
        self.assertEqual(load.ended_with, [None] * len(others))

    def test_a_revoked_machine_loses_its_sessions_and_the_others_go_on(self):
        revoked = self.host.pair(name="Revoked desk")
        device = [d for d in self.driver.ok("list_paired_devices") if d["device_name"] == "Revoked desk"][0]
        doomed = self.sign_in_many(SOURCES[:4], "desk", revoked)
        kept = self.sign_in_many(SOURCES[4:])
        doomed_ones, kept_ones = range(len(doomed)), range(len(doomed), len(doomed) + len(kept))
        with Load(doomed + kept) as load:
            self.assertTrue(load.each_answered_again(), "every session is being answered")
            self.driver.ok("revoke_device", {"id": device["id"]})
            until = time.monotonic() + 10
            while any(load.ended_with[i] is None for i in doomed_ones) and time.monotonic() < until:
                time.sleep(0.05)
            self.assertTrue(load.each_answered_again(kept_ones), "each of the other machine's sessions goes on")
        self.assertEqual([load.ended_with[i] for i in doomed_ones], ["device_revoked"] * len(doomed))
        self.assertEqual([load.ended_with[i] for i in kept_ones], [None] * len(kept))
        for conn in doomed:
            self.assertTrue(conn.closed_by_host())
        signed_out = [line for line in self.host.access_log() if line["event"] == "signed_out"
                      and line["detail"] == "the machine's pairing was revoked"]
        self.assertEqual(len(signed_out), len(doomed))

    def test_stop_hosting_ends_open_sessions_and_hosting_starts_again_on_the_port(self):
        port = self.host.port
        busy = self.sign_in_many(SOURCES)
        silent = [self.connect(source) for source in SOURCES[:4]]  # past the handshake, no hello
        midway = self.sign_in(SOURCES[5])
        midway.send_raw(w.length_prefix(50) + b"{")
        with Load(busy) as load:
            self.assertTrue(load.each_answered_again(), "every session is being answered")
            t = time.monotonic()
            self.assertFalse(self.driver.ok("stop_hosting")["hosting"])
            self.assertLess(time.monotonic() - t, 3.0, "every session ended and joined")
            until = time.monotonic() + 10
            while None in load.ended_with and time.monotonic() < until:
                time.sleep(0.05)
        self.assertEqual(set(load.ended_with), {"closed"})
        for conn in busy + silent + [midway]:
            self.assertTrue(conn.closed_by_host())
        with w.Connection(port) as probe:
            self.assertFalse(probe.connected, "nothing listens on the port")

        status = self.driver.ok("start_hosting", {"port": port})
        self.assertEqual(status["port"], port)
        again = self.sign_in(SOURCES[0])
        self.assertIn("ok", again.call("describe", {}))


class Storm(HostCase):
    """Wrong passwords from 64 connections at once, against one login that exists, while the
    login's owner signs in from another address."""

    def lengthen_hold_back(self, source, at_least):
        """Wrong passwords from the address, the clock moved past each hold-back they meet, until
        the login is held back there for at least `at_least` seconds; the seconds the host last
        said (fewer when it stopped doubling first)."""
        seconds = 0
        for _ in range(40):
            greeting = self.greet(source, password="not the password")
            self.assertIsNotNone(greeting, "turned away before TLS")
            message = greeting["refused"]["message"]
            if not message.startswith(HELD_BACK):
                self.assertEqual(message, BAD_SIGN_IN)
                continue
            seconds = int(message[len(HELD_BACK):].split()[0])
            if seconds >= at_least:
                break
            # The host rounds down, so one second more is past the hold-back's end.
            self.driver.ok("advance_clock", {"seconds": seconds + 1})
        return seconds

    def test_the_throttle_holds_the_storm_the_owner_signs_in_elsewhere_and_memory_is_bounded(self):
        rss_before = status_kib(self.pid, "VmRSS")
        hwm_before = status_kib(self.pid, "VmHWM")
        start = threading.Barrier(65)

        def wrong(source):
            conn = w.Connection(self.host.port, source, timeout=60)
            try:
                start.wait()
                if not conn.handshake():
                    return "turned away"
                greeting = conn.hello(self.token, "busy", "not the password")
                if greeting is None or "refused" not in greeting:
                    return repr(greeting)
                message = greeting["refused"]["message"]
                return "held back" if message.startswith(HELD_BACK) else message
            finally:
                conn.close()

        storm_over = threading.Event()

        def owner():
            """The owner's greeting from an address of its own; turned away before TLS only while
            the storm holds every greeting place, never held back. How long the storm holds the
            places depends on how fast the machine checks 64 passwords, so the owner's patience
            runs from the storm's end, not from its start."""
            start.wait()
            until = None
            while True:
                with w.Connection(self.host.port, "127.0.0.1", timeout=60) as conn:
                    if conn.handshake():
                        greeting = conn.hello(self.token, "busy", w.PASSWORD)
                        if greeting and "welcome" in greeting:
                            return "answered" if conn.call("describe", {}) else "no answer"
                        return repr(greeting)
                if storm_over.is_set():
                    until = until or time.monotonic() + 30
                    if time.monotonic() > until:
                        return "turned away for 30 s after the storm"
                time.sleep(0.05)

        with concurrent.futures.ThreadPoolExecutor(65) as pool:
            storm = [pool.submit(wrong, source) for source in SOURCES for _ in range(8)]
            meanwhile = pool.submit(owner)
            outcomes = [f.result() for f in storm]
            storm_over.set()
            self.assertEqual(meanwhile.result(), "answered", "the owner signed in from another address")

        self.assertEqual(set(outcomes) - {BAD_SIGN_IN, "held back"}, set(), outcomes)
        self.assertIn(BAD_SIGN_IN, outcomes)
        refused = [line for line in self.host.access_log() if line["event"] == "sign_in_refused"]
        self.assertEqual(len(refused), 64, "one line for each attempt")
        # The login is held back where the storm came from, for the right password too; its owner
        # signs in again from elsewhere. How long the storm left it held back there depends on how
        # many of its attempts were checked before the first hold-back began: from 1 s, which a
        # loaded machine can outlast before the next greeting, up to 32 s. So the hold-back is first
        # made longer than a greeting can take: a wrong password once each hold-back is over
        # doubles the next one.
        held = self.lengthen_hold_back(SOURCES[0], at_least=64)
        self.assertGreaterEqual(held, 64, "the hold-back where the storm came from (s)")
        self.assertTrue(self.greet(SOURCES[0])["refused"]["message"].startswith(HELD_BACK))
        self.assertIn("welcome", self.greet("127.0.0.1"))

        # Each sign-in check holds about 19 MiB while it runs: the storm may hold that 64 times
        # over at most, and gives back at least half of it when it ends (the rest is what the
        # allocators keep for the next checks).
        check_mib = 19
        peak = status_kib(self.pid, "VmHWM")
        after = settled(lambda: status_kib(self.pid, "VmRSS"))
        self.assertLess((peak - hwm_before) // 1024, 64 * (check_mib + 6), "the storm's peak (MiB)")
        self.assertLess((after - rss_before) // 1024, 64 * check_mib // 2, "what stays after the storm (MiB)")

if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        DRIVER = sys.argv.pop(1)
    if not DRIVER:
        sys.exit("usage: test_host_load.py DRIVER [unittest options] (or set VELQUORN_HOST_DRIVER)")
    unittest.main()
