"""Many machines writing to one host at once, for the write-load and fault runs
(test_host_writes.py, test_host_faults.py, test_host_kill.py, test_host_soak.py).

A company is hosted by the host test driver; writers sign in from 127.0.0.2 to 127.0.0.9 (one
paired machine per address) and each runs a fixed mix of requests, ten at a time:

    0  create_invoice, its notes a marker unique to the writer and the request
    1  a read (an invoice or a customer of the shared ones, the settings, describe)
    2  record_payment on one of the shared invoices, its reference the marker
    3  acquire_lease on one of the shared customers
    4  catch_up
    5  get_customer, the one it tried to hold
    6  update_customer, the e-mail address the marker, with the version it read
    7  convert_estimate_to_invoice on an estimate of its own (one it made before the run;
       when they are used up, it makes one here and converts it next time)
    8  create_invoice
    9  catch_up

Each writer keeps what every request was answered. `verify` then holds the company to it: every
write answered `ok` is in the books exactly once, none answered with an error is there, a write
whose answer never came (its connection cut) is there at most once, the only errors are the ones
contention may give, every write is audited once under its user's id, each writer's notices
come in order, and the file passes SQLite's integrity check and the tests' rules of the books.

Random choices (which shared row, which amount, when a fault strikes) come from one seed, printed
at the start of each run; VELQUORN_WIRE_SEED=N runs it again. VELQUORN_LOAD=whole runs the
whole scale (`make load`); otherwise the small one (`make test`).
"""
import concurrent.futures
import os
import random
import sqlite3
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire_client as w  # noqa: E402

WHOLE = os.environ.get("VELQUORN_LOAD") == "whole"
SOURCES = ["127.0.0.%d" % i for i in range(2, 10)]
SALES = [("sales", True, True)]

# A payment the balance no longer covers, because another writer's payment came first.
OVERPAID = "Validation error: Payment amount "
OVERPAID_TAIL = " exceeds balance due "

# What contention may answer, by operation; anything else is a fault.
CONTENDED = {
    "acquire_lease": {"record_busy"},
    "update_customer": {"record_busy", "stale"},
}


def run_seed(what):
    given = os.environ.get("VELQUORN_WIRE_SEED")
    seed = int(given) if given else random.SystemRandom().randrange(1, 2 ** 31)
    print("%s: seed %d (VELQUORN_WIRE_SEED=%d runs it again)" % (what, seed, seed), file=sys.stderr, flush=True)
    return seed


def say(text):
    print(text, file=sys.stderr, flush=True)


# --- the driver as /proc shows it ----------------------------------------------------------------

def proc_entries(pid, folder):
    return len(os.listdir("/proc/%d/%s" % (pid, folder)))


def proc_status_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def settled(read, want, within=5.0):
    """read() once it equals `want`, or its last value when `within` seconds pass first."""
    until = time.monotonic() + within
    now = read()
    while now != want and time.monotonic() < until:
        time.sleep(0.1)
        now = read()
    return now


# --- the company ----------------------------------------------------------------------------------

