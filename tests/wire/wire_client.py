#!/usr/bin/env python3
"""Speaks the host's wire protocol from Python, byte for byte: for the wire tests, the load runs
and a person at a shell.

Standard library only, except the pairing proof, which is an Argon2id derivation: it uses the
`argon2` module (Debian's python3-argon2, installed by scripts/install-deps.sh) and, where only
the `cryptography` module is at hand (python3-cryptography, same script), that one's Argon2id.

What it offers, as a module:

    frame(body)                       a frame's bytes: 4-byte big-endian length, then the body
    pairing_code_normalise(text)      the code's letters and digits, upper-cased
    pairing_proof(code, cert_der)     the `proof` of a pair hello for a code and a certificate
    fingerprint(cert_der)             the certificate's fingerprint as the host shows it
    make_certificate(folder)          a self-signed certificate of its own (cert.pem, key.pem)
    Connection(port, source=...)      one TLS connection from 127.0.0.1..127.0.0.9: handshake(),
                                      certificate, send_raw/send_frame/send_json, read_frame/
                                      read_json, call(command, args, id), pair(code, name),
                                      hello(token, login, password), closed_by_host(),
                                      recv_some(n), cut()
    pair(port, code, ...)             pairs a machine; its device token (WireError if refused)
    sign_in(port, token, login, pw)   a signed-in Connection (WireError if refused)
    Driver(path)                      the host test driver (velquorn_host_driver) as a child:
                                      command(name, args) gives its reply line, ok(name, args)
                                      its answer (DriverError on a rejection), close()
    HostedCompany(path, company, port) a driver hosting on a port (a free one by default), on a
                                      folder of its own or the given company folder: add_user,
                                      pair, sign_in, access_log, close
    read_frame_from(recv)             one frame's body from a stream's recv, and
    write_frame_to(sendall, body)     one frame onto it: shared with the scripted fake host
    Relay(port)                       a TLS relay on 127.0.0.1 with a certificate of its own,
                                      passing the bytes of each connection on to the host
    CuttingRelay(port)                a plain relay of bytes that, once armed, cuts a connection
                                      after its request reached the host, dropping the reply

From a shell (every command prints JSON; the port is the host's, `hosting_status` tells it):

    wire_client.py --port P pair CODE [--name NAME]
    wire_client.py --port P call TOKEN LOGIN PASSWORD COMMAND [ARGS_JSON]
    wire_client.py --port P sweep TOKEN LOGIN PASSWORD (--names FILE | --driver PATH) [--hold S]
    wire_client.py --port P acceptance CODE LOGIN PASSWORD [--driver PATH | --names FILE] [--hold S]
    wire_client.py --port P fingerprint
    wire_client.py operations --driver PATH

`--source 127.0.0.N` picks the address a connection comes from. `sweep` asks every operation's
name once on one signed-in connection and prints each name with its reply's outcome;
`acceptance` pairs with CODE, signs in, asks `describe` and `acquire_lease`, then sweeps;
with `--hold SECONDS` both then keep the session open until the host closes it (as
`stop_hosting` does) or the time runs out, and say which.
The names come from the host test driver's `operation_table` (the host's own table) or from a
file with one name a line.
"""
import argparse
import hashlib
import json
import os
import select
import shutil
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time

FRAME_LIMIT = 8 * 1024 * 1024

# The pairing proof's Argon2id parameters: the host's password-hash standard.
ARGON2_TIME_COST = 2
ARGON2_MEMORY_KIB = 19456
ARGON2_PARALLELISM = 1
ARGON2_LENGTH = 32


class WireError(Exception):
    """The host refused, closed or did not answer."""


class DriverError(Exception):
    """The host test driver rejected a command."""


# --- frames -------------------------------------------------------------------------------------

def length_prefix(n):
    return struct.pack(">I", n)


def frame(body):
    if isinstance(body, str):
        body = body.encode()
    return length_prefix(len(body)) + body


def compact(value):
    return json.dumps(value, separators=(",", ":")).encode()


def read_exact_from(recv, n):
    """n bytes from recv(k) (a socket's recv); EOFError when the stream ends first."""
    out = bytearray()
    while len(out) < n:
        chunk = recv(min(n - len(out), 1 << 20))
        if not chunk:
            raise EOFError
        out += chunk
    return bytes(out)


def read_frame_from(recv):
    (length,) = struct.unpack(">I", read_exact_from(recv, 4))
    return read_exact_from(recv, length)


def write_frame_to(sendall, body):
    sendall(frame(body))


