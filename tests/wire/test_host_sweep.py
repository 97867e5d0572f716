"""The hostile sweep over the wire: an administrator signed in over TLS asks a sample of the host's
operations with malformed arguments, as raw request frames another program could send: arguments
missing, null, of every other JSON kind, lists nested 5,000 deep, a key given twice, bytes that are
not UTF-8, numbers past any range, a megabyte text under an unknown key, lists of the wrong length
and days that do not exist. (The whole table is swept in process by tests/hostile.)

Each request is answered, on the same connection, with a reply that carries its id (0 when the
request itself could not be read); a refusal is a short sentence of the program's own, quotes at
most 40 characters of what it was sent, and commits nothing to the company file, its audit log
included. The session is still serving at the end.

    test_host_sweep.py DRIVER [unittest options]     (ctest passes the driver's path)

The sample is drawn from a seed printed at the start; VELQUORN_SWEEP_SEED=N draws it again.
"""
import json
import os
import random
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire_client as w  # noqa: E402

DRIVER = os.environ.get("VELQUORN_HOST_DRIVER")
SAMPLE = 50
LONG = "A" * (1 << 20)

# Words only SQLite's, the JSON library's or the system's own texts use.
MACHINERY = ("constraint failed", "no such table", "no such column", "SQL logic error", "SQLITE_",
             "database is locked", "syntax error", "unrecognized token", "returned no row",
             "json.exception", "parse_error", "type_error", "out_of_range", "basic_string", "std::",
             "No such file or directory", "Permission denied", "(os error")


def malformed(name):
    """(what, args text) for one operation: the text goes into the request as it is."""
    deep = "[" * 5000 + "]" * 5000
    return [
        ("no arguments member", None),
        ("arguments null", "null"),
        ("arguments true", "true"),
        ("arguments a number", "7"),
        ("arguments a text", '"x"'),
        ("arguments an empty list", "[]"),
        ("arguments a list of 1,000", json.dumps([1] * 1000)),
        ("lists nested 5,000 deep", deep),
        ("a member nested 5,000 deep", '{"id":' + deep + "}"),
        ("a key given twice", '{"id":1,"id":"twice"}'),
        ("bytes that are not UTF-8", b'{"name":"\xc3\x28\xff"}'),
        ("a number past every range", '{"id":1e400,"amount":-1e400}'),
        ("a huge negative whole number", '{"id":-9223372036854775809}'),
        ("a megabyte text under an unknown key", json.dumps({"zz_unknown_key": LONG, "id": 1})),
        ("a day that does not exist", '{"id":1,"date":"2024-02-30","start_date":"0000-00-00"}'),
        ("an object for every member", '{"id":{},"name":{},"table":{},"seen":{}}'),
    ]


def body(request_id, name, args):
    head = '{"id":%d,"command":%s' % (request_id, json.dumps(name))
    if args is None:
        return (head + "}").encode()
    if isinstance(args, str):
        args = args.encode()
    return head.encode() + b',"args":' + args + b"}"


class HostileArgumentsOverTheWire(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = w.HostedCompany(DRIVER)
        cls.host.add_user("root", "Root", admin=True, grants="all")
        token = cls.host.pair()
        cls.conn = cls.host.sign_in(token, "root", timeout=60)
        # Something for an id of 1 to name.
        for command, args in (("create_customer", {"customer": {"company_name": "Acme Supply"}}),
                              ("create_vendor", {"vendor": {"company_name": "Paper Mill", "is_active": True}})):
            reply = cls.conn.call(command, args)
            assert "ok" in reply, "%s answered %r" % (command, reply)
        cls.reader = sqlite3.connect("file:%s?mode=ro" % cls.host.driver.database, uri=True)

    @classmethod
    def tearDownClass(cls):
        cls.reader.close()
        cls.conn.close()
        cls.host.close()

    def committed(self):
        """A mark that moves whenever another connection commits to the file, and the audit rows."""
        version = self.reader.execute("PRAGMA data_version").fetchone()[0]
        audit = self.reader.execute("SELECT COUNT(*) FROM audit_log").fetchone()[0]
        return version, audit

    def refusal_faults(self, message):
        faults = []
        if not isinstance(message, str) or not message:
            return ["no sentence"]
        if len(message) > 1200:
            faults.append("a refusal of %d characters" % len(message))
        faults += ["machinery text %r" % m for m in MACHINERY if m in message]
        if "A" * 41 in message:
            faults.append("more than 40 characters of a sent text quoted back")
        return faults

    def test_a_sample_of_the_operations_with_malformed_arguments(self):
        seed = int(os.environ.get("VELQUORN_SWEEP_SEED", random.randrange(1 << 30)))
        print("test_host_sweep: seed %d" % seed, flush=True)
        names = sorted(op["name"] for op in self.host.driver.ok("operation_table"))
        sample = random.Random(seed).sample(names, min(SAMPLE, len(names)))
        faults = []
        request_id = 100
        calls = refused = 0
        for name in sample:
            for what, args in malformed(name):
                request_id += 1
                calls += 1
                before = self.committed()
                self.conn.send_frame(body(request_id, name, args))
                reply = self.conn.read_json()
                where = "%s (%s)" % (name, what)
                if reply is None:
                    self.fail("%s: no reply; the host closed the session or did not answer in time" % where)
                if reply.get("id") not in (request_id, 0) or ("ok" in reply) == ("err" in reply):
                    faults.append("%s: the reply %s" % (where, json.dumps(reply)[:300]))
                    continue
                if "ok" in reply:
                    continue
                refused += 1
                err = reply["err"]
                for fault in self.refusal_faults(err.get("message")):
                    faults.append("%s: %s: %s" % (where, fault, str(err.get("message"))[:300]))
                if err.get("message") == "The host could not finish that request.":
                    faults.append("%s: the host's fallback for a handler that threw" % where)
                if self.committed() != before:
                    faults.append("%s: refused (%s) but committed a change" % (where, err.get("code")))
        print("test_host_sweep: %d calls to %d operations, %d refused" % (calls, len(sample), refused), flush=True)
        self.assertEqual(faults, [])
        # The session still serves.
        self.assertIn("ok", self.conn.call("describe", {}, id=9))


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        DRIVER = sys.argv.pop(1)
    if not DRIVER:
        sys.exit("usage: test_host_sweep.py DRIVER")
    unittest.main()
