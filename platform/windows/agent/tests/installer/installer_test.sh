#!/usr/bin/env bash
# Tests of the Windows package, driven by ctest.
#
#   installer_test.sh package    WORK_DIR WINDOWS_BUILD VERSION
#   installer_test.sh signatures WORK_DIR WINDOWS_BUILD VERSION
#   installer_test.sh lifecycle  WORK_DIR WINDOWS_BUILD VERSION HARNESS HANDSHAKE_PROGRAM
#
# WINDOWS_BUILD is the windows preset's build folder (bin/ and installer/),
# VERSION the project version its package carries.
# Every run starts from an empty WORK_DIR; the lifecycle test keeps its own
# Wine state in WORK_DIR/wine, on a fresh copy of a prefix kept in
# WORK_DIR/../wine-installer-template, so that each run starts with nothing
# installed.
set -Eeuo pipefail

readonly HOST_NAME=com.tandomar.native_host
readonly REGISTRATION_KEYS=(
    "HKCU\\Software\\Google\\Chrome\\NativeMessagingHosts\\$HOST_NAME"
    "HKCU\\Software\\Chromium\\NativeMessagingHosts\\$HOST_NAME"
    "HKCU\\Software\\Microsoft\\Edge\\NativeMessagingHosts\\$HOST_NAME"
)
readonly PRODUCT_KEY='HKCU\Software\Tandomar Dedarud'
# Where the package installs, below the user's LOCALAPPDATA.
readonly INSTALL_SUBFOLDER='Programs\TandomarDedarud'

here=$(dirname "$(realpath "$0")")
readonly MAKE_PACKAGE="$here/../../installer/make-package.sh"
# Writes the configuration as the product's enrolment would.
readonly HOST_CONFIG="$here/../../../../../scripts/host-config.py"

step() { printf '== %s\n' "$*"; }
# Any other failing command ends the test too; say where.
trap 'failed=$?; ((BASH_SUBSHELL)) || printf "FAILED: line %s ended with status %s\n" "$LINENO" "$failed" >&2' ERR
fail() {
    printf 'FAILED: %s\n' "$*" >&2
    exit 1
}

# A throwaway code-signing certificate and its key, with the key's password
# in a file as an organisation would keep it.
make_certificate() {
    local name=$1
    printf 'throwaway-%s\n' "$RANDOM$RANDOM" >"$WORK/$name.pass"
    openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Tandomar test signer $name" \
        -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
        -passout "file:$WORK/$name.pass" -keyout "$WORK/$name.key" -out "$WORK/$name.pem" \
        2>/dev/null
}

# package NAME VERSION [signed]: WORK/NAME/tandomar-native-host-VERSION.msi from
# the build's .exe and manifest, made as the build makes it.
package() {
    local name=$1 version=$2 signing=()
    if [[ ${3:-} == signed ]]; then
        signing=(--certificate "$WORK/signer.pem" --key "$WORK/signer.key"
            --password-file "$WORK/signer.pass")
    fi
    "$MAKE_PACKAGE" --version "$version" --exe "$BUILD_EXE" --manifest "$BUILD_MANIFEST" \
        --output "$WORK/$name/tandomar-native-host-$version.msi" "${signing[@]}"
}

verify_signature() {
    local file=$1 certificate=$2 output
    if ! output=$(osslsigncode verify -CAfile "$certificate" -in "$file" 2>&1); then
        printf '%s\n' "$output" >&2
        return 1
    fi
}

# The version after the build's: the patch number plus one.
next_version() {
    local major minor patch
    IFS=. read -r major minor patch <<<"$1"
    printf '%s.%s.%s' "$major" "$minor" "$((patch + 1))"
}

# What Wine does not hold the package to: a 64-bit package that a user
# installs for themselves without elevation.
test_package() {
    step "the build's package is for 64-bit Windows"
    msiinfo suminfo "$BUILD_MSI" | grep -qx 'Template: x64;1033' ||
        fail "not an x64 package: $(msiinfo suminfo "$BUILD_MSI" | grep Template)"

    step "installed per user, without elevation"
    mkdir -p -- "$WORK/tables"
    msidump -d "$WORK/tables" "$BUILD_MSI" >/dev/null
    local word_count
    word_count=$(sed -n 's/^15\t//p' "$WORK/tables/_SummaryInformation.idt" | tr -d '\r')
    [[ $word_count =~ ^[0-9]+$ ]] && ((word_count & 8)) ||
        fail "the summary's word count ($word_count) asks for elevation"
    ! cut -f1 "$WORK/tables/Property.idt" | grep -qx ALLUSERS ||
        fail "the package sets ALLUSERS: a per-machine install"

    step "version $VERSION"
    grep -qP "^ProductVersion\t\Q$VERSION\E\r?$" "$WORK/tables/Property.idt" ||
        fail "the package's ProductVersion is not $VERSION"
}