# --- the pairing proof and the certificate -------------------------------------------------------

def pairing_code_normalise(text):
    return "".join(c.upper() for c in text if c.isascii() and c.isalnum())


def _argon2id(secret, salt):
    try:
        from argon2.low_level import Type, hash_secret_raw
        return hash_secret_raw(secret, salt, time_cost=ARGON2_TIME_COST, memory_cost=ARGON2_MEMORY_KIB,
                               parallelism=ARGON2_PARALLELISM, hash_len=ARGON2_LENGTH, type=Type.ID)
    except ImportError:
        from cryptography.hazmat.primitives.kdf.argon2 import Argon2id
        return Argon2id(salt=salt, length=ARGON2_LENGTH, iterations=ARGON2_TIME_COST, lanes=ARGON2_PARALLELISM,
                        memory_cost=ARGON2_MEMORY_KIB).derive(secret)


def pairing_proof(code, certificate_der):
    """The Argon2id of the normalised code, salted with the certificate's SHA-256, in hex."""
    salt = hashlib.sha256(certificate_der).digest()
    return _argon2id(pairing_code_normalise(code).encode(), salt).hex()


def fingerprint(certificate_der):
    digest = hashlib.sha256(certificate_der).hexdigest()
    return " ".join(digest[i:i + 4] for i in range(0, 64, 4))


def pem_file_der(path):
    with open(path) as f:
        return ssl.PEM_cert_to_DER_cert(f.read())


def make_certificate(folder, name="wire-peer"):
    """A fresh self-signed P-256 certificate in folder: (cert.pem path, key.pem path)."""
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "2", "-subj", "/CN=" + name, "-keyout", key, "-out", cert],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def client_context():
    # The client pins the host by fingerprint; the chain and the name are not checked here.
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


# --- one connection ------------------------------------------------------------------------------

class Connection:
    """A TCP connection to the host from `source`, then TLS. Every read waits at most `timeout`."""

    def __init__(self, port, source="127.0.0.1", host="127.0.0.1", timeout=15.0):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock.settimeout(timeout)
        self.tls = None
        self.timed_out = False
        try:
            self.sock.bind((source, 0))
            self.sock.connect((host, port))
            self.connected = True
        except OSError:
            self.connected = False

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        for s in (self.tls, self.sock):
            if s is not None:
                try:
                    s.close()
                except OSError:
                    pass

    def set_timeout(self, seconds):
        (self.tls or self.sock).settimeout(seconds)

    def handshake(self):
        """The TLS handshake; False when the host closed the connection instead."""
        if not self.connected:
            return False
        try:
            self.tls = client_context().wrap_socket(self.sock)
            return True
        except (ssl.SSLError, OSError):
            return False

    @property
    def certificate(self):
        return self.tls.getpeercert(binary_form=True) if self.tls else b""

    def send_raw(self, data):
        try:
            self.tls.sendall(data)
            return True
        except (ssl.SSLError, OSError):
            return False

    def send_frame(self, body):
        return self.send_raw(frame(body))

    def send_json(self, value):
        return self.send_frame(compact(value))

    def read_frame(self):
        """The next frame's body; None when the host closed or the wait ran out."""
        self.timed_out = False
        try:
            return read_frame_from(self.tls.recv)
        except socket.timeout:
            self.timed_out = True
            return None
        except (EOFError, ssl.SSLError, OSError):
            return None

    def read_json(self):
        body = self.read_frame()
        return None if body is None else json.loads(body)

    def recv_some(self, n):
        """Up to n bytes of what the host sent, as they come (b"" when it closed or the wait ran out)."""
        try:
            return self.tls.recv(n)
        except (ssl.SSLError, OSError):
            return b""

    def cut(self):
        """Gone at once, as a machine whose cable is pulled: both directions shut, no TLS goodbye."""
        # Once wrapped, the TLS socket owns the descriptor.
        s = self.tls or self.sock
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()

    def closed_by_host(self):
        """True when the host has closed: a read meets the end of the stream within the wait."""
        self.timed_out = False
        try:
            return self.tls.recv(1) == b""
        except socket.timeout:
            self.timed_out = True
            return False
        except (ssl.SSLError, OSError):
            return True

    def call(self, command, args=None, id=1):
        """A request and its reply (None when the host closed instead)."""
        request = {"id": id, "command": command}
        if args is not None:
            request["args"] = args
        if not self.send_json(request):
            return None
        return self.read_json()

    def pair(self, code, device_name="Wire client", proof=None):
        """The greeting to a pair hello; the proof is made over the certificate this connection sees."""
        if proof is None:
            proof = pairing_proof(code, self.certificate)
        self.send_json({"pair": {"device_name": device_name, "proof": proof}})
        return self.read_json()

    def hello(self, device_token, login, password):
        self.send_json({"hello": {"device_token": device_token, "login": login, "password": password}})
        return self.read_json()


