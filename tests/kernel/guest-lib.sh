# Sourced by the scenarios, which run inside the guest as root (bash): the
# guest's services, the instrument daemon, the display and the tool, and the
# means to look at them from outside: the instrument's counts and dumps,
# the tool's windows (xdotool, xprop) and its open files. Every wait is
# bounded. Checks go to checks.txt and figures to figures.txt on the
# results share, one line each; the host counts them.
#
# /run/results/config, written by the host, sets KT17_BUILD (the tool's
# build directory), KT17_KERNEL (what prepare-kernel.sh left) and
# KT17_IMAGE (the application image built into the tool).
set -u
results=/run/results
. "$results/config"
scenario=$(basename "$0" .sh)
instrument_bin=$KT17_BUILD/tests/kernel/kt17-uhid-instrument
kt17ctl_bin=$KT17_BUILD/cli/kt17ctl
socket=/run/kt17-instrument.sock
tool_pid=
cut_short=
extra_sockets=   # the sockets of further instrument daemons, quit by finish
export LANG=C.UTF-8 DISPLAY=:1 XDG_RUNTIME_DIR=/run/user/0

# The main window's caption once the tool has found the instrument.
connect_caption="Прошивка версии F1.19 для квирон КТ-17"

# Command codes as frames.txt shows them (byte 24, hex).
code_read_options=13 code_erase=19 code_write_cells=3F code_write_block=44

log() { echo "[$(cut -d' ' -f1 /proc/uptime)] $*"; }

check() {  # check NAME COMMAND...: passes when the command succeeds
  local name=$1
  shift
  if "$@"; then
    echo "PASS $scenario: $name" >> "$results/checks.txt"
  else
    echo "FAIL $scenario: $name" >> "$results/checks.txt"
    log "FAIL: $name"
    return 1
  fi
}

# As check, but a failure ends the scenario: what follows depends on it.
require() {
  check "$@" && return 0
  log "the scenario cannot go on"
  cut_short=1
  finish
  exit 0
}

check_eq() {  # check_eq NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    echo "PASS $scenario: $1" >> "$results/checks.txt"
  else
    echo "FAIL $scenario: $1 (expected '$2', got '$3')" >> "$results/checks.txt"
    log "FAIL: $1 (expected '$2', got '$3')"
  fi
}

figure() { echo "$scenario $1 $2" >> "$results/figures.txt"; }

