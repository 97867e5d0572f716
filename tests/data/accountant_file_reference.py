#!/usr/bin/python3
"""An independent reader and writer of the accountant's sealed files, from their layout alone.

  seal <copy|changes> <manifest.json> <payload> <passphrase-file> <out>
  open <file> <passphrase-file> <payload-out>     (prints the manifest text)

The passphrase is read from a file as raw bytes, so no shell or locale touches it.
"""
import os
import struct
import sys

from argon2.low_level import Type, hash_secret_raw
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

MAGIC = {"copy": b"TARNVELD-COPY-1\0", "changes": b"TARNVELD-CHGS-1\0"}


def key(passphrase, salt):
    return hash_secret_raw(secret=passphrase, salt=salt, time_cost=2, memory_cost=19456,
                           parallelism=1, hash_len=32, type=Type.ID, version=19)


def seal(kind, manifest, payload, passphrase):
    header = MAGIC[kind] + struct.pack("<I", len(manifest)) + manifest
    salt, nonce = os.urandom(16), os.urandom(12)
    return header + salt + nonce + AESGCM(key(passphrase, salt)).encrypt(nonce, payload, header)


def open_file(data, passphrase):
    if len(data) < 20 or data[:16] not in MAGIC.values():
        raise SystemExit("not an accountant file")
    m = struct.unpack("<I", data[16:20])[0]
    if len(data) < m + 64:
        raise SystemExit("too short")
    header = data[:20 + m]
    salt, nonce = data[20 + m:36 + m], data[36 + m:48 + m]
    payload = AESGCM(key(passphrase, salt)).decrypt(nonce, data[48 + m:], header)
    return data[20:20 + m], payload


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main(argv):
    if argv[1] == "seal":
        kind, manifest, payload, passphrase, out = argv[2:7]
        with open(out, "wb") as f:
            f.write(seal(kind, read(manifest), read(payload), read(passphrase)))
    elif argv[1] == "open":
        manifest, payload = open_file(read(argv[2]), read(argv[3]))
        with open(argv[4], "wb") as f:
            f.write(payload)
        sys.stdout.write(manifest.decode("utf-8"))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