class Books:
    """A hosted company with an administrator, `writers` users of sales, one paired machine per
    address, shared customers and shared open invoices. With `folder` the company lives there and
    the driver can be killed and started again on it (`kill`, `restart`)."""

    def __init__(self, driver_path, writers, customers, shared_invoices, folder=None, shared_total=600):
        self.driver_path = driver_path
        self.folder = folder
        self.host = w.HostedCompany(driver_path, company=folder)
        self.driver = self.host.driver
        self.port = self.host.port
        self.fingerprint = self.host.fingerprint
        self.host.add_user("root", "Root", admin=True)
        self.logins = ["w%02d" % i for i in range(writers)]
        for login in self.logins:
            self.host.add_user(login, "Writer " + login[1:], grants=SALES)
        self.office = self.host.pair("127.0.0.1", "Office")
        self.tokens = [self.host.pair(source, "Desk %d" % i) for i, source in enumerate(SOURCES)]
        self.user_ids = dict(self.query("SELECT login, CAST(id AS TEXT) FROM users"))
        # At most four sign-ins at a time: each password check holds 19 MiB while it runs.
        self.signing_in = threading.Semaphore(4)
        self.admin = self.sign_in_admin()
        self.customers = [self.admin_ok("create_customer", {"customer": {"company_name": "Shared %02d" % i}})
                          for i in range(customers)]
        self.shared_invoices = [self.admin_ok("create_invoice", {"invoice": invoice(self.customers[i % customers],
                                                                                    "shared %d" % i, shared_total)})["id"]
                                for i in range(shared_invoices)]

    def sign_in_admin(self):
        return self.sign_in("root", self.office, "127.0.0.1")

    def sign_in(self, login, token, source):
        with self.signing_in:
            return w.sign_in(self.port, token, login, w.PASSWORD, source, timeout=60)

    def admin_ok(self, command, args):
        reply = self.admin.call(command, args)
        if not reply or "ok" not in reply:
            raise AssertionError("%s answered %r" % (command, reply))
        return reply["ok"]

    def query(self, sql, *params):
        with sqlite3.connect("file:%s?mode=ro" % self.driver.database, uri=True, timeout=30) as conn:
            return conn.execute(sql, params).fetchall()

    @property
    def pid(self):
        return self.driver.process.pid

    def kill(self):
        """kill -9 of the driver this run started, by its own process id."""
        self.admin.close()
        self.driver.process.kill()
        self.driver.process.wait()
        self.driver.process.stdin.close()
        self.driver.process.stdout.close()

    def restart(self):
        """The driver again on the same folder, hosting on the same port."""
        self.host = w.HostedCompany(self.driver_path, company=self.folder, port=self.port)
        self.driver = self.host.driver
        self.fingerprint = self.host.fingerprint
        self.admin = self.sign_in_admin()
        return self.host

    def close(self):
        self.admin.close()
        return self.host.close()


def invoice(customer_id, marker, price):
    return {"invoice_number": "", "customer_id": customer_id, "invoice_date": "2024-06-01",
            "due_date": "2099-12-31", "status": "sent", "notes": marker,
            "line_items": [{"description": "Work", "quantity": 1, "unit_price": price, "line_order": 0}]}


def estimate(customer_id, marker):
    return {"estimate_number": "", "customer_id": customer_id, "estimate_date": "2024-06-01", "notes": marker,
            "line_items": [{"description": "Plan", "quantity": 2, "unit_price": 45}]}


# --- one writer -------------------------------------------------------------------------------------

class Outcome:
    """What one request was answered: code "ok", the error's code, or "lost" when the connection
    closed before the reply. `key` is the row the request aimed at, where the checks need it."""
    __slots__ = ("op", "marker", "key", "code", "value", "message", "sent", "took")

    def __init__(self, op, marker, key, sent):
        self.op, self.marker, self.key, self.sent = op, marker, key, sent
        self.code, self.value, self.message, self.took = "lost", None, None, None


