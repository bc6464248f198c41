#!/usr/bin/env bash
# Runs a command against a private X server: starts Xvfb on a display number
# that no other server uses (Xvfb picks it itself), a small window manager so
# that windows are placed, stacked and focused as on a desktop, then the
# command with DISPLAY set; both servers go when the command ends. The exit
# status is the command's.
#
#   scripts/with-xvfb.sh ctest --test-dir build -L gui
set -euo pipefail
if [ "$#" -eq 0 ]; then
    echo "usage: $0 command [args...]" >&2
    exit 2
fi

fifo_dir="$(mktemp -d)"
fifo="$fifo_dir/display"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" >"$fifo_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
wm_pid=""
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$fifo_dir"
}
trap cleanup EXIT

display=""
if ! read -r -t 30 display <"$fifo" || [ -z "$display" ]; then
    echo "with-xvfb: Xvfb did not start:" >&2
    cat "$fifo_dir/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$display"

if command -v openbox >/dev/null 2>&1; then
    openbox --sm-disable --config-file "$(dirname "$0")/openbox-rc.xml" >"$fifo_dir/wm.log" 2>&1 &
    wm_pid=$!
    # The window manager owns the screen once it has set its check window.
    # A window mapped before that is adopted later and reparented under the
    # program's feet (it then reads a wrong place of its own), so the command
    # waits for it: on a machine loaded by many parallel tests, each with
    # its own server and window manager, that can take seconds.
    wm_ready=""
    for _ in $(seq 1 1200); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
            wm_ready=1
            break
        fi
        sleep 0.05
    done
    if [ -z "$wm_ready" ]; then
        echo "with-xvfb: the window manager did not start:" >&2
        cat "$fifo_dir/wm.log" >&2
        exit 1
    fi
fi

set +e
"$@"
status=$?
set -e
exit "$status"