wait_until() {  # wait_until SECONDS COMMAND...: true once the command succeeds
  local deadline=$(( $(date +%s) + $1 ))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# --- the instrument ---
instrument() { "$instrument_bin" --socket "$socket" "$@"; }

count() {  # count KEY: one count of the instrument's status
  instrument status | tr ' ' '\n' | sed -n "s/^$1=//p"
}

# Dumps the instrument's record into DIR (created) and echoes DIR.
dump() {
  mkdir -p "$results/$1"
  instrument dump "$results/$1" > /dev/null && echo "$results/$1"
}

# Frames received after the first N (frames.txt lines: plug, ms, hex bytes).
frames_after() { tail -n "+$(( $2 + 1 ))" "$1/frames.txt"; }
codes_of() { awk '{ print substr($3, 49, 2) }'; }
count_code() { codes_of | grep -c "^$1\$" || true; }

flash_equals_image() {
  [ "$(stat -c %s "$1/flash.bin")" = 131072 ] && tail -c +24577 "$1/flash.bin" | cmp -s - "$KT17_IMAGE"
}
flash_differs_from_image() { ! flash_equals_image "$1"; }
summary_value() { sed -n "s/^$2=//p" "$1/summary.txt" | head -n 1; }
status_value() { head -n 1 "$1/summary.txt" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

# Block frames in order from 0x6000, 16 bytes apart, exactly COUNT of them.
blocks_in_order() {  # blocks_in_order COUNT < frames
  awk -v count="$1" -v code="$code_write_block" '
    substr($3, 49, 2) == code {
      if (substr($3, 3, 6) != sprintf("%06X", 24576 + 16 * seen)) bad = 1
      seen++
    }
    END { exit (bad || seen != count) }'
}

# Milliseconds from the options read that starts an update to the write of
# the firmware-state cell to 1 that ends it.
update_ms() {  # update_ms < frames
  awk -v opts="$code_read_options" -v cells="$code_write_cells" '
    substr($3, 49, 2) == opts && start == "" { start = $2 }
    substr($3, 49, 2) == cells && substr($3, 5, 4) == "00FE" && substr($3, 11, 2) == "01" && start != "" { end = $2 }
    END { if (end != "") print end - start; else print "none" }'
}

# --- the guest ---
start_services() {  # start_services [OPTION...]: the options go to the instrument daemon
  modprobe -a -d "$KT17_KERNEL/root" -S "$(cat "$KT17_KERNEL/version")" uhid hid-generic || return 1
  /lib/systemd/systemd-udevd --daemon || return 1
  udevadm settle -t 30 || return 1
  figure boot_s "$(cut -d' ' -f1 /proc/uptime)"
  start_instrument_daemon "$socket" instrument "$@"
}

# start_instrument_daemon SOCKET NAME [OPTION...]: an instrument daemon
# on SOCKET, its log NAME.log; talked to as instrument is, with socket set
# to SOCKET (socket=SOCKET instrument plug).
start_instrument_daemon() {
  local path=$1 name=$2
  shift 2
  "$instrument_bin" --socket "$path" "$@" > "$results/$name.log" 2>&1 &
  wait_until 20 test -S "$path"
}

# The hidraw node of the instrument, once udev has settled after a plug.
instrument_node() {
  local node
  for node in /sys/class/hidraw/hidraw*; do
    grep -qi '^HID_ID=0003:0000FF4D:0000F524$' "$node/device/uevent" 2>/dev/null && echo "/dev/${node##*/}"
  done
}

has_instrument_node() { [ -n "$(instrument_node)" ]; }

start_display() {
  # root's runtime directory, as logind makes it; the tool keeps its lock there.
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  Xvfb :1 -screen 0 1024x768x24 -nolisten tcp > "$results/xvfb.log" 2>&1 &
  wait_until 30 xdpyinfo > /dev/null 2>&1
}

# The unmodified tool, as a user starts it.
start_tool() {
  "$KT17_BUILD/app/kt17-updater" > "$results/tool.log" 2>&1 &
  tool_pid=$!
}

tool_running() { kill -0 "$tool_pid" 2> /dev/null; }

# hidraw handles the tool holds open (a node that went reads "(deleted)").
hidraw_handles() {
  local fd count=0
  for fd in /proc/"$tool_pid"/fd/*; do
    case "$(readlink "$fd" 2> /dev/null)" in /dev/hidraw*) count=$((count + 1)) ;; esac
  done
  echo "$count"
}
holds_no_hidraw() { [ "$(hidraw_handles)" = 0 ]; }
holds_hidraw() { [ "$(hidraw_handles)" -gt 0 ]; }

# --- the tool's windows ---
tool_windows() { xdotool search --onlyvisible --class '^kt17-updater$' 2> /dev/null; }
# The main window always has a caption; a box has none and no owner.
is_box() {
  [ -z "$(title_of "$1")" ] && ! xprop -id "$1" WM_TRANSIENT_FOR 2> /dev/null | grep -q 'window id'
}
main_window() {
  local window
  for window in $(tool_windows); do [ -n "$(title_of "$window")" ] && { echo "$window"; return; }; done
}
boxes() {
  local window
  for window in $(tool_windows); do is_box "$window" && echo "$window"; done
}
box_count() { boxes | grep -c . || true; }
has_box() { [ "$(box_count)" -gt 0 ]; }
has_no_box() { [ "$(box_count)" = 0 ]; }
# A window's title exactly as the tool set it (WM_NAME).
title_of() { xprop -id "$1" WM_NAME 2> /dev/null | sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p'; }
main_title() { local window; window=$(main_window); [ -n "$window" ] && title_of "$window"; }
title_is() { [ "$(main_title)" = "$1" ]; }

# The update button B1 (5, 5, 371 x 42 in the client area), clicked with
# the mouse; without a window manager the window is its client area.
click_update() {
  local window
  window=$(main_window)
  [ -n "$window" ] && xdotool mousemove --window "$window" 190 26 click 1
}

# OK on every open box, from the keyboard (OK is its default button).
dismiss_boxes() {
  local box
  for box in $(boxes); do
    xdotool windowfocus --sync "$box" && xdotool key Return
  done
  wait_until 20 has_no_box
}

finish() {
  [ -n "$tool_pid" ] && kill "$tool_pid" 2> /dev/null
  instrument quit > /dev/null 2>&1
  local other
  for other in $extra_sockets; do socket=$other instrument quit > /dev/null 2>&1; done
  log "scenario ended"
  [ -n "$cut_short" ] || echo done > "$results/finished"
}