class Writer:
    """One signed-in session running the mix. `run(n)` sends n requests of it; a connection the
    host closes ends the run, or, given a Restarts, is taken up again once the host is back."""

    def __init__(self, books, index, seed):
        self.books = books
        self.index = index
        self.login = books.logins[index]
        self.user_id = books.user_ids[self.login]
        self.machine = index % len(SOURCES)
        self.source = SOURCES[self.machine]
        self.rng = random.Random(seed * 1000 + index)
        self.conn = None
        self.position = 0
        self.next_id = 0
        self.estimates = []
        self.made_estimate = None
        self.outcomes = []
        self.catch_ups = []     # (seen before, reply, ok writes since the last); None at a restart
        self.problems = []
        self.seen = 0
        self.wrote = []         # (table, id) of ok writes since the last catch_up
        self.leased = None
        self.read_version = None
        self.read_customer = None
        self.generation = 0     # the restart this writer last woke for
        self.taken_up = 0       # the restart after which it last signed in again
        self.ended = None       # why the writer stopped before its requests were done
        self.start_overs = []   # after a restart: (old seen, start_over, the new latest number)

    def marker(self):
        return "wire %s r%05d" % (self.login, self.position)

    def sign_in(self):
        self.conn = self.books.sign_in(self.login, self.books.tokens[self.machine], self.source)
        reply = self.conn.call("catch_up", {"seen": 0}, id=self.take_id())
        self.seen = reply["ok"]["seen"]

    def take_id(self):
        self.next_id += 1
        return self.next_id

    def seed_estimates(self, n):
        for i in range(n):
            made = self.call("create_estimate", {"estimate": estimate(self.books.customers[0], "estimate %s %d" % (self.login, i))},
                             key=None, record=False)
            if not made or "ok" not in made:
                raise AssertionError("seeding an estimate: %r" % made)
            self.estimates.append(made["ok"]["id"])

    def call(self, op, args, key=None, record=True):
        """The reply (None when the connection closed); kept as an Outcome unless record is False."""
        request_id = self.take_id()
        outcome = Outcome(op, self.marker(), key, time.monotonic())
        reply = self.conn.call(op, args, id=request_id) if self.conn else None
        outcome.took = time.monotonic() - outcome.sent
        if reply is not None:
            if reply.get("id") != request_id:
                self.problems.append("%s: reply id %r for request %d" % (op, reply.get("id"), request_id))
            if "ok" in reply:
                outcome.code, outcome.value = "ok", reply["ok"]
            else:
                outcome.code, outcome.message = reply["err"]["code"], reply["err"].get("message")
                outcome.value = reply["err"].get("details")
        if record:
            self.outcomes.append(outcome)
        return reply

    def step(self):
        """One request of the mix; False when the connection is gone."""
        b = self.books
        p = self.position % 10
        marker = self.marker()
        if p in (0, 8):
            reply = self.call("create_invoice", {"invoice": invoice(self.rng.choice(b.customers), marker, 100 + p)})
            if reply and "ok" in reply:
                self.wrote.append(("invoices", reply["ok"]["id"]))
        elif p == 1:
            choice = self.rng.randrange(4)
            if choice == 0:
                reply = self.call("get_invoice", {"id": self.rng.choice(b.shared_invoices)})
            elif choice == 1:
                reply = self.call("get_customer", {"id": self.rng.choice(b.customers)})
            elif choice == 2:
                reply = self.call("get_company_settings", {})
            else:
                reply = self.call("describe", {})
        elif p == 2:
            target = self.rng.choice(b.shared_invoices)
            amount = self.rng.randrange(20, 81)
            reply = self.call("record_payment", {"payment": {"invoice_id": target, "payment_date": "2024-06-10",
                                                             "amount": amount, "reference_number": marker}},
                              key=target)
            if reply and "ok" in reply:
                self.wrote.append(("invoices", target))
        elif p == 3:
            self.leased = self.rng.choice(b.customers)
            reply = self.call("acquire_lease", {"table": "customers", "id": self.leased}, key=self.leased)
        elif p == 5:
            if self.leased is None:  # signed in again since its acquire_lease
                self.leased = self.rng.choice(b.customers)
            reply = self.call("get_customer", {"id": self.leased})
            self.read_version = reply["ok"].get("row_version") if reply and "ok" in reply else None
            self.read_customer = reply["ok"] if reply and "ok" in reply else None
        elif p == 6:
            if self.read_customer is None:
                reply = self.call("describe", {})
            else:
                changed = dict(self.read_customer, email="%s@wire.test" % marker.replace(" ", "."))
                reply = self.call("update_customer", {"customer": changed, "expected_row_version": self.read_version},
                                  key=self.leased)
                if reply and "ok" in reply:
                    self.wrote.append(("customers", self.leased))
        elif p == 7:
            if self.made_estimate is None and not self.estimates:
                reply = self.call("create_estimate", {"estimate": estimate(b.customers[0], "estimate " + marker)})
                if reply and "ok" in reply:
                    self.made_estimate = reply["ok"]["id"]
            else:
                if self.made_estimate is not None:
                    target, self.made_estimate = self.made_estimate, None
                else:
                    target = self.estimates.pop()
                reply = self.call("convert_estimate_to_invoice", {"estimate_id": target}, key=target)
                if reply and "ok" in reply:
                    self.wrote.append(("invoices", reply["ok"]["id"]))
        else:
            reply = self.catch_up()
        self.position += 1
        return reply is not None

    def catch_up(self):
        before, wrote = self.seen, self.wrote
        reply = self.call("catch_up", {"seen": before})
        if reply and "ok" in reply:
            self.catch_ups.append((before, reply["ok"], wrote))
            self.seen = reply["ok"]["seen"]
            self.wrote = []
        return reply

    def run(self, requests, back=None, stop=None, pace=None):
        """`requests` requests of the mix (or until `stop` is set). On a closed connection: with
        `back` (a Restarts), waits for the host to come back and signs in again; else stops."""
        done = 0
        started = time.monotonic()
        try:
            while done < requests and not (stop and stop.is_set()):
                if pace:
                    wait = started + done * pace - time.monotonic()
                    if wait > 0:
                        time.sleep(wait)
                alive = self.step()
                done += 1
                if self.outcomes and self.outcomes[-1].code == "device_revoked":
                    self.ended = "device_revoked"
                    return
                if alive:
                    continue
                if back is None:
                    self.ended = "closed"
                    return
                while True:
                    if self.conn:
                        self.conn.close()
                    if not back.wait_for_host(self):
                        self.ended = "the host did not come back"
                        return
                    if self.take_up_again(back):
                        break
        except Exception as e:  # the run's figures still count what was done
            self.ended = "raised %r" % e
            self.problems.append(self.ended)

    def take_up_again(self, back):
        """After a restart: signed in again, the old `seen` answered with start_over. False when
        the host went away again meanwhile."""
        for attempt in range(3):
            try:
                self.conn = self.books.sign_in(self.login, self.books.tokens[self.machine], self.source)
                break
            except w.WireError:
                time.sleep(0.5)
        else:
            # Killed again meanwhile: the next restart is waited for.
            self.conn = None
            return False
        old = self.seen
        reply = self.conn.call("catch_up", {"seen": old}, id=self.take_id())
        fresh = self.conn.call("catch_up", {"seen": 0}, id=self.take_id())
        if reply is None or fresh is None:
            return False
        self.start_overs.append((old, reply["ok"]["start_over"], reply["ok"]["seen"]))
        self.taken_up = self.generation
        self.catch_ups.append(None)  # the host's numbering starts again
        self.seen = fresh["ok"]["seen"]
        self.wrote = []
        self.leased = None
        self.read_customer = None
        return True

    def close(self):
        if self.conn:
            self.conn.close()


