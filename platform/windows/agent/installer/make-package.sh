#!/usr/bin/env bash
# Builds the per-user MSI of the native host with wixl and, given a
# code-signing certificate and key, signs the .exe it holds and the MSI
# with Authenticode (osslsigncode). The build and the installer tests both
# make their packages here.
#
#   make-package.sh --version X.Y.Z --exe EXE --manifest JSON --output MSI
#                   [--certificate PEM --key PEM [--password-file FILE]]
#
# With a certificate, the signed copy of EXE is written beside MSI and EXE
# itself stays unsigned.
set -euo pipefail

usage() {
    cat >&2 <<'USAGE'
usage: make-package.sh --version X.Y.Z --exe EXE --manifest JSON --output MSI
                       [--certificate PEM --key PEM [--password-file FILE]]
USAGE
    exit 2
}

version='' exe='' manifest='' output='' certificate='' key='' password_file=''
while (($# > 0)); do
    (($# >= 2)) || usage
    case $1 in
        --version) version=$2 ;;
        --exe) exe=$2 ;;
        --manifest) manifest=$2 ;;
        --output) output=$2 ;;
        --certificate) certificate=$2 ;;
        --key) key=$2 ;;
        --password-file) password_file=$2 ;;
        *) usage ;;
    esac
    shift 2
done
[[ -n $version && -n $exe && -n $manifest && -n $output ]] || usage
[[ ( -n $certificate && -n $key ) || ( -z $certificate && -z $key ) ]] || usage
# Windows Installer compares the first three fields, at most 255.255.65535.
if ! [[ $version =~ ^([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,5})$ ]] ||
    ((BASH_REMATCH[1] > 255 || BASH_REMATCH[2] > 255 || BASH_REMATCH[3] > 65535)); then
    echo "make-package.sh: '$version' is no MSI product version (major.minor.patch)" >&2
    exit 2
fi

here=$(dirname "$(realpath "$0")")
output_dir=$(dirname "$output")
mkdir -p -- "$output_dir"
# The signed copy goes beside the MSI and must not replace the unsigned .exe.
if [[ $output_dir/tandomar-native-host.exe -ef $exe ]]; then
    echo "make-package.sh: the MSI must go to another folder than $exe" >&2
    exit 2
fi

# sign IN OUT: an Authenticode signature with SHA-256 digests.
sign() {
    local pass=()
    if [[ -n $password_file ]]; then
        pass=(-readpass "$password_file")
    fi
    rm -f -- "$2"
    osslsigncode sign -certs "$certificate" -key "$key" "${pass[@]}" -h sha256 \
        -n "Tandomar Dedarud native host" -in "$1" -out "$2" >/dev/null
}

# wixl takes its files by names relative to the .wxs, so everything goes
# into one staging folder first.
staging=$(mktemp -d "$output_dir/.package.XXXXXX")
trap 'rm -rf -- "$staging"' EXIT
cp -- "$here/tandomar-native-host.wxs" "$staging/"
cp -- "$manifest" "$staging/com.tandomar.native_host.json"
if [[ -n $certificate ]]; then
    sign "$exe" "$staging/tandomar-native-host.exe"
    cp -- "$staging/tandomar-native-host.exe" "$output_dir/tandomar-native-host.exe"
else
    # A signed copy from an earlier signed build would now be stale.
    rm -f -- "$output_dir/tandomar-native-host.exe"
    cp -- "$exe" "$staging/tandomar-native-host.exe"
fi

# One product code per version: a name-based UUID of the version in the
# namespace of the package's upgrade code.
upgrade_code=$(sed -n 's/.*UpgradeCode="\([0-9A-F-]*\)".*/\1/p' "$here/tandomar-native-host.wxs")
product_code=$(python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' \
    "$upgrade_code" "$version")

# Without -a x64 wixl quietly makes a 32-bit package.
wixl -a x64 -D ProductVersion="$version" -D ProductCode="$product_code" \
    -o "$staging/package.msi" "$staging/tandomar-native-host.wxs"
if [[ -n $certificate ]]; then
    sign "$staging/package.msi" "$output"
else
    mv -f -- "$staging/package.msi" "$output"
fi
