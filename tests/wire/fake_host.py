#!/usr/bin/env python3
"""A scripted host on loopback for the client's tests: a TLS server on 127.0.0.1 that answers
frames as its script says and records every byte it receives.

    fake_host.py --script FILE --record FILE [--cert PEM --key PEM] [--lifetime SECONDS]

(--record - keeps no record, for timing the client.)

Without --cert it makes a certificate of its own (a new one each start, so two fakes are two
hosts). It prints its port on the first line of output and the certificate's fingerprint text on
the second, then serves until the lifetime (180 s unless given) is over.

The script is a JSON list with one entry per accepted connection, in the order they are accepted
(the last entry serves every later connection). Each entry is a list of steps:

  {"read": 1}              read one frame
  {"send": VALUE}          send VALUE as one frame's JSON body
  {"send_text": "TEXT"}    send TEXT as one frame's body, as it is
  {"send_length": N}       send only a length prefix announcing N bytes
  {"reply": OBJECT}        read a request, answer {"id": <its id>, ...OBJECT}
  {"reply_raw": OBJECT}    read a request, answer OBJECT as it is
  {"serve": OBJECT}        answer every further request as "reply" does, until the client closes
  {"hold": SECONDS}        wait
  {"silent": true}         answer nothing, read nothing, until the client closes
  {"close": true}          close the connection

The record (rewritten after every frame) is {"connections": [{"bytes": N, "frames": [TEXT...]}]}:
per accepted connection, the count of application bytes received and the frames read.
"""
import argparse
import json
import os
import socket
import ssl
import sys
import tempfile
import threading
import time

from wire_client import compact, fingerprint, frame, length_prefix, make_certificate, pem_file_der, read_frame_from

lock = threading.Lock()
record = {"connections": []}


def save(path):
    if path == "-":
        return
    with lock:
        text = json.dumps(record)
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)


class Conversation:
    def __init__(self, conn, index, record_path):
        self.conn = conn
        self.index = index
        self.record_path = record_path

    def note(self, data=b"", frame=None):
        if self.record_path == "-":
            return
        with lock:
            entry = record["connections"][self.index]
            entry["bytes"] += len(data)
            if frame is not None:
                entry["frames"].append(frame.decode("utf-8", "replace"))
        save(self.record_path)

    def recv(self, n):
        chunk = self.conn.recv(n)
        self.note(chunk)
        return chunk

    def read_frame(self):
        body = read_frame_from(self.recv)
        self.note(frame=body)
        return body

    def send_body(self, body):
        self.conn.sendall(frame(body))

    def reply(self, extra, raw=False):
        request = json.loads(self.read_frame())
        if raw:
            answer = extra
        else:
            answer = {"id": request.get("id")}
            answer.update(extra)
        self.send_body(compact(answer))

    def run(self, steps):
        for step in steps:
            if "read" in step:
                self.read_frame()
            elif "send" in step:
                self.send_body(compact(step["send"]))
            elif "send_text" in step:
                self.send_body(step["send_text"].encode())
            elif "send_length" in step:
                self.conn.sendall(length_prefix(step["send_length"]))
            elif "reply" in step:
                self.reply(step["reply"])
            elif "reply_raw" in step:
                self.reply(step["reply_raw"], raw=True)
            elif "serve" in step:
                while True:
                    self.reply(step["serve"])
            elif "hold" in step:
                time.sleep(step["hold"])
            elif "silent" in step:
                while self.conn.recv(65536):
                    pass
                return
            elif "close" in step:
                return


def serve_one(raw, context, steps, index, record_path):
    try:
        conn = context.wrap_socket(raw, server_side=True)
    except (ssl.SSLError, OSError):
        raw.close()
        return
    try:
        Conversation(conn, index, record_path).run(steps)
    except (EOFError, OSError, ssl.SSLError, ValueError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--lifetime", type=float, default=180)
    args = parser.parse_args()
    with open(args.script) as f:
        script = json.load(f)

    if args.cert:
        cert, key = args.cert, args.key
    else:
        # Beside the record, in the test's own folder: the test ends this process by a signal,
        # so nothing here would remove a folder of its own.
        folder = tempfile.mkdtemp(prefix="fake-host-", dir=os.path.dirname(os.path.abspath(args.record)))
        cert, key = make_certificate(folder, "fake-host")
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    save(args.record)
    print(listener.getsockname()[1], flush=True)
    print(fingerprint(pem_file_der(cert)), flush=True)

    # Ends by itself, whatever the test does.
    timer = threading.Timer(args.lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()

    index = 0
    while True:
        raw, _ = listener.accept()
        with lock:
            record["connections"].append({"bytes": 0, "frames": []})
        save(args.record)
        steps = script[min(index, len(script) - 1)] if script else []
        threading.Thread(target=serve_one, args=(raw, context, steps, index, args.record),
                         daemon=True).start()
        index += 1


if __name__ == "__main__":
    sys.exit(main())
