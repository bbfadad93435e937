#!/usr/bin/env python3
"""Writes or checks the native host's configuration file, for testing.

On a real machine the product's enrolment writes this file: it registers
the device with the web service, which then knows the device's id and the
fingerprint of its identity key and names both in every session ticket.
For a test machine, this script plays the enrolment:

  scripts/host-config.py write --local-app-data DIR --extension-id ID...
      [--device-id UUID] [--device-fingerprint B64URL] [--device-name NAME]
      [--ticket-key KEY_ID PUBLIC_KEY]... [--ticket-key-file KEY_ID PATH]...
      [--force]
  scripts/host-config.py check --local-app-data DIR [--extension-id ID]

`write` makes up a device id and an identity fingerprint unless given,
writes DIR/Tandomar Dedarud/native-host/native-host-config.json and prints
the tandomar-ticket options that mint tickets for this device. `check`
says what is wrong with an existing file, and whether ID may start the host.
DIR is the folder that LOCALAPPDATA names when the browser starts the host.

--ticket-key and --ticket-key-file pin the web service's ticket-signing
keys (trustedTicketKeys): the host then takes tickets signed with these
keys only. PUBLIC_KEY is the key in unpadded base64url, as
`tandomar-ticket --print-key` prints it; PATH is tandomar-ticket's key
file, whose public key is worked out here. Pin for every real deployment:
without a list, any key that the session-start request names will do.
"""

import argparse
import base64
import ctypes
import ctypes.util
import json
import os
import re
import secrets
import sys
import uuid

RELATIVE_PATH = os.path.join("Tandomar Dedarud", "native-host", "native-host-config.json")
MAX_CONFIG_BYTES = 4096
MAX_EXTENSION_IDS = 8
MAX_DEVICE_NAME_BYTES = 128
MEMBERS = ["allowedExtensionIds", "targetDeviceId", "targetIdentityFingerprint", "deviceName"]
OPTIONAL_MEMBERS = ["trustedTicketKeys"]
MAX_TRUSTED_KEYS = 16
MAX_KEY_ID_BYTES = 64