test_signatures() {
    step "a signed package from a throwaway certificate"
    make_certificate signer
    make_certificate stranger
    package signed "$VERSION" signed
    local msi="$WORK/signed/tandomar-native-host-$VERSION.msi"
    local exe="$WORK/signed/tandomar-native-host.exe"

    step "the .exe and the MSI verify against the signer's certificate"
    verify_signature "$exe" "$WORK/signer.pem" || fail "the signed .exe does not verify"
    verify_signature "$msi" "$WORK/signer.pem" || fail "the signed MSI does not verify"

    step "and against no other"
    ! verify_signature "$exe" "$WORK/stranger.pem" 2>/dev/null ||
        fail "the .exe verifies against a certificate that did not sign it"
    ! verify_signature "$msi" "$WORK/stranger.pem" 2>/dev/null ||
        fail "the MSI verifies against a certificate that did not sign it"

    step "the MSI holds the signed .exe; the build's .exe stays unsigned"
    msiextract -C "$WORK/extracted" "$msi" >/dev/null
    local packed
    packed=$(find "$WORK/extracted" -name tandomar-native-host.exe)
    [[ -n $packed ]] || fail "no tandomar-native-host.exe in the MSI"
    cmp -- "$packed" "$exe" || fail "the MSI holds another .exe than the signed copy"
    ! osslsigncode verify -in "$BUILD_EXE" >/dev/null 2>&1 ||
        fail "packaging signed the build's own .exe"
}

# --- the lifecycle under Wine ------------------------------------------------

wine_run() {
    "$WINELOADER" "$@" </dev/null 9>&-
}

windows_path() {
    local p=${1//\//\\}
    printf 'Z:%s' "$p"
}

# msiexec_status LOG ARGS...: msiexec's exit status, whole (Wine cuts a
# process's own exit status to 8 bits; cmd's start /wait reads all of it).
msiexec_status() {
    local log=$1
    shift
    # cmd's own exit status is the cut one: the echoed line is what counts.
    { wine_run cmd /c "$(windows_path "$WORK/msiexec-status.cmd")" "$@" /qn \
        /l*v "$(windows_path "$log")" || true; } | tr -d '\r' | sed -n 's/^msiexec-exit=//p'
}

# expect_msiexec STATUS ARGS...: runs msiexec silently, with a log in WORK
# shown when it does not end with STATUS.
expect_msiexec() {
    local expected=$1 status log="$WORK/msiexec-$((++MSIEXEC_RUNS)).log"
    shift
    status=$(msiexec_status "$log" "$@")
    if [[ $status != "$expected" ]]; then
        printf 'msiexec %s exited with %s, expected %s; its log:\n' "$*" "${status:-?}" "$expected" >&2
        tail -n 60 "$log" >&2
        fail "msiexec $*"
    fi
}

# The default value of a registry key, or nothing when the key is missing.
registry_default() {
    wine_run reg query "$1" /ve 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *([^)]*) *REG_SZ *//p'
}

registry_key_exists() {
    wine_run reg query "$1" >/dev/null 2>&1
}

# How many products of ours Windows Installer has registered for the user.
installed_products() {
    { wine_run reg query 'HKCU\Software\Microsoft\Installer\Products' /s 2>/dev/null || true; } |
        tr -d '\r' | grep -c 'ProductName *REG_SZ *Tandomar Dedarud native host$' || true
}

# Through dosdevices/c: to drive_c: the harness takes no colon in a path.
linux_path() {
    realpath -m -- "$(wine_run winepath -u "$1" 2>/dev/null | tr -d '\r')"
}

