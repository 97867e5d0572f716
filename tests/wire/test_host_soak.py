#!/usr/bin/env python3
"""The write mix (write_mix.py) at a steady rate for minutes: the host's resident memory and
thread count must level off while it runs, its descriptors and threads come back to where they
were once the sessions leave, the notice ring holds exactly its 1,000 latest, and the company is
held to what every session was told.

Small (`make test`): 8 sessions for 20 seconds. Whole (VELQUORN_LOAD=whole, `make load`): 56
sessions for VELQUORN_SOAK_MINUTES minutes (3 by default). The samples are printed.

    test_host_soak.py DRIVER [unittest options]     (ctest passes the driver's path)
"""
import json
import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import write_mix as m  # noqa: E402

DRIVER = os.environ.get("VELQUORN_HOST_DRIVER")
RING = 1000
# The most resident memory may still grow over the run's last third (the last minute at least
# in a run of minutes), in KiB: the company file's pages the host caches as it grows, no more.
LATE_GROWTH_KIB = 16 * 1024


class Soak(unittest.TestCase):
    maxDiff = None

    def test_memory_and_threads_level_off_and_the_ring_holds_1000(self):
        seed = m.run_seed("soak")
        if m.WHOLE:
            sessions, seconds = 56, 60 * float(os.environ.get("VELQUORN_SOAK_MINUTES", "3"))
        else:
            sessions, seconds = 8, 20
        # About 40 requests a second in all: steady, well below what the host can answer.
        pace = sessions / 40.0
        books = m.Books(DRIVER, sessions, customers=16 if m.WHOLE else 4, shared_invoices=24 if m.WHOLE else 4)
        writers = [m.Writer(books, i, seed) for i in range(sessions)]
        pid = books.pid
        baseline = m.host_figures(books)
        try:
            m.sign_in_all(writers, estimates_each=4)
            stop = threading.Event()
            threads = [threading.Thread(target=wr.run, args=(1 << 30,), kwargs={"stop": stop, "pace": pace})
                       for wr in writers]
            started = time.monotonic()
            for t in threads:
                t.start()
            samples = []  # (seconds, resident KiB, threads, descriptors)
            while time.monotonic() - started < seconds:
                time.sleep(min(2.0, seconds / 20))
                samples.append((round(time.monotonic() - started, 1), m.proc_status_kib(pid, "VmRSS"),
                                m.proc_entries(pid, "task"), m.proc_entries(pid, "fd")))
            stop.set()
            for t in threads:
                t.join()
            answered = sum(len(wr.outcomes) for wr in writers)
            m.say("soak: %d sessions, %.0f s, %d requests (%.1f a second); samples (s, RSS KiB, threads, fds): %s" % (
                sessions, seconds, answered, answered / seconds, json.dumps(samples)))
            self.assertEqual([wr.ended for wr in writers], [None] * sessions)

            # Levelled off: threads in the later two-thirds never above the first third's most;
            # memory in the last third (the last minute at most) grows at most by LATE_GROWTH_KIB.
            late_from = seconds - min(60.0, seconds / 3)
            early = [s for s in samples if s[0] <= seconds / 3]
            late = [s for s in samples if s[0] >= late_from]
            self.assertLessEqual(max(s[2] for s in samples[len(early):]), max(s[2] for s in early), "threads")
            growth = max(s[1] for s in late) - late[0][1]
            self.assertLessEqual(growth, LATE_GROWTH_KIB, "resident memory growth from %.0f s" % late_from)

            # The ring holds exactly its 1,000 latest (topped up with holds taken and given back
            # when the run announced fewer).
            root = books.admin
            latest = root.call("catch_up", {"seen": 0})["ok"]["seen"]
            while latest <= RING:
                root.call("acquire_lease", {"table": "customers", "id": books.customers[0]})
                root.call("release_lease", {"table": "customers", "id": books.customers[0]})
                latest = root.call("catch_up", {"seen": 0})["ok"]["seen"]
            full = root.call("catch_up", {"seen": latest - RING})["ok"]
            self.assertFalse(full["start_over"])
            self.assertEqual([n["seq"] for n in full["notices"]], list(range(latest - RING + 1, latest + 1)))
            self.assertTrue(root.call("catch_up", {"seen": latest - RING - 1})["ok"]["start_over"])

            self.assertEqual(m.verify(books, writers), [])
        finally:
            after, status = m.end_run(books, writers, baseline)
        self.assertEqual(after, baseline, "descriptors and threads 5 s after the sessions left")
        self.assertEqual(status, 0)

if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        DRIVER = sys.argv.pop(1)
    if not DRIVER:
        sys.exit("usage: test_host_soak.py DRIVER [unittest options] (or set VELQUORN_HOST_DRIVER)")
    unittest.main()
