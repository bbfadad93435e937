#!/usr/bin/env bash
# Runs our Windows programs under Wine for the tests.
#
#   wine-harness.sh setup    STATE_DIR
#   wine-harness.sh teardown STATE_DIR
#   wine-harness.sh env      STATE_DIR
#   wine-harness.sh exec     STATE_DIR (--localappdata LINUX_DIR | --no-localappdata) LINUX_EXE [ARGS...]
#
# A STATE_DIR holds one Wine prefix (built once, reused), one Xvfb and one
# persistent wineserver with its desktop process. `setup` is idempotent and
# cheap once everything runs; `exec` replaces itself with the Wine loader so
# the caller's pipes reach the program directly.
#
# WINE_HARNESS_TEMPLATE=DIR (optional): a ready prefix is kept in DIR and
# copied into new STATE_DIRs, which is much faster than building one.
#
# WINE_HARNESS_SCREEN=WIDTHxHEIGHTxDEPTH (optional): the Xvfb screen that
# `setup` starts, 1920x1080x24 unless given. A running Xvfb keeps its size.
#
# Every background process gets /dev/null or a log file as stdio: a caller
# reading our output through a pipe (ctest, the C++ harness) must see EOF
# when this script ends, and Wine hands a process's stderr on to everything
# it spawns.

set -euo pipefail

readonly WINE_LOADER=/usr/lib/wine/wine64
readonly WINE_SERVER_BIN=/usr/lib/wine/wineserver64
readonly WINE_FONT_DIR=/usr/share/wine/fonts
readonly WINE_OVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d'
# Bump when the prefix preparation below changes, so old prefixes get rebuilt.
readonly PREFIX_LAYOUT=1
readonly SCREEN="${WINE_HARNESS_SCREEN:-1920x1080x24}"

# 125 keeps our own failures apart from the exit codes of the programs we run.
die() {
    printf 'wine-harness: %s\n' "$*" >&2
    exit 125
}

usage() {
    cat >&2 <<'EOF'
usage: wine-harness.sh setup    STATE_DIR
       wine-harness.sh teardown STATE_DIR
       wine-harness.sh env      STATE_DIR
       wine-harness.sh exec     STATE_DIR (--localappdata LINUX_DIR | --no-localappdata) LINUX_EXE [ARGS...]
EOF
    exit 2
}

abs_path() {
    realpath -ms -- "$1"
}

# pid_running PIDFILE BINARY: the recorded pid is alive (not a zombie) and runs BINARY.
pid_running() {
    local pid stat
    [[ -s $1 ]] || return 1
    pid=$(<"$1")
    [[ $pid =~ ^[0-9]+$ ]] || return 1
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
    # Field 3 follows the parenthesised command name.
    stat=${stat##*) }
    [[ ${stat:0:1} != Z ]] || return 1
    [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == "$2" ]]
}

# kill_pidfile PIDFILE BINARY: stop that process if it is still ours, then forget it.
kill_pidfile() {
    local pid i
    if pid_running "$1" "$2"; then
        pid=$(<"$1")
        kill -TERM "$pid" 2>/dev/null || true
        for ((i = 0; i < 50; i++)); do
            pid_running "$1" "$2" || break
            sleep 0.1
        done
        if pid_running "$1" "$2"; then
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    rm -f -- "$1"
}

wine_env() {
    export WINEPREFIX="$STATE/prefix"
    export WINEARCH=win64
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="$WINE_OVERRIDES"
    export WINELOADER="$WINE_LOADER"
    # The loader ignores this and starts the -p0 wrapper when no server runs;
    # it is here for callers that want wineserver -k or -w on this prefix.
    export WINESERVER="$WINE_SERVER_BIN"
    if [[ -s $STATE/display ]]; then
        DISPLAY=":$(<"$STATE/display")"
        export DISPLAY
    fi
}

prefix_wanted() {
    printf '%s layout %s\n' "$("$WINE_LOADER" --version)" "$PREFIX_LAYOUT"
}

prefix_ready() {
    [[ -d $1/prefix && -f $1/prefix.ready && $(<"$1/prefix.ready") == "$(prefix_wanted)" ]]
}

