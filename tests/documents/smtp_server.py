"""A loopback SMTP server for the e-mail tests.

Modes: plain (AUTH over a plain connection, STARTTLS not offered), offers-starttls (STARTTLS offered
but not required), starttls (STARTTLS required before AUTH and mail), implicit (TLS from the first
byte), refuse-auth (every login refused), refuse-rcpt (a recipient whose address starts with
"refused" is rejected; the others are accepted as in plain). Each received message is parsed with the standard email
package and summarised as JSON in OUT/<n>.json, with the bytes as received (as Latin-1 text); the
chosen port is written to PORT_FILE.
"""
import argparse
import asyncio
import email
import email.policy
import json
import os
import signal
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

parser = argparse.ArgumentParser()
parser.add_argument("--mode", required=True)
parser.add_argument("--cert", required=True)
parser.add_argument("--key", required=True)
parser.add_argument("--out", required=True)
parser.add_argument("--port-file", required=True)
args = parser.parse_args()

context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(args.cert, args.key)

mechanisms = []
count = 0
lock = threading.Lock()


def authenticator(server, session, envelope, mechanism, auth_data):
    mechanisms.append(mechanism)
    if args.mode == "refuse-auth":
        return AuthResult(success=False, handled=False)
    ok = auth_data.login == b"billing" and auth_data.password == b"s3cret"
    return AuthResult(success=ok, handled=False)


def tree(part, depth=0):
    out = [("  " * depth) + part.get_content_type()]
    if part.is_multipart():
        for sub in part.iter_parts():
            out.extend(tree(sub, depth + 1))
    return out


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if args.mode == "refuse-rcpt" and address.startswith("refused"):
            return "550 No such mailbox here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global count
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        summary = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": server.transport.get_extra_info("cipher") is not None,
            "mechanisms": list(mechanisms),
            "headers": {k: str(v) for k, v in message.items()},
            "has_message_id": "Message-ID" in message,
            "tree": tree(message),
            "seven_bit": all(b < 128 for b in envelope.original_content),
            "raw": envelope.original_content.decode("latin-1"),
        }
        body = message.get_body(preferencelist=("plain",))
        summary["text"] = body.get_content() if body is not None else None
        html = message.get_body(preferencelist=("html",))
        summary["html"] = html.get_content() if html is not None else None
        for part in message.iter_attachments():
            data = part.get_payload(decode=True)
            summary["attachment"] = {
                "filename": part.get_filename(),
                "content_type": part.get_content_type(),
                "size": len(data),
                "starts": data[:5].decode("latin-1"),
            }
        with lock:
            count += 1
            path = os.path.join(args.out, f"{count}.json")
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            json.dump(summary, f, ensure_ascii=False)
        os.rename(path + ".tmp", path)
        return "250 OK"


kwargs = dict(authenticator=authenticator, auth_require_tls=args.mode == "starttls")
if args.mode in ("starttls", "offers-starttls"):
    kwargs["tls_context"] = context
    kwargs["require_starttls"] = args.mode == "starttls"
if args.mode == "implicit":
    kwargs["ssl_context"] = context
kwargs["auth_required"] = True

import socket

# The controller checks that it is up by connecting to its port, so the port must be known
# before it starts: a free one is taken from the system.
probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()
controller = Controller(Handler(), hostname="127.0.0.1", port=port, **kwargs)
controller.start()
with open(args.port_file + ".tmp", "w") as f:
    f.write(str(port))
os.rename(args.port_file + ".tmp", args.port_file)

stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
stop.wait()
controller.stop()