def retry_until(attempt, within, pause=0.1):
    """attempt()'s first true result within `within` seconds (tried at least once), else its last.

    A session gives its place back when its thread sees the close: shortly, not at once, so a
    test that freed a place tries again for a moment before calling the place still taken."""
    until = time.monotonic() + within
    while True:
        result = attempt()
        if result or time.monotonic() > until:
            return result
        time.sleep(pause)


def _greeting_or_raise(greeting, wanted):
    if not greeting or wanted not in greeting:
        raise WireError(json.dumps(greeting) if greeting else "the host closed without a greeting")
    return greeting[wanted]


def pair(port, code, device_name="Wire client", source="127.0.0.1"):
    with Connection(port, source) as c:
        if not c.handshake():
            raise WireError("the host closed the connection during the handshake")
        return _greeting_or_raise(c.pair(code, device_name), "paired")["device_token"]


def sign_in(port, device_token, login, password, source="127.0.0.1", timeout=15.0):
    c = Connection(port, source, timeout=timeout)
    if not c.handshake():
        c.close()
        raise WireError("the host closed the connection during the handshake")
    try:
        _greeting_or_raise(c.hello(device_token, login, password), "welcome")
    except WireError:
        c.close()
        raise
    return c


# --- the host test driver ------------------------------------------------------------------------

def new_company_template(driver_path):
    """A folder (beside the driver) holding root/company with the company a driver makes when it
    starts without one, made once for each build of the driver and shared by every test process:
    opening a copy of it takes about half as long as making one (the schema and its seed rows).
    It has never hosted, so each copy makes its own certificate when it starts hosting."""
    stat = os.stat(path_of(driver_path))
    folder = os.path.join(os.path.dirname(path_of(driver_path)),
                          "wire-company-template-%d-%d" % (stat.st_mtime_ns, stat.st_size))
    if os.path.isdir(folder):
        return folder
    making = tempfile.mkdtemp(prefix=".wire-company-", dir=os.path.dirname(folder))
    try:
        made = Driver(driver_path, company=os.path.join(making, "root", "company"))
        if made.close() != 0:
            raise DriverError("making the template company failed")
        try:
            os.rename(making, folder)
        except OSError:  # another test process made it first
            pass
        for old in os.listdir(os.path.dirname(folder)):
            if old.startswith("wire-company-template-") and old != os.path.basename(folder):
                shutil.rmtree(os.path.join(os.path.dirname(folder), old), ignore_errors=True)
    finally:
        shutil.rmtree(making, ignore_errors=True)
    return folder


def path_of(driver_path):
    return os.path.realpath(driver_path)


class Driver:
    """velquorn_host_driver as a child: local commands in, one reply line out for each.

    Without `company` it works on a new company of its own, removed at close: a copy of the
    template above."""

    def __init__(self, path, company=None):
        self.scratch = None
        if company is None:
            self.scratch = tempfile.mkdtemp(prefix="velquorn-wire-company-")
            shutil.copytree(os.path.join(new_company_template(path), "root"), os.path.join(self.scratch, "root"))
            company = os.path.join(self.scratch, "root", "company")
        command = [path] + (["--company", company] if company else [])
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=None, text=True, bufsize=1)
        ready = self._line()
        if not ready.get("ready"):
            raise DriverError("the driver did not start: %r" % ready)
        self.company_dir = ready["company_dir"]
        self.database = ready["database"]

    def _line(self):
        line = self.process.stdout.readline()
        if not line:
            raise DriverError("the driver ended (status %s)" % self.process.poll())
        return json.loads(line)

    def command(self, name, args=None):
        """The reply line: {"command": name, "ok": value} or {"command": name, "err": text}."""
        self.process.stdin.write(json.dumps({"command": name, "args": args or {}}) + "\n")
        self.process.stdin.flush()
        return self._line()

    def ok(self, name, args=None):
        reply = self.command(name, args)
        if "err" in reply:
            raise DriverError("%s: %s" % (name, reply["err"]))
        return reply["ok"]

    def close(self, timeout=30):
        """Ends the input, so the driver stops hosting and closes the company; its exit status."""
        if self.process.stdin and not self.process.stdin.closed:
            self.process.stdin.close()
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise
        finally:
            self.process.stdout.close()
            self.remove_scratch()

    def remove_scratch(self):
        """The copied company's folder gone, once the driver has ended."""
        if self.scratch and self.process.poll() is not None:
            shutil.rmtree(self.scratch, ignore_errors=True)
            self.scratch = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.close()
        self.remove_scratch()


