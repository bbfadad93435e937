#!/usr/bin/env bash
# scripts/host-config.py writes a configuration the host starts with, and
# its check names what makes the host exit 1 at start-up.
#   host_config_script_test.sh SCRIPT HOST TICKET_TOOL
set -euo pipefail
script=$1 host=$2 ticket_tool=$3
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
allowed=kgjfgplpablkjnlkjmjdecgdpfankdle
other=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
config="$folder/Tandomar Dedarud/native-host/native-host-config.json"

fail() { echo "FAILED: $*" >&2; exit 1; }
host_status() { LOCALAPPDATA=$folder "$host" "chrome-extension://$1/" </dev/null && echo 0 || echo $?; }

written=$("$script" write --local-app-data "$folder" --extension-id "$allowed" --device-name "Front desk PC")
[[ $written == *"--target-device "*" --target-fingerprint "* ]] || fail "no ticket options in: $written"
[[ $(host_status "$allowed") == 0 ]] || fail "the host refused the written configuration"
"$script" check --local-app-data "$folder" --extension-id "$allowed" >/dev/null ||
  fail "check refused the written configuration"
"$script" write --local-app-data "$folder" --extension-id "$allowed" 2>/dev/null &&
  fail "write replaced a configuration without --force"

[[ $(host_status "$other") == 1 ]] || fail "the host started for an extension it does not allow"
said=$("$script" check --local-app-data "$folder" --extension-id "$other") &&
  fail "check passed an extension the configuration does not allow"
[[ $said == *"$other is not in allowedExtensionIds"* ]] || fail "check said: $said"

sed -i 's/"targetDeviceId": "[^"]*"/"targetDeviceId": "6F1C2A3B-4d5e-4f60-8a7b-9c0d1e2f3a4b"/' "$config"
[[ $(host_status "$allowed") == 1 ]] || fail "the host started with an upper-case device id"
said=$("$script" check --local-app-data "$folder") && fail "check passed an upper-case device id"
[[ $said == *"targetDeviceId must be a lowercase UUID"* ]] || fail "check said: $said"
# Pinned keys: the ticket tool's key file and a key given as text are
# written as the tool prints them; every fault of a broken list is named.
printed=$("$ticket_tool" --print-key --key-id issuer-1 --key-file "$folder/issuer.key" 2>/dev/null)
other_key=HOVqSMgv-ZFioUvFRGEmdOXWH7kxfmXUBVeA_by03DU
"$script" write --local-app-data "$folder" --extension-id "$allowed" --force \
  --ticket-key-file issuer-1 "$folder/issuer.key" --ticket-key issuer-2 "$other_key" >/dev/null
[[ $(host_status "$allowed") == 0 ]] || fail "the host refused the pinned keys written"
python3 - "$config" "$printed" "$other_key" <<'EOF' || fail "the keys written are not the ones printed"
import json, sys
written = json.load(open(sys.argv[1]))["trustedTicketKeys"]
expected = [{"keyId": "issuer-2", "publicKey": sys.argv[3]}, json.loads(sys.argv[2])]
sys.exit(0 if written == expected else 1)
EOF
"$script" write --local-app-data "$folder" --extension-id "$allowed" --force \
  --ticket-key issuer-3 AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA >/dev/null 2>&1 &&
  fail "write pinned a small-order key"

python3 - "$config" <<'EOF'
import json, sys
config = json.load(open(sys.argv[1]))
config["trustedTicketKeys"] = [
    {"keyId": "issuer-1", "publicKey": "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
    {"keyId": "issuer-1", "publicKey": "AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
    {"keyId": "issuer 3", "publicKey": "AQID", "algorithm": "Ed25519"},
]
json.dump(config, open(sys.argv[1], "w"))
EOF
[[ $(host_status "$allowed") == 1 ]] || fail "the host started with a broken key list"
said=$("$script" check --local-app-data "$folder") && fail "check passed a broken key list"
for fault in "entry 1 publicKey is no usable Ed25519 key" \
             "entry 2 publicKey is no usable Ed25519 key" "entry 2 names keyId 'issuer-1' again" \
             "entry 3 has unknown member 'algorithm'" "entry 3 keyId must be 1 to 64" \
             "entry 3 publicKey must be 32 bytes"; do
  [[ $said == *"trustedTicketKeys $fault"* ]] || fail "check did not say \"$fault\": $said"
done
echo "host-config.py: written, checked and refused as the host does"