# Follows the Chrome registration as a browser does: the registry value names
# the manifest, the manifest's "path" (relative to its own folder) the program.
registered_program() {
    local manifest=$1
    python3 - "$manifest" <<'PY'
import json, ntpath, os, sys
manifest = sys.argv[1]
path = json.load(open(manifest, encoding="utf-8"))["path"]
if ntpath.isabs(path) or ntpath.splitdrive(path)[0]:
    sys.exit("the Windows manifest names an absolute path: " + path)
print(os.path.join(os.path.dirname(manifest), path.replace("\\", "/")))
PY
}

manifest_origin() {
    python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["allowed_origins"][0])' "$1"
}

# The three registrations all name the installed manifest; prints its path.
check_registrations() {
    local key value first=''
    for key in "${REGISTRATION_KEYS[@]}"; do
        value=$(registry_default "$key")
        [[ -n $value ]] || fail "no default value in $key"
        [[ ${value,,} == *"\\${INSTALL_SUBFOLDER,,}\\$HOST_NAME.json" ]] ||
            fail "$key names $value, not the manifest in $INSTALL_SUBFOLDER"
        [[ -z $first || $value == "$first" ]] || fail "$key names $value, another names $first"
        first=$value
    done
    printf '%s' "$first"
}

# check_handshake MANIFEST LOCALAPPDATA: the installed host answers a
# handshake through its registration, with its configuration where the
# product's enrolment puts it.
check_handshake() {
    local manifest=$1 local_app_data=$2 program
    program=$(registered_program "$manifest")
    [[ -f $program ]] || fail "the manifest's path leads to $program, which does not exist"
    local origin id
    origin=$(manifest_origin "$manifest")
    id=${origin#chrome-extension://}
    id=${id%/}
    "$HOST_CONFIG" write --local-app-data "$local_app_data" --extension-id "$id" --force >/dev/null
    "$HANDSHAKE" "$HARNESS" "$STATE" "$program" "$local_app_data" "$origin" ||
        fail "the installed host did not answer the handshake"
}

lifecycle_teardown() {
    "$HARNESS" teardown "$STATE" >/dev/null 2>&1 || true
}

test_lifecycle() {
    step "a fresh Wine prefix"
    STATE="$WORK/wine"
    export WINE_HARNESS_TEMPLATE="$TEMPLATE"
    trap lifecycle_teardown EXIT
    "$HARNESS" setup "$STATE"
    eval "$("$HARNESS" env "$STATE")"
    printf '@start /wait msiexec %%*\r\n@echo msiexec-exit=%%ERRORLEVEL%%\r\n' >"$WORK/msiexec-status.cmd"
    MSIEXEC_RUNS=0

    local local_app_data install_dir programs_dir programs_existed=0
    # Wine keeps the prefix's own LOCALAPPDATA whatever the Unix one says.
    local_app_data=$(linux_path "$(wine_run cmd /c echo %LOCALAPPDATA% | tr -d '\r')")
    [[ -d $local_app_data ]] || fail "the prefix has no LOCALAPPDATA folder ($local_app_data)"
    install_dir="$local_app_data/Programs/TandomarDedarud"
    programs_dir="$local_app_data/Programs"
    [[ -d $programs_dir ]] && programs_existed=1
    [[ ! -e $install_dir ]] || fail "$install_dir exists before the install"

    step "msiexec /i the build's package, silently and without elevation"
    expect_msiexec 0 /i "$(windows_path "$BUILD_MSI")"
    [[ -f $install_dir/tandomar-native-host.exe ]] || fail "no .exe in $install_dir"
    cmp -- "$BUILD_PACKED_EXE" "$install_dir/tandomar-native-host.exe" ||
        fail "the installed .exe is not the build's"
    cmp -- "$BUILD_MANIFEST" "$install_dir/$HOST_NAME.json" ||
        fail "the installed manifest is not the build's"

    step "a package rebuilt at the same version is the same product"
    package rebuilt "$VERSION"
    local status
    status=$(msiexec_status "$WORK/msiexec-rebuilt.log" /i \
        "$(windows_path "$WORK/rebuilt/tandomar-native-host-$VERSION.msi")")
    [[ $status == 0 || $status == 1638 ]] || fail "msiexec /i the rebuilt package exited with $status"
    (($(installed_products) == 1)) || fail "$(installed_products) products installed, not one"

    step "registered for Chrome, Chromium and Edge"
    local registered manifest
    registered=$(check_registrations)
    manifest=$(linux_path "$registered")
    [[ $manifest -ef $install_dir/$HOST_NAME.json ]] ||
        fail "the registrations name $manifest, not the installed manifest"

    step "the registered host answers a handshake"
    check_handshake "$manifest" "$local_app_data"

    step "an upgrade to $NEXT_VERSION, signed, replaces it in place"
    make_certificate signer
    package upgrade "$NEXT_VERSION" signed
    expect_msiexec 0 /i "$(windows_path "$WORK/upgrade/tandomar-native-host-$NEXT_VERSION.msi")"
    cmp -- "$WORK/upgrade/tandomar-native-host.exe" "$install_dir/tandomar-native-host.exe" ||
        fail "the upgrade did not install its .exe"
    verify_signature "$install_dir/tandomar-native-host.exe" "$WORK/signer.pem" ||
        fail "the upgraded .exe does not verify"
    check_registrations >/dev/null
    check_handshake "$manifest" "$local_app_data"

    step "the older package is refused"
    expect_msiexec 1603 /i "$(windows_path "$BUILD_MSI")"
    cmp -- "$WORK/upgrade/tandomar-native-host.exe" "$install_dir/tandomar-native-host.exe" ||
        fail "the refused downgrade changed the installed .exe"

    step "msiexec /x leaves nothing behind"
    expect_msiexec 0 /x "$(windows_path "$WORK/upgrade/tandomar-native-host-$NEXT_VERSION.msi")"
    [[ ! -e $install_dir ]] || fail "$install_dir is still there: $(ls -A "$install_dir")"
    if ((!programs_existed)); then
        [[ ! -e $programs_dir ]] || fail "$programs_dir is still there"
    fi
    (($(installed_products) == 0)) || fail "a product is still registered"
    local key
    for key in "${REGISTRATION_KEYS[@]}" "$PRODUCT_KEY"; do
        ! registry_key_exists "$key" || fail "$key is still there"
    done
    [[ -f $local_app_data/Tandomar\ Dedarud/native-host/native-host-config.json ]] ||
        fail "the uninstall removed the configuration, which is not the package's"
}

main() {
    (($# >= 4)) || fail "usage: installer_test.sh (package|signatures|lifecycle) WORK_DIR WINDOWS_BUILD VERSION ..."
    local mode=$1 build
    WORK=$(realpath -m "$2")
    build=$(realpath "$3")
    VERSION=$4
    NEXT_VERSION=$(next_version "$VERSION")
    BUILD_EXE="$build/bin/tandomar-native-host.exe"
    BUILD_MANIFEST="$build/installer/$HOST_NAME.json"
    BUILD_MSI="$build/installer/tandomar-native-host-$VERSION.msi"
    [[ -f $BUILD_MSI ]] || fail "no $BUILD_MSI (is wixl installed?)"
    # A build given a certificate packs its signed copy of the .exe.
    BUILD_PACKED_EXE=$BUILD_EXE
    if [[ -f $build/installer/tandomar-native-host.exe ]]; then
        BUILD_PACKED_EXE="$build/installer/tandomar-native-host.exe"
    fi
    TEMPLATE="$(dirname "$WORK")/wine-installer-template"

    case $mode in
        package)
            (($# == 4)) || fail "usage: installer_test.sh package WORK_DIR WINDOWS_BUILD VERSION"
            start_afresh
            test_package
            ;;
        signatures)
            (($# == 4)) || fail "usage: installer_test.sh signatures WORK_DIR WINDOWS_BUILD VERSION"
            start_afresh
            test_signatures
            ;;
        lifecycle)
            (($# == 6)) ||
                fail "usage: installer_test.sh lifecycle WORK_DIR WINDOWS_BUILD VERSION HARNESS HANDSHAKE_PROGRAM"
            HARNESS=$5
            HANDSHAKE=$6
            # A run that was killed may have left its Wine processes behind.
            "$HARNESS" teardown "$WORK/wine" >/dev/null 2>&1 || true
            start_afresh
            test_lifecycle
            ;;
        *) fail "unknown test $mode" ;;
    esac
    step "passed"
}

start_afresh() {
    rm -rf -- "$WORK"
    mkdir -p -- "$WORK"
}

main "$@"
