#!/usr/bin/env python3
"""Many machines writing at once (write_mix.py): 8 addresses, each a paired machine, with up to 7
signed-in sessions on each, every session a user of sales running the mix of reads, invoices,
conversions, customer changes under a lease, payments on shared invoices and catch-ups. The
company is then held to what each session was told, and the host's descriptors and threads must
be back where they were once the sessions are gone.

Small (`make test`): 8 sessions x 50 requests. Whole (VELQUORN_LOAD=whole, `make load`): 56 x 200,
its wall time and 99th percentile printed.

    test_host_writes.py DRIVER [unittest options]     (ctest passes the driver's path)
"""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import write_mix as m  # noqa: E402

DRIVER = os.environ.get("VELQUORN_HOST_DRIVER")


class ManyWriters(unittest.TestCase):
    maxDiff = None

    def test_every_acknowledged_write_is_in_the_books_once_and_nothing_else(self):
        self.run_writers(DRIVER)

    # The wall time a whole run states is the program's, not the sanitizers': where make load names
    # a driver built without them, the same run is made and checked on it too.
    @unittest.skipUnless(m.WHOLE and os.environ.get("VELQUORN_PLAIN_HOST_DRIVER"),
                         "a whole run with a driver built without the sanitizers")
    def test_the_same_on_a_driver_built_without_the_sanitizers(self):
        self.run_writers(os.environ["VELQUORN_PLAIN_HOST_DRIVER"])

    def run_writers(self, driver):
        seed = m.run_seed("many writers")
        sessions, requests = (56, 200) if m.WHOLE else (8, 50)
        books = m.Books(driver, sessions, customers=16 if m.WHOLE else 4, shared_invoices=24 if m.WHOLE else 4)
        writers = [m.Writer(books, i, seed) for i in range(sessions)]
        baseline = m.host_figures(books)
        try:
            m.sign_in_all(writers, estimates_each=requests // 10)
            wall = m.run_all(writers, requests)
            figures = m.figures(writers, wall)
            m.say("many writers (%s): %d sessions x %d requests: %s" % (
                driver, sessions, requests, json.dumps(figures)))
            self.assertEqual([wr.ended for wr in writers], [None] * sessions)
            self.assertEqual(figures["requests"], sessions * requests)
            self.assertEqual(m.verify(books, writers), [])
        finally:
            after, status = m.end_run(books, writers, baseline)
        self.assertEqual(after, baseline, "descriptors and threads 5 s after the sessions left")
        self.assertEqual(status, 0)

if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        DRIVER = sys.argv.pop(1)
    if not DRIVER:
        sys.exit("usage: test_host_writes.py DRIVER [unittest options] (or set VELQUORN_HOST_DRIVER)")
    unittest.main()