EXTENSION_ID = re.compile(r"[a-p]{32}")
LOWERCASE_UUID = re.compile(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")
BASE64URL_32_BYTES = re.compile(r"[A-Za-z0-9_-]{42}[AEIMQUYcgkosw048]")


def base64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


# Ed25519 comes from libsodium, as it does for the host and the ticket tool.
_sodium = None


def sodium():
    global _sodium
    if _sodium is None:
        name = ctypes.util.find_library("sodium") or "libsodium.so.23"
        try:
            _sodium = ctypes.CDLL(name)
        except OSError as error:
            sys.exit(f"host-config: libsodium is needed for keys and cannot be loaded: {error}")
        if _sodium.sodium_init() < 0:
            sys.exit("host-config: libsodium could not start")
    return _sodium


def public_key_of_seed(seed):
    public_key = ctypes.create_string_buffer(32)
    secret_key = ctypes.create_string_buffer(64)
    if sodium().crypto_sign_seed_keypair(public_key, secret_key, seed) != 0:
        sys.exit("host-config: no key pair comes of that seed")
    return public_key.raw


def fingerprint_problem(text):
    if not isinstance(text, str) or not BASE64URL_32_BYTES.fullmatch(text):
        return "must be 32 bytes in unpadded base64url (43 characters)"
    if base64.urlsafe_b64decode(text + "=") == bytes(32):
        return "must not be all zero bytes"
    return None


def device_id_problem(text):
    if not isinstance(text, str) or not LOWERCASE_UUID.fullmatch(text):
        return "must be a lowercase UUID"
    if text == str(uuid.UUID(int=0)):
        return "is all zero, which no session ticket may name"
    return None


def device_name_problem(text):
    if not isinstance(text, str):
        return "must be text"
    if len(text.encode("utf-8")) > MAX_DEVICE_NAME_BYTES:
        return "must be at most 128 bytes"
    if not text.strip():
        return "must show something besides white space"
    if any(ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F for c in text):
        return "must hold no control characters"
    return None


def public_key_problem(text):
    if not isinstance(text, str) or not BASE64URL_32_BYTES.fullmatch(text):
        return "must be 32 bytes in unpadded base64url (43 characters)"
    # A canonical point of the curve, not of small order (libsodium also
    # asks for the main subgroup, where every key a library makes lies).
    if sodium().crypto_core_ed25519_is_valid_point(base64.urlsafe_b64decode(text + "=")) != 1:
        return "is no usable Ed25519 key: not a canonical curve point, or of small order"
    return None


def key_id_problem(text):
    if (not isinstance(text, str) or not 1 <= len(text.encode("utf-8")) <= MAX_KEY_ID_BYTES
            or any(not 0x21 <= ord(c) <= 0x7E for c in text)):
        return "must be 1 to 64 printable ASCII characters without spaces"
    return None


def trusted_keys_problems(keys):
    """Every fault of the list, one sentence each."""
    if not isinstance(keys, list):
        return ["must be a list of 1 to 16 keys"]
    problems = []
    if not 1 <= len(keys) <= MAX_TRUSTED_KEYS:
        problems.append(f"must list 1 to 16 keys, not {len(keys)}")
    seen = set()
    for number, entry in enumerate(keys, 1):
        where = f"entry {number}"
        if not isinstance(entry, dict):
            problems.append(f"{where} must be an object with keyId and publicKey")
            continue
        problems += [f"{where} has unknown member {name!r}"
                     for name in entry if name not in ("keyId", "publicKey")]
        for name, problem_of in (("keyId", key_id_problem), ("publicKey", public_key_problem)):
            if name not in entry:
                problems.append(f"{where} has no {name}")
            elif (problem := problem_of(entry[name])) is not None:
                problems.append(f"{where} {name} {problem}")
        key_id = entry.get("keyId")
        if isinstance(key_id, str) and key_id in seen:
            problems.append(f"{where} names keyId {key_id!r} again")
        seen.add(key_id if isinstance(key_id, str) else None)
    return problems


def extension_ids_problem(ids):
    if not isinstance(ids, list) or not 1 <= len(ids) <= MAX_EXTENSION_IDS:
        return "must list 1 to 8 extension ids"
    for extension_id in ids:
        if not isinstance(extension_id, str) or not EXTENSION_ID.fullmatch(extension_id):
            return f"holds {extension_id!r}, not an extension id (32 letters a to p)"
    return None


PROBLEMS = {
    "allowedExtensionIds": extension_ids_problem,
    "targetDeviceId": device_id_problem,
    "targetIdentityFingerprint": fingerprint_problem,
    "deviceName": device_name_problem,
}


def refuse_duplicates(pairs):
    names = [name for name, _ in pairs]
    duplicates = sorted({name for name in names if names.count(name) > 1})
    if duplicates:
        raise ValueError(f"member {duplicates[0]!r} appears twice")
    return dict(pairs)


def config_problems(data):
    """Everything this file breaks, as sentences; empty when none."""
    if not data:
        return ["the file is empty"]
    if len(data) > MAX_CONFIG_BYTES:
        return [f"the file holds more than {MAX_CONFIG_BYTES} bytes"]
    try:
        config = json.loads(data.decode("utf-8"), object_pairs_hook=refuse_duplicates)
    except (UnicodeDecodeError, ValueError) as error:
        return [f"the file is not strict JSON in UTF-8: {error}"]
    if not isinstance(config, dict):
        return ["the file must hold one JSON object"]
    problems = [f"unknown member {name!r}" for name in config
                if name not in MEMBERS + OPTIONAL_MEMBERS]
    for name in MEMBERS:
        if name not in config:
            problems.append(f"{name} is missing")
        elif (problem := PROBLEMS[name](config[name])) is not None:
            problems.append(f"{name} {problem}")
    if "trustedTicketKeys" in config:
        problems += [f"trustedTicketKeys {problem}"
                     for problem in trusted_keys_problems(config["trustedTicketKeys"])]
    return problems


def config_path(local_app_data):
    if not os.path.isabs(local_app_data):
        sys.exit("host-config: --local-app-data must be an absolute folder, as LOCALAPPDATA must")
    return os.path.join(local_app_data, RELATIVE_PATH)


def seed_file_public_key(path):
    """The public key of tandomar-ticket's key file, which holds the seed."""
    try:
        with open(path, encoding="ascii") as file:
            seed = file.read().strip()
    except (OSError, UnicodeDecodeError) as error:
        sys.exit(f"host-config: cannot read the key file {path}: {error}")
    if not BASE64URL_32_BYTES.fullmatch(seed):
        sys.exit(f"host-config: {path} does not hold tandomar-ticket's 32-byte key seed")
    return base64url(public_key_of_seed(base64.urlsafe_b64decode(seed + "=")))


def write(args):
    device_id = args.device_id or str(uuid.uuid4())
    # A stand-in for the SHA-256 of the identity key that enrolment makes.
    fingerprint = args.device_fingerprint or base64url(secrets.token_bytes(32))
    config = {
        "allowedExtensionIds": args.extension_id,
        "targetDeviceId": device_id,
        "targetIdentityFingerprint": fingerprint,
        "deviceName": args.device_name,
    }
    trusted_keys = [{"keyId": key_id, "publicKey": key} for key_id, key in args.ticket_key or []]
    trusted_keys += [{"keyId": key_id, "publicKey": seed_file_public_key(path)}
                     for key_id, path in args.ticket_key_file or []]
    if trusted_keys:
        config["trustedTicketKeys"] = trusted_keys
    data = json.dumps(config, indent=2, ensure_ascii=False).encode("utf-8") + b"\n"
    problems = config_problems(data)
    if problems:
        sys.exit("host-config: " + "; ".join(problems))
    path = config_path(args.local_app_data)
    if os.path.exists(path) and not args.force:
        sys.exit(f"host-config: {path} exists; --force writes over it")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)
    print(f"wrote {path}")
    print("tandomar-ticket options for tickets to this device:")
    print(f"  --target-device {device_id} --target-fingerprint {fingerprint}")
    return 0


