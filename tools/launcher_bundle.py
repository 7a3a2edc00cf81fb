#!/usr/bin/python3
"""Publishes a launcher build folder as a signed launcher bundle for the update feed.

    tools/launcher_bundle.py DIST SEQUENCE SECRET_KEY OUT [--min 0.3.0] [--max 0.9.0] [--days 30]

writes OUT/manifest.json, OUT/manifest.json.sig (signed with the minisign tool and SECRET_KEY) and
OUT/f/<sha256> for each file, the names the shell fetches from its feed. Every file of the build
goes in, by its path inside DIST; the shell checks each one against the bundle rules when it
installs and boots the bundle. Builds write only into OUT."""

import argparse
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import time

KIND = "corvella-launcher-update"
MAX_DAYS = 180


def bundle_files(dist):
    """Path inside the bundle ("/" between segments, no leading "/") -> bytes, in byte order."""
    files = {}
    for folder, _, names in os.walk(dist):
        for name in names:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, dist).replace(os.sep, "/")
            with open(path, "rb") as file:
                files[relative] = file.read()
    return dict(sorted(files.items(), key=lambda item: item[0].encode()))


def manifest_document(files, sequence, issued=None, days=30, shell_min="0.3.0", shell_max="0.9.0",
                      stores=("direct",)):
    """The manifest for these files, as the JSON object it is written from."""
    issued = int(time.time()) - 60 if issued is None else issued
    return {
        "kind": KIND, "format": 1, "sequence": sequence,
        "issued": issued, "expires": issued + min(days, MAX_DAYS) * 86400,
        "shell": {"min": shell_min, "max": shell_max}, "stores": list(stores), "revoke": False,
        "files": [{"path": path, "size": len(data), "sha256": hashlib.sha256(data).hexdigest()}
                  for path, data in files.items()],
    }


def manifest_bytes(document):
    """A manifest's exact bytes: compact JSON, members in the order given."""
    return json.dumps(document, separators=(",", ":")).encode()


def manifest(files, sequence, **options):
    """The manifest's exact bytes for these files (options as manifest_document takes them)."""
    return manifest_bytes(manifest_document(files, sequence, **options))


def sign(data, secret_key, comment="launcher bundle"):
    """The minisign signature file's bytes over `data`."""
    with tempfile.TemporaryDirectory() as folder:
        message = os.path.join(folder, "manifest.json")
        with open(message, "wb") as file:
            file.write(data)
        subprocess.run(["minisign", "-S", "-s", secret_key, "-m", message, "-t", comment],
                       check=True, capture_output=True)
        with open(message + ".minisig", "rb") as file:
            return file.read()


def write_feed(out, files, manifest_bytes, signature):
    os.makedirs(os.path.join(out, "f"), exist_ok=True)
    with open(os.path.join(out, "manifest.json"), "wb") as file:
        file.write(manifest_bytes)
    with open(os.path.join(out, "manifest.json.sig"), "wb") as file:
        file.write(signature)
    for data in files.values():
        with open(os.path.join(out, "f", hashlib.sha256(data).hexdigest()), "wb") as file:
            file.write(data)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("dist")
    parser.add_argument("sequence", type=int)
    parser.add_argument("secret_key")
    parser.add_argument("out")
    parser.add_argument("--min", default="0.3.0")
    parser.add_argument("--max", default="0.9.0")
    parser.add_argument("--days", type=int, default=30)
    options = parser.parse_args(argv)
    files = bundle_files(options.dist)
    text = manifest(files, options.sequence, days=options.days, shell_min=options.min,
                    shell_max=options.max)
    write_feed(options.out, files, text, sign(text, options.secret_key))
    print(f"launcher bundle {options.sequence}: {len(files)} files, "
          f"{sum(len(d) for d in files.values())} bytes")


if __name__ == "__main__":
    main(sys.argv[1:])