PASSWORD = "correct horse battery"
AREAS = ("sales", "purchasing", "banking", "payroll", "books")


class HostedCompany:
    """A driver hosting its company on a port the system chose, with helpers for the usual steps:
    users made by `create_company_user`, machines paired with a `begin_pairing` code."""

    def __init__(self, driver_path, company=None, port=0):
        self.driver = Driver(driver_path, company)
        status = self.driver.ok("start_hosting", {"port": port})
        self.port = status["port"]
        self.fingerprint = status["fingerprint"]

    def add_user(self, login, display_name, admin=False, grants=(), password=PASSWORD):
        """grants: (area, can_read, can_write) triples; "all" reads and writes every area."""
        if grants == "all":
            grants = [(a, True, True) for a in AREAS]
        return self.driver.ok("create_company_user", {
            "login": login, "displayName": display_name, "password": password, "isAdmin": admin,
            "grants": [{"area": a, "can_read": r, "can_write": w} for a, r, w in grants]})

    def pair(self, source="127.0.0.1", name="Front desk"):
        return pair(self.port, self.driver.ok("begin_pairing"), name, source)

    def sign_in(self, token, login, password=PASSWORD, source="127.0.0.1", timeout=15.0):
        return sign_in(self.port, token, login, password, source, timeout)

    def access_log(self, limit=1000):
        """The access log's lines, newest first."""
        return self.driver.ok("list_access_log", {"limit": limit})

    def close(self):
        return self.driver.close()


def operation_names(driver_path=None, names_file=None):
    if names_file:
        with open(names_file) as f:
            return [line.strip() for line in f if line.strip()]
    with Driver(driver_path) as d:
        return [op["name"] for op in d.ok("operation_table")]


# --- a relay with a certificate of its own -------------------------------------------------------

