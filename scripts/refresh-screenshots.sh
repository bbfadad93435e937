#!/usr/bin/env bash
# Redraws the pictures of what the local user sees in docs/ from the Windows
# build, under a Wine desktop of its own in Xvfb:
#   docs/consent-dialog.png    the consent box of a session request
#   docs/indicator-active.png  the indicator as a session starts
#   docs/indicator-paused.png  the same after a click on "Pause input"
#
#   scripts/refresh-screenshots.sh
#
# Builds the Windows test programs it needs; the Wine state lives in
# build/screenshots/wine and is torn down at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

die() {
    printf 'refresh-screenshots: %s\n' "$*" >&2
    exit 1
}

for tool in xdotool import; do
    command -v "$tool" >/dev/null || die "$tool is not installed (scripts/install-deps.sh --all)"
done

cmake --preset windows >/dev/null
cmake --build --preset windows --target indicator_probe consent_probe -j2

readonly probe="$PWD/build/windows/bin/indicator_probe.exe"
readonly consent_probe="$PWD/build/windows/bin/consent_probe.exe"
readonly state="$PWD/build/screenshots/wine"
readonly harness="$PWD/scripts/wine-harness.sh"

cleanup() {
    if [[ -n ${CONSENT_PID:-} ]]; then
        kill "$CONSENT_PID" 2>/dev/null || true
        wait "$CONSENT_PID" 2>/dev/null || true
    fi
    if [[ -n ${PROBE_PID:-} ]]; then
        echo exit >&"${PROBE[1]}" 2>/dev/null || true
        wait "$PROBE_PID" 2>/dev/null || true
    fi
    "$harness" teardown "$state"
}
trap cleanup EXIT

"$harness" setup "$state"
eval "$("$harness" env "$state")"

# Crops an X window, caption included, out of the whole screen:
#   shoot WINDOW FILE
shoot() {
    local WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    # Let Wine finish painting what just changed.
    sleep 1
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
    printf 'wrote %s\n' "$2"
}

mkdir -p docs

# The consent box first, alone on the desktop. The probe shows it for its
# sample request and writes one line per fact once the box is up; the
# picture taken, the box is answered No.
consent_lines="$state/consent-probe.out"
"$harness" exec "$state" --no-localappdata "$consent_probe" ask >"$consent_lines" 2>/dev/null &
CONSENT_PID=$!
for ((i = 0; i < 600; i++)); do
    grep -q '^foreground yes' "$consent_lines" && break
    sleep 0.1
done
grep -q '^foreground yes' "$consent_lines" || die "the consent box did not come up in front"
box=$(xdotool search --sync --onlyvisible --name 'Local consent required' | head -n 1)
xdotool mousemove 1000 800
shoot "$box" docs/consent-dialog.png
xdotool windowfocus --sync "$box" key n
wait "$CONSENT_PID" || die "the consent probe failed"
CONSENT_PID=
grep -q '^answer 7 consent no' "$consent_lines" || die "the consent box did not take No"

# The probe answers in lines; events ("event ...") come as they happen.
coproc PROBE { exec "$harness" exec "$state" --no-localappdata "$probe" 2>/dev/null; }

next_line() {
    local line
    IFS= read -r -t 60 line <&"${PROBE[0]}" || die "the indicator probe did not answer"
    printf '%s\n' "${line%$'\r'}"
}

ask() {
    printf '%s\n' "$1" >&"${PROBE[1]}"
    next_line
}

# Waits until the pause button reads $1.
wait_for_button() {
    local i line
    for ((i = 0; i < 100; i++)); do
        printf 'texts\n' >&"${PROBE[1]}"
        for _ in 1 2 3 4; do
            line=$(next_line)
            [[ $line == "button: $1" ]] && return 0
        done
        sleep 0.1
    done
    die "the button never read \"$1\""
}

[[ $(ask start) == ready ]] || die "the indicator did not start"
window=$(xdotool search --sync --name 'ACTIVE REMOTE SESSION' | head -n 1)
read -r _ origin_x origin_y < <(ask origin)
wait_for_button "Pause input"
shoot "$window" docs/indicator-active.png

# The middle of "Pause input" (client 300,116, 140 x 36); then the pointer
# goes out of the way.
xdotool mousemove $((origin_x + 370)) $((origin_y + 134)) click 1
xdotool mousemove 1000 800
[[ $(next_line) == "event Pause" ]] || die "the click did not pause"
wait_for_button "Resume input"
shoot "$window" docs/indicator-paused.png