# The settings only count once wineserver has flushed them to user.reg.
registry_ok() {
    awk '
        /^\[/ { in_x11 = ($0 ~ /^\[Software\\\\Wine\\\\X11 Driver\]/) }
        in_x11 && $0 == "\"Managed\"=\"N\"" { managed = 1 }
        in_x11 && $0 == "\"Decorated\"=\"N\"" { decorated = 1 }
        END { exit !(managed && decorated) }
    ' "$1/user.reg" 2>/dev/null
}

# Debian's Wine keeps the server directory under /tmp/<name>, named after the
# prefix's device and inode; once the server is gone only a lock file is left.
forget_server_dir() {
    local name d dev ino
    name=$(cat "$STATE/prefix/wineserver" 2>/dev/null || true)
    [[ $name =~ ^wine-[A-Za-z0-9]+$ ]] || return 0
    read -r dev ino < <(stat -c '%d %i' "$STATE/prefix" 2>/dev/null) || return 0
    d=$(printf '/tmp/%s/server-%x-%x' "$name" "$dev" "$ino")
    if [[ -d $d && ! -e $d/socket ]]; then
        rm -f -- "$d/lock"
        rmdir -- "$d" 2>/dev/null || true
    fi
    rmdir -- "/tmp/$name" 2>/dev/null || true
}

# Stops every Wine process of the prefix; the registry gets flushed on the way.
stop_wine() {
    if [[ -d $STATE/prefix ]]; then
        "$WINE_SERVER_BIN" -k >/dev/null 2>&1 9>&- || true
    fi
    kill_pidfile "$STATE/wineserver.pid" "$WINE_SERVER_BIN"
    rm -f -- "$STATE/desktop.pid"
    forget_server_dir
}

ensure_xvfb() {
    local xvfb pid i
    xvfb=$(readlink -f "$(command -v Xvfb)") || die "Xvfb is not installed"
    XVFB_STARTED=0
    if pid_running "$STATE/xvfb.pid" "$xvfb" && [[ -s $STATE/display ]]; then
        return
    fi
    kill_pidfile "$STATE/xvfb.pid" "$xvfb"
    rm -f -- "$STATE/display" "$STATE/display.tmp"
    # Without job control the background child is no group leader, so setsid
    # does not fork and $! is Xvfb itself.
    setsid "$xvfb" -displayfd 3 -screen 0 "$SCREEN" -nolisten tcp -noreset \
        3>"$STATE/display.tmp" </dev/null >>"$STATE/xvfb.log" 2>&1 9>&- &
    pid=$!
    echo "$pid" >"$STATE/xvfb.pid"
    # Xvfb writes the display number once it accepts clients.
    for ((i = 0; i < 300; i++)); do
        if [[ $(tail -c 1 "$STATE/display.tmp" 2>/dev/null | od -An -c) == *'\n'* ]]; then
            break
        fi
        kill -0 "$pid" 2>/dev/null || die "Xvfb exited early, see $STATE/xvfb.log"
        sleep 0.05
    done
    local num
    num=$(head -n 1 "$STATE/display.tmp" 2>/dev/null || true)
    [[ $num =~ ^[0-9]+$ ]] || die "Xvfb reported no display, see $STATE/xvfb.log"
    pid_running "$STATE/xvfb.pid" "$xvfb" || die "lost track of the Xvfb process"
    echo "$num" >"$STATE/display"
    rm -f -- "$STATE/display.tmp"
    XVFB_STARTED=1
}

build_prefix() {
    local log="$STATE/prefix.log" fonts
    : >"$log"
    "$WINE_LOADER" wineboot -i </dev/null >>"$log" 2>&1 9>&- ||
        die "wineboot failed, see $log"
    # No window manager runs: managed windows wait 2 s in every DestroyWindow
    # and undecorated ones are what we draw anyway.
    "$WINE_LOADER" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
        </dev/null >>"$log" 2>&1 9>&- || die "reg add failed, see $log"
    "$WINE_LOADER" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f \
        </dev/null >>"$log" 2>&1 9>&- || die "reg add failed, see $log"
    # Should winedbg ever run, it must not sit on a crash dialog nobody can click.
    "$WINE_LOADER" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        </dev/null >>"$log" 2>&1 9>&- || die "reg add failed, see $log"
    # Debian's Wine does not look in its own font directory.
    fonts="$STATE/prefix/drive_c/windows/Fonts"
    mkdir -p -- "$fonts"
    cp -f -- "$WINE_FONT_DIR"/* "$fonts/"
    # Let the short-lived server exit on its own; that writes user.reg.
    "$WINE_SERVER_BIN" -w >>"$log" 2>&1 9>&- || true
}

copy_template() {
    cp -a -- "$TEMPLATE/prefix" "$STATE/prefix.tmp"
    # Debian's Wine keeps the name of its socket directory here; let it pick a new one.
    rm -f -- "$STATE/prefix.tmp/wineserver"
    mv -- "$STATE/prefix.tmp" "$STATE/prefix"
}

publish_template() {
    mkdir -p -- "$TEMPLATE"
    (
        exec 8>"$TEMPLATE/lock"
        flock -w 600 8 || exit 0
        prefix_ready "$TEMPLATE" && exit 0
        rm -rf -- "$TEMPLATE/prefix" "$TEMPLATE/prefix.tmp.$$" "$TEMPLATE/prefix.ready"
        cp -a -- "$STATE/prefix" "$TEMPLATE/prefix.tmp.$$"
        rm -f -- "$TEMPLATE/prefix.tmp.$$/wineserver"
        mv -- "$TEMPLATE/prefix.tmp.$$" "$TEMPLATE/prefix"
        prefix_wanted >"$TEMPLATE/prefix.ready"
    ) 9>&- || printf 'wine-harness: could not fill %s\n' "$TEMPLATE" >&2
}

ensure_prefix() {
    prefix_ready "$STATE" && return
    rm -f -- "$STATE/prefix.ready"
    stop_wine
    rm -rf -- "$STATE/prefix" "$STATE/prefix.tmp"
    local copied=0
    if [[ -n $TEMPLATE && -d $TEMPLATE ]]; then
        if (
            exec 8>"$TEMPLATE/lock"
            flock -s -w 600 8 && prefix_ready "$TEMPLATE" && copy_template
        ) 9>&-; then
            copied=1
        else
            rm -rf -- "$STATE/prefix" "$STATE/prefix.tmp"
        fi
    fi
    if ((!copied)); then
        build_prefix
    fi
    registry_ok "$STATE/prefix" ||
        die "X11 Driver settings did not reach $STATE/prefix/user.reg"
    prefix_wanted >"$STATE/prefix.ready"
    if [[ -n $TEMPLATE ]] && ((!copied)); then
        publish_template
    fi
}

ensure_server() {
    if pid_running "$STATE/wineserver.pid" "$WINE_SERVER_BIN"; then
        return
    fi
    # A server we did not start (an interrupted run) would make ours give up.
    stop_wine
    setsid "$WINE_SERVER_BIN" -f -p </dev/null >>"$STATE/wineserver.log" 2>&1 9>&- &
    echo "$!" >"$STATE/wineserver.pid"
    # A Wine process started before the socket exists would start a server
    # of its own, and ours would then give up.
    local i
    for ((i = 0; i < 100; i++)); do
        server_listening && return
        pid_running "$STATE/wineserver.pid" "$WINE_SERVER_BIN" ||
            die "wineserver did not start, see $STATE/wineserver.log"
        sleep 0.1
    done
    die "wineserver did not open its socket, see $STATE/wineserver.log"
}

# True once the prefix's server socket exists (see forget_server_dir).
server_listening() {
    local name dev ino
    name=$(cat "$STATE/prefix/wineserver" 2>/dev/null || true)
    [[ $name =~ ^wine-[A-Za-z0-9]+$ ]] || return 1
    read -r dev ino < <(stat -c '%d %i' "$STATE/prefix" 2>/dev/null) || return 1
    [[ -S $(printf '/tmp/%s/server-%x-%x/socket' "$name" "$dev" "$ino") ]]
}

# The first Wine process starts services.exe and friends, which keep its stderr.
start_services() {
    "$WINE_LOADER" cmd /c exit </dev/null >/dev/null 2>/dev/null 9>&- ||
        die "wine64 cmd /c exit failed in $WINEPREFIX"
    pid_running "$STATE/wineserver.pid" "$WINE_SERVER_BIN" ||
        die "wineserver did not stay up, see $STATE/wineserver.log"
}

desktop_shown() {
    xwininfo -display "$DISPLAY" -root -children 2>/dev/null | grep -q '("explorer\.exe" '
}

# A program creating the first window would otherwise spawn explorer.exe
# itself, and explorer would hold that program's stderr open for a second
# after it exits. A desktop started here lives as long as the wineserver.
ensure_desktop() {
    local i
    if ((!XVFB_STARTED)) && pid_running "$STATE/desktop.pid" "$WINE_LOADER"; then
        return
    fi
    rm -f -- "$STATE/desktop.pid"
    setsid "$WINE_LOADER" explorer /desktop </dev/null >/dev/null 2>&1 9>&- &
    echo "$!" >"$STATE/desktop.pid"
    if ! command -v xwininfo >/dev/null; then
        sleep 1
        return
    fi
    for ((i = 0; i < 300; i++)); do
        desktop_shown && return
        pid_running "$STATE/desktop.pid" "$WINE_LOADER" ||
            die "explorer /desktop exited early"
        sleep 0.05
    done
    die "explorer /desktop did not come up on $DISPLAY"
}

cmd_setup() {
    mkdir -p -- "$STATE"
    exec 9>"$STATE/lock"
    flock -w 900 9 || die "timed out waiting for the lock on $STATE"
    wine_env
    ensure_xvfb
    DISPLAY=":$(<"$STATE/display")"
    export DISPLAY
    ensure_prefix
    # Wine processes started for the old display cannot use the new one.
    if ((XVFB_STARTED)); then
        stop_wine
    fi
    ensure_server
    start_services
    ensure_desktop
}

cmd_teardown() {
    local xvfb
    [[ -d $STATE ]] || return 0
    exec 9>"$STATE/lock"
    flock -w 120 9 || true
    wine_env
    stop_wine
    xvfb=$(readlink -f "$(command -v Xvfb)" 2>/dev/null || echo /usr/bin/Xvfb)
    kill_pidfile "$STATE/xvfb.pid" "$xvfb"
    rm -f -- "$STATE/display" "$STATE/display.tmp"
    return 0
}

quote() {
    printf "'%s'" "${1//\'/\'\\\'\'}"
}

cmd_env() {
    [[ -s $STATE/display ]] || die "$STATE is not set up (run setup first)"
    wine_env
    local var
    for var in WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES WINELOADER WINESERVER DISPLAY; do
        printf 'export %s=%s\n' "$var" "$(quote "${!var}")"
    done
}

# Everything after `cmd /c` is parsed by cmd.exe, and Wine quotes any argument
# holding blanks; so refuse what would be split, quoted or interpreted.
check_word() {
    local what=$1 value=$2 LC_ALL=C
    if [[ $value == *[[:space:]]* ]]; then
        die "$what contains whitespace, which cannot pass through cmd.exe: $value"
    fi
    if [[ $value == *[^\ -~]* ]]; then
        die "$what contains control or non-ASCII characters: $value"
    fi
    if [[ $value == *[\"\&\|\<\>^%]* ]]; then
        die "$what contains a character cmd.exe would interpret (\" & | < > ^ %): $value"
    fi
}

check_path() {
    local what=$1 value=$2
    check_word "$what" "$value"
    if [[ $value == *[\\:*?]* ]]; then
        die "$what contains a character invalid in Windows paths (\\ : * ?): $value"
    fi
}

to_windows() {
    local p=${1//\//\\}
    printf 'Z:%s' "$p"
}

cmd_exec() {
    (($# >= 1)) || usage
    local mode=$1 dir='' exe win_exe set_arg xvfb
    shift
    case $mode in
        --localappdata)
            (($# >= 1)) || usage
            dir=$(abs_path "$1")
            shift
            check_path "LOCALAPPDATA directory" "$dir"
            ;;
        --no-localappdata) ;;
        *) usage ;;
    esac
    (($# >= 1)) || usage
    exe=$(abs_path "$1")
    shift
    [[ -f $exe ]] || die "no such program: $exe"
    check_path "program path" "$exe"
    # cmd.exe also splits the command name at these.
    if [[ $exe == *[,\;=\(\)]* ]]; then
        die "program path contains , ; = or parentheses, which cmd.exe splits at: $exe"
    fi
    local arg
    for arg in "$@"; do
        check_word "argument" "$arg"
    done

    prefix_ready "$STATE" || die "$STATE has no ready prefix (run setup first)"
    [[ -s $STATE/display ]] || die "$STATE has no display (run setup first)"
    xvfb=$(readlink -f "$(command -v Xvfb)" 2>/dev/null || echo /usr/bin/Xvfb)
    pid_running "$STATE/xvfb.pid" "$xvfb" || die "Xvfb of $STATE is not running (run setup first)"
    # Without our server the loader would start one holding the caller's stderr.
    pid_running "$STATE/wineserver.pid" "$WINE_SERVER_BIN" ||
        die "wineserver of $STATE is not running (run setup first)"

    wine_env
    win_exe=$(to_windows "$exe")
    # Wine ignores LOCALAPPDATA from the Unix environment, so cmd.exe sets it.
    # Each piece is its own argument; no space before && keeps the value exact.
    if [[ -n $dir ]]; then
        set_arg="LOCALAPPDATA=$(to_windows "$dir")&&"
    else
        set_arg='LOCALAPPDATA=&&'
    fi
    exec "$WINE_LOADER" cmd /c set "$set_arg" "$win_exe" "$@"
}

main() {
    (($# >= 2)) || usage
    local command=$1
    [[ -n $2 ]] || usage
    STATE=$(abs_path "$2")
    TEMPLATE=${WINE_HARNESS_TEMPLATE:-}
    if [[ -n $TEMPLATE ]]; then
        TEMPLATE=$(abs_path "$TEMPLATE")
    fi
    XVFB_STARTED=0
    shift 2
    case $command in
        setup) (($# == 0)) || usage; cmd_setup ;;
        teardown) (($# == 0)) || usage; cmd_teardown ;;
        env) (($# == 0)) || usage; cmd_env ;;
        exec) cmd_exec "$@" ;;
        *) usage ;;
    esac
}

main "$@"
