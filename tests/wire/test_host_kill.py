#!/usr/bin/env python3
"""The host killed (SIGKILL, to the driver this test started) while machines write (write_mix.py),
then started again on the same company folder and port, and the machines sign in again and go on.

After each restart: the certificate and the pairings are the ones from before; nothing held in
memory survives (the holds on records, maintenance, the sign-in hold-back of a login); each
machine's old `seen` is answered with start_over when the new numbering has not passed it. At the end the company is held to what every
machine was told: each acknowledged write there once and whole, a write whose answer was lost at
the kill there at most once, the integrity check and the rules of the books passing.

Small (`make test`): one kill during 8 sessions x 50 requests. Whole (VELQUORN_LOAD=whole): five
during 56 x 200. The kill points come from the printed seed.

    test_host_kill.py DRIVER [unittest options]     (ctest passes the driver's path)
"""
import os
import random
import shutil
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire_client as w  # noqa: E402
import write_mix as m  # noqa: E402

DRIVER = os.environ.get("VELQUORN_HOST_DRIVER")
HELD_BACK = "Too many attempts. Try again in "


def wait_until(test, within):
    return w.retry_until(test, within, pause=0.05)


class KillDuringWrites(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velquorn-kill-")
        self.books = None
        self.writers = []

    def tearDown(self):
        for wr in self.writers:
            wr.close()
        if self.books is not None and self.books.driver.process.poll() is None:
            self.books.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def hold_back_login(self):
        """Wrong passwords for `locked` from 127.0.0.1 until the host holds the login back for a
        minute or more: each hold-back waited out on the test clock, so the next is twice as long."""
        for _ in range(20):
            with w.Connection(self.books.port, "127.0.0.1", timeout=60) as conn:
                self.assertTrue(conn.handshake())
                refused = conn.hello(self.books.office, "locked", "not the password")["refused"]["message"]
            if refused.startswith(HELD_BACK):
                seconds = int(refused[len(HELD_BACK):].split()[0])
                if seconds >= 60:
                    return
                self.books.driver.ok("advance_clock", {"seconds": seconds + 1})
        self.fail("the login was never held back for a minute")

    def test_every_acknowledged_write_survives_a_kill_and_memory_state_does_not(self):
        seed = m.run_seed("kill during writes")
        rng = random.Random(seed)
        kills = 5 if m.WHOLE else 1
        sessions, requests = (56, 200) if m.WHOLE else (8, 50)
        self.books = books = m.Books(DRIVER, sessions, customers=16 if m.WHOLE else 4,
                                     shared_invoices=24 if m.WHOLE else 4,
                                     folder=os.path.join(self.folder, "company"))
        books.host.add_user("locked", "Locked Out", grants=m.SALES)
        books.host.add_user("other", "Other Hand", grants=m.SALES)
        kept_customer = books.admin_ok("create_customer", {"customer": {"company_name": "Held by root"}})
        fingerprint = books.fingerprint
        devices = sorted((d["id"], d["device_name"]) for d in books.driver.ok("list_paired_devices"))
        self.writers = writers = [m.Writer(books, i, seed) for i in range(sessions)]
        m.sign_in_all(writers, estimates_each=requests // 10)
        # What the host holds only in memory, there at the first kill: a login held back, a hold on
        # a record, and (just before the kill) the books closed for maintenance.
        self.hold_back_login()
        self.assertEqual(books.admin_ok("acquire_lease", {"table": "customers", "id": kept_customer})["ttl_seconds"], 60)

        restarts = m.Restarts()
        threads = [threading.Thread(target=wr.run, args=(requests,), kwargs={"back": restarts, "pace": None if m.WHOLE else 0.08}) for wr in writers]
        for t in threads:
            t.start()
        total = sessions * requests
        points = sorted(rng.uniform(0.1, 0.7) * total for _ in range(kills))
        maintenance_from = None
        killed_at = []
        for k, point in enumerate(points):
            # Every writer back (signed in since the last restart) and the run at the point.
            def away():
                return [wr.login for wr in writers
                        if wr.taken_up != restarts.generation and not wr.ended and len(wr.outcomes) < requests]
            self.assertTrue(wait_until(lambda: sum(len(wr.outcomes) for wr in writers) >= point and not away(),
                                       within=900),
                            "kill %d: %d of %d requests answered; not back: %s" % (
                                k + 1, sum(len(wr.outcomes) for wr in writers), point, away()))
            time.sleep(rng.uniform(0, 0.3))
            if k == 0:
                # With force: the writers hold records too.
                maintenance_from = time.monotonic()
                self.assertIsNone(books.admin_ok("enter_maintenance", {"force": True}))
            books.kill()
            killed_at.append(time.monotonic())  # no request sent from here on reaches the old host
            books.restart()

            self.assertEqual(books.fingerprint, fingerprint)
            self.assertEqual(books.host.port, books.port)
            self.assertEqual(sorted((d["id"], d["device_name"]) for d in books.driver.ok("list_paired_devices")),
                             devices)
            self.assertIsNone(books.admin_ok("describe", {})["maintenance_holder"])
            with books.sign_in("locked", books.office, "127.0.0.1") as locked:
                self.assertIn("ok", locked.call("describe", {}))
            with books.sign_in("other", books.office, "127.0.0.1") as other:
                self.assertEqual(other.call("acquire_lease", {"table": "customers", "id": kept_customer})
                                 ["ok"]["ttl_seconds"], 60)
                self.assertIn("ok", other.call("release_lease", {"table": "customers", "id": kept_customer}))
            restarts.back()
        for t in threads:
            t.join()
        restarts.finish()

        self.assertEqual([wr.ended for wr in writers], [None] * sessions)
        self.assertEqual([len(wr.outcomes) for wr in writers], [requests] * sessions)
        taken_up = [(wr.login, old, start_over, now) for wr in writers for old, start_over, now in wr.start_overs]
        self.assertTrue(taken_up, "writers signed in again after a kill")
        # The restarted host numbers its notices from 1 again, so an old `seen` above its latest
        # number is told to start over; one the new numbers have already passed cannot be told
        # apart from a number of this run (the page signs in afresh from 0, so it never sends one).
        def start_over_due(old, latest):
            return old > latest or (old < latest and old + 1 < max(1, latest - 999))
        self.assertEqual([t for t in taken_up if t[2] != start_over_due(t[1], t[3])], [],
                         "old seen answered by the numbering's rule")
        passed = [t for t in taken_up if not start_over_due(t[1], t[3])]
        self.assertGreater(len(taken_up), len(passed), "some old seen was answered with start_over")
        # Between closing the books and the kill, writes are refused for maintenance; no other time.
        wrong = [(wr.login, o.marker, o.op) for wr in writers for o in wr.outcomes
                 if o.code == "maintenance" and not (maintenance_from - 1 <= o.sent <= killed_at[0])]
        self.assertEqual(wrong, [])
        lost = sum(o.code == "lost" for wr in writers for o in wr.outcomes)
        m.say("kill during writes: %d kills, %d answers lost at the kills, %d sessions taken up again, %d of "
              "them with an old seen the new numbering had passed: %s" % (kills, lost, len(taken_up), len(passed),
                                                                        passed[:5]))
        self.assertEqual(m.verify(books, writers, extra_errors={"*": {"maintenance"}}), [])


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        DRIVER = sys.argv.pop(1)
    if not DRIVER:
        sys.exit("usage: test_host_kill.py DRIVER [unittest options] (or set VELQUORN_HOST_DRIVER)")
    unittest.main()