class Restarts:
    """The writers' meeting point while the host is down: each waits for the next generation."""

    def __init__(self):
        self.generation = 0
        self.cond = threading.Condition()
        self.finished = False

    def wait_for_host(self, writer, within=180):
        with self.cond:
            seen = writer.generation
            ok = self.cond.wait_for(lambda: self.generation > seen or self.finished, within)
            writer.generation = self.generation
            return ok and not self.finished

    def back(self):
        with self.cond:
            self.generation += 1
            self.cond.notify_all()

    def finish(self):
        with self.cond:
            self.finished = True
            self.cond.notify_all()


def sign_in_all(writers, estimates_each):
    """Every writer signed in (four at a time) and its estimates made."""
    def ready(writer):
        writer.sign_in()
        writer.seed_estimates(estimates_each)
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        list(pool.map(ready, writers))
    # The estimates were announced too: more of them than the host keeps, so each writer starts
    # from where the notices stand now.
    for wr in writers:
        wr.seen = wr.conn.call("catch_up", {"seen": 0}, id=wr.take_id())["ok"]["seen"]


def host_figures(books):
    """The host's open descriptors and threads."""
    return proc_entries(books.pid, "fd"), proc_entries(books.pid, "task")


def end_run(books, writers, baseline):
    """The sessions closed and the host stopped; its descriptors and threads 5 s after the
    sessions left (to compare with `baseline`) and its exit status."""
    for wr in writers:
        wr.close()
    after = settled(lambda: host_figures(books), baseline)
    return after, books.close()


def run_all(writers, requests, **kw):
    """Each writer's `requests` on a thread of its own, side by side; the wall time."""
    threads = [threading.Thread(target=wr.run, args=(requests,), kwargs=kw) for wr in writers]
    started = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return time.monotonic() - started


def percentile(values, fraction):
    ordered = sorted(values)
    if not ordered:
        return 0.0
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def figures(writers, wall):
    took = [o.took for wr in writers for o in wr.outcomes]
    codes = {}
    for wr in writers:
        for o in wr.outcomes:
            codes[o.code] = codes.get(o.code, 0) + 1
    return {"requests": len(took), "wall_s": round(wall, 2),
            "per_second": round(len(took) / wall, 1) if wall else 0,
            "p50_ms": round(percentile(took, 0.50) * 1000, 1), "p99_ms": round(percentile(took, 0.99) * 1000, 1),
            "max_ms": round(max(took, default=0) * 1000, 1), "outcomes": codes}


