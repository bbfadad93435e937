#!/usr/bin/env bash
# scripts/host-config.py writes a configuration the host starts with, and
# its check names what makes the host exit 1 at start-up.
#   host_config_script_test.sh SCRIPT HOST
set -euo pipefail
script=$1 host=$2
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
echo "host-config.py: written, checked and refused as the host does"