class LoopbackListener:
    """A server on 127.0.0.1 at a port the system chose (`port`), serving each connection on a
    thread of its own with `serve(raw socket)`. Use as a context manager."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.stopped = False
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while not self.stopped:
            try:
                raw, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(raw,), daemon=True).start()

    def serve(self, raw):
        raise NotImplementedError

    def close(self):
        self.stopped = True
        self.listener.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Relay(LoopbackListener):
    """A TLS server on 127.0.0.1 that presents its own certificate and passes each connection's
    bytes on, over a TLS connection of its own, to the host on `port`: what a machine in the middle
    would do. Use as a context manager; `port` is where it listens, `certificate` what it shows."""

    def __init__(self, target_port, folder):
        cert, key = make_certificate(folder, "relay")
        self.server_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.server_context.load_cert_chain(cert, key)
        self.certificate = pem_file_der(cert)
        self.target_port = target_port
        super().__init__()

    def serve(self, raw):
        try:
            inside = self.server_context.wrap_socket(raw, server_side=True)
            outside = client_context().wrap_socket(socket.create_connection(("127.0.0.1", self.target_port)))
        except (ssl.SSLError, OSError):
            raw.close()
            return
        try:
            ends = [inside, outside]
            # Reads must not block: a readable socket may carry only TLS records of its own (the
            # host's session tickets), and a blocking read would wait for the host's answer while
            # the machine's hello sits unforwarded on the other side.
            for s in ends:
                s.setblocking(False)

            def forward(data, to):
                to.setblocking(True)
                to.sendall(data)
                to.setblocking(False)

            while True:
                ready, _, _ = select.select(ends, [], [], 30)
                if not ready:
                    return
                for s in ready:
                    try:
                        data = s.recv(65536)
                    except (ssl.SSLWantReadError, BlockingIOError):
                        continue
                    if not data:
                        return
                    forward(data, outside if s is inside else inside)
                    # TLS may hold decrypted bytes that select() cannot see.
                    while s.pending():
                        forward(s.recv(s.pending()), outside if s is inside else inside)
        except (ssl.SSLError, OSError):
            pass
        finally:
            for s in (inside, outside):
                try:
                    s.close()
                except OSError:
                    pass


# --- a relay of bytes that can cut a reply off ----------------------------------------------------

class CuttingRelay(LoopbackListener):
    """A plain TCP relay on 127.0.0.1 passing each connection's bytes on to the host on `port`
    untouched (the TLS is the client's and the host's own, so the client still sees the host's
    certificate). Once `arm()`ed, the next connection that carries bytes to the host and then
    meets the host's answer is cut at that point: the answer is dropped, both sides closed. The
    host has then read the whole request (it answered it); the client never sees the reply."""

    def __init__(self, target_port):
        self.target_port = target_port
        self.armed = threading.Event()
        self.cut_done = threading.Event()
        super().__init__()

    def arm(self):
        self.cut_done.clear()
        self.armed.set()

    def serve(self, inside):
        try:
            outside = socket.create_connection(("127.0.0.1", self.target_port))
        except OSError:
            inside.close()
            return
        asked_since_armed = False
        try:
            while True:
                ready, _, _ = select.select([inside, outside], [], [], 60)
                if not ready:
                    return
                for s in ready:
                    data = s.recv(65536)
                    if not data:
                        return
                    if s is inside:
                        asked_since_armed = asked_since_armed or self.armed.is_set()
                        outside.sendall(data)
                    elif asked_since_armed and self.armed.is_set():
                        self.armed.clear()
                        self.cut_done.set()
                        return
                    else:
                        inside.sendall(data)
        except OSError:
            pass
        finally:
            for s in (inside, outside):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()


# --- from a shell --------------------------------------------------------------------------------

def outcome(reply):
    if reply is None:
        return "closed"
    return "ok" if "ok" in reply else reply["err"]["code"]


def sweep(connection, names):
    """Each name asked once with empty arguments: [(name, reply)]."""
    return [(name, connection.call(name, {}, id=i + 1)) for i, name in enumerate(names)]


def main(argv=None):
    parser = argparse.ArgumentParser(description="Speak the host's wire protocol.")
    parser.add_argument("--port", type=int, default=46600)
    parser.add_argument("--source", default="127.0.0.1")
    sub = parser.add_subparsers(dest="what", required=True)
    p = sub.add_parser("pair")
    p.add_argument("code")
    p.add_argument("--name", default="Wire client")
    c = sub.add_parser("call")
    for a in ("token", "login", "password", "command"):
        c.add_argument(a)
    c.add_argument("args", nargs="?", default="{}")
    for name in ("sweep", "acceptance"):
        s = sub.add_parser(name)
        if name == "acceptance":
            s.add_argument("code")
        else:
            s.add_argument("token")
        s.add_argument("login")
        s.add_argument("password")
        s.add_argument("--names")
        s.add_argument("--driver")
        s.add_argument("--hold", type=float, default=0)
    sub.add_parser("fingerprint")
    o = sub.add_parser("operations")
    o.add_argument("--driver", required=True)
    args = parser.parse_args(argv)

    if args.what == "pair":
        print(json.dumps({"device_token": pair(args.port, args.code, args.name, args.source)}))
    elif args.what == "call":
        with sign_in(args.port, args.token, args.login, args.password, args.source) as conn:
            print(json.dumps(conn.call(args.command, json.loads(args.args))))
    elif args.what == "fingerprint":
        with Connection(args.port, args.source) as conn:
            if not conn.handshake():
                raise WireError("the host closed the connection during the handshake")
            print(json.dumps({"fingerprint": fingerprint(conn.certificate)}))
    elif args.what == "operations":
        print(json.dumps(operation_names(args.driver)))
    else:
        names = operation_names(args.driver, args.names) if (args.driver or args.names) else []
        token = args.token if args.what == "sweep" else pair(args.port, args.code, "Acceptance", args.source)
        if args.what == "acceptance":
            print(json.dumps({"paired": {"device_token": token}}))
        with sign_in(args.port, token, args.login, args.password, args.source) as conn:
            if args.what == "acceptance":
                print(json.dumps({"describe": conn.call("describe", None, 1)}))
                print(json.dumps({"acquire_lease": conn.call(
                    "acquire_lease", {"table": "customers", "id": 1}, 2)}))
            counts = {}
            for name, reply in sweep(conn, names):
                counts[outcome(reply)] = counts.get(outcome(reply), 0) + 1
                print(json.dumps({"name": name, "outcome": outcome(reply)}))
            if names:
                print(json.dumps({"asked": len(names), "outcomes": counts}), flush=True)
            if args.hold:
                # Kept open until the host ends it (`stop_hosting`) or the time runs out.
                started = time.monotonic()
                conn.set_timeout(args.hold)
                closed = conn.closed_by_host()
                print(json.dumps({"closed_by_host": closed, "after_seconds": round(time.monotonic() - started, 1)}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