# --- judging the company against what the writers were told ----------------------------------------

def expected_error(o, extra):
    if o.code in CONTENDED.get(o.op, ()):
        return True
    if o.op == "record_payment" and o.code == "validation" and o.message and \
            o.message.startswith(OVERPAID) and OVERPAID_TAIL in o.message:
        return True
    return o.code in extra.get(o.op, ()) or o.code in extra.get("*", ())


def verify(books, writers, extra_errors=None, lost_must_land=False):
    """Every broken promise, as lines (none when the company keeps them all).

    extra_errors: {op or "*": {codes}} a scenario expects besides contention's.
    lost_must_land: a write whose answer never came must be there (once) rather than at most once."""
    extra = extra_errors or {}
    problems = []
    for wr in writers:
        problems += ["%s: %s" % (wr.login, p) for p in wr.problems]
    outcomes = [(wr, o) for wr in writers for o in wr.outcomes]

    for wr, o in outcomes:
        if o.code not in ("ok", "lost") and not expected_error(o, extra):
            problems.append("%s %s (%s) answered %s: %s" % (wr.login, o.op, o.marker, o.code, o.message))

    def landed(counts, wr, o, what):
        n = counts.get(o.marker, 0)
        if o.code == "ok" and n != 1:
            problems.append("%s %s acknowledged, in the books %d times" % (o.marker, what, n))
        elif o.code == "lost" and (n > 1 or (lost_must_land and n != 1)):
            problems.append("%s %s cut before its answer, in the books %d times" % (o.marker, what, n))
        elif o.code not in ("ok", "lost") and n:
            problems.append("%s %s answered %s, yet in the books %d times" % (o.marker, what, o.code, n))

    invoices = dict(books.query("SELECT notes, COUNT(*) FROM invoices WHERE notes LIKE 'wire %' GROUP BY notes"))
    payments = dict(books.query("SELECT reference_number, COUNT(*) FROM payments "
                                "WHERE reference_number LIKE 'wire %' GROUP BY reference_number"))
    updates = dict(books.query(
        "SELECT json_extract(new_values, '$.email'), COUNT(*) FROM audit_log WHERE table_name = 'customers' "
        "AND action = 'UPDATE' AND json_extract(new_values, '$.email') LIKE 'wire.%' GROUP BY 1"))
    updates = {k.split("@")[0].replace(".", " "): v for k, v in updates.items()}
    converted = dict(books.query("SELECT estimate_id, COUNT(*) FROM invoices WHERE estimate_id IS NOT NULL "
                                 "GROUP BY estimate_id"))
    audits = {}
    for table, record, user in books.query(
            "SELECT table_name, record_id, CAST(user_id AS TEXT) FROM audit_log WHERE action = 'INSERT' "
            "AND table_name IN ('invoices', 'payments')"):
        audits.setdefault((table, record), []).append(user)
    update_users = dict(books.query(
        "SELECT json_extract(new_values, '$.email'), CAST(user_id AS TEXT) FROM audit_log "
        "WHERE table_name = 'customers' AND action = 'UPDATE' AND json_extract(new_values, '$.email') LIKE 'wire.%'"))

    def audited_once(wr, o, table, record):
        users = audits.get((table, record), [])
        if users != [wr.user_id]:
            problems.append("%s: %s %s is audited as %r, not once under user %s" % (o.marker, table, record, users,
                                                                                    wr.user_id))

    for wr, o in outcomes:
        if o.op == "create_invoice":
            landed(invoices, wr, o, "invoice")
            if o.code == "ok":
                audited_once(wr, o, "invoices", o.value["id"])
        elif o.op == "record_payment":
            landed(payments, wr, o, "payment")
            if o.code == "ok":
                audited_once(wr, o, "payments", o.value["id"])
        elif o.op == "update_customer":
            landed(updates, wr, o, "customer change")
            if o.code == "ok":
                email = "%s@wire.test" % o.marker.replace(" ", ".")
                if update_users.get(email) != wr.user_id:
                    problems.append("%s: the change is audited under user %r" % (o.marker, update_users.get(email)))
        elif o.op == "convert_estimate_to_invoice":
            n = converted.get(o.key, 0)
            if o.code == "ok":
                if n != 1:
                    problems.append("%s: estimate %d converted, %d invoices carry it" % (o.marker, o.key, n))
                audited_once(wr, o, "invoices", o.value["id"])
            elif o.code == "lost":
                if n > 1 or (lost_must_land and n != 1):
                    problems.append("%s: estimate %d cut before its answer, %d invoices" % (o.marker, o.key, n))
            elif n:
                problems.append("%s: estimate %d refused (%s), yet %d invoices" % (o.marker, o.key, o.code, n))

    # Whole documents: every invoice has its lines, every payment its balanced entry.
    for (number,) in books.query("SELECT invoice_number FROM invoices i WHERE NOT EXISTS "
                                 "(SELECT 1 FROM invoice_line_items l WHERE l.invoice_id = i.id)"):
        problems.append("invoice %s has no lines" % number)
    for pid, entries in books.query(
            "SELECT p.id, (SELECT COUNT(*) FROM journal_entries e WHERE e.source_type = 'payment' AND "
            "e.source_id = p.id AND EXISTS (SELECT 1 FROM journal_entry_lines l WHERE l.journal_entry_id = e.id)) "
            "FROM payments p"):
        if entries != 1:
            problems.append("payment %d has %d journal entries" % (pid, entries))
    for (number,) in books.query("SELECT invoice_number FROM invoices i WHERE status != 'draft' AND NOT EXISTS "
                                 "(SELECT 1 FROM journal_entries e WHERE e.source_type = 'invoice' AND "
                                 "e.source_id = i.id)"):
        problems.append("invoice %s has no journal entry" % number)
    # Each invoice's balance is its total less its payments (these have no credits).
    for number, total, paid, balance in books.query(
            "SELECT invoice_number, total, (SELECT COALESCE(SUM(amount), 0) FROM payments p "
            "WHERE p.invoice_id = i.id AND p.voided_at IS NULL), balance_due FROM invoices i "
            "WHERE status != 'void'"):
        if round((total - paid) * 100) != round(balance * 100):
            problems.append("invoice %s: total %.2f less paid %.2f is not its balance %.2f" % (number, total, paid,
                                                                                              balance))
    (debits, credits), = books.query(
        "SELECT ROUND(COALESCE(SUM(debit_amount), 0) * 100), ROUND(COALESCE(SUM(credit_amount), 0) * 100) "
        "FROM journal_entry_lines")
    if debits != credits:
        problems.append("the trial balance is off: debits %d cents, credits %d cents" % (debits, credits))

    # Each writer's notices: `seen` never goes back and rises past its own writes, each notice
    # once and in order, and the writer's own changes among them.
    for wr in writers:
        last_seq = 0
        for caught in wr.catch_ups:
            if caught is None:
                last_seq = 0
                continue
            before, reply, wrote = caught
            if reply["start_over"]:
                problems.append("%s: start_over from seen %d while the host ran" % (wr.login, before))
                continue
            seqs = [n["seq"] for n in reply["notices"]]
            if reply["seen"] < before or (wrote and reply["seen"] <= before):
                problems.append("%s: seen went from %d to %d (%d writes between)" % (wr.login, before, reply["seen"],
                                                                                     len(wrote)))
            if seqs != sorted(set(seqs)) or (seqs and (seqs[0] <= max(before, last_seq) or seqs[-1] > reply["seen"])):
                problems.append("%s: notices %s after seen %d" % (wr.login, seqs[:10], before))
            last_seq = max([last_seq] + seqs)
            changed = {(n["table"], n["id"]) for n in reply["notices"] if n["kind"] == "row_changed"}
            missing = [x for x in wrote if x not in changed]
            if missing:
                problems.append("%s: own changes %s not among the notices after seen %d" % (wr.login, missing, before))

    checked = books.driver.ok("check_books")
    if checked["integrity"] != "ok":
        problems.append("integrity check: " + checked["integrity"])
    if not checked["invariants"]:
        problems.append("rules of the books: " + checked["faults"])
    return problems