def check(args):
    path = config_path(args.local_app_data)
    try:
        with open(path, "rb") as file:
            data = file.read(MAX_CONFIG_BYTES + 1)
    except OSError as error:
        print(f"{path}: cannot be read: {error.strerror}")
        return 1
    problems = config_problems(data)
    if not problems and args.extension_id:
        allowed = json.loads(data)["allowedExtensionIds"]
        problems = [f"{ident} is not in allowedExtensionIds, so the host exits 1 when it starts it"
                    for ident in args.extension_id if ident not in allowed]
    for problem in problems:
        print(f"{path}: {problem}")
    if not problems:
        print(f"{path}: the host accepts this configuration")
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    write_parser = commands.add_parser("write", help="write a configuration for a test machine")
    check_parser = commands.add_parser("check", help="say what is wrong with a configuration")
    for command in (write_parser, check_parser):
        command.add_argument("--local-app-data", required=True, metavar="DIR")
    write_parser.add_argument("--extension-id", action="append", required=True, metavar="ID")
    write_parser.add_argument("--device-id", metavar="UUID")
    write_parser.add_argument("--device-fingerprint", metavar="B64URL")
    write_parser.add_argument("--device-name", default="Test machine", metavar="NAME")
    write_parser.add_argument("--ticket-key", action="append", nargs=2,
                              metavar=("KEY_ID", "PUBLIC_KEY"))
    write_parser.add_argument("--ticket-key-file", action="append", nargs=2,
                              metavar=("KEY_ID", "PATH"))
    write_parser.add_argument("--force", action="store_true")
    check_parser.add_argument("--extension-id", action="append", metavar="ID")
    args = parser.parse_args()
    return write(args) if args.command == "write" else check(args)


if __name__ == "__main__":
    sys.exit(main())
