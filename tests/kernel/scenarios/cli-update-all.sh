# kt17ctl update --all with two instruments in the guest: both updated at
# once, each on a thread of its own; each ends holding the image with the
# firmware marked valid, and kt17ctl says so in its exit code and its JSON
# events.
. "$(dirname "$0")/../guest-lib.sh"

second_socket=/run/kt17-instrument-2.sock
second() { socket=$second_socket instrument "$@"; }  # a command to the second daemon
# The serial numbers as kt17ctl shows them (last bytes 0x01 and 0x02).
first_serial=21436587A9CBED0F10325410
second_serial=21436587A9CBED0F10325420

two_nodes() { [ "$(instrument_node | grep -c .)" = 2 ]; }
events() { jq -c "select(.event == \"$1\")" "$results/update.jsonl"; }
# path of the instrument whose start event carries serial
path_of() { events start | jq -r --arg serial "$1" 'select(.serial == $serial) | .path'; }

require "guest services and the first instrument daemon start" start_services --serial-end 1
extra_sockets=$second_socket
require "the second instrument daemon starts" start_instrument_daemon "$second_socket" instrument-2 --serial-end 2
instrument plug > /dev/null
second plug > /dev/null
require "both instruments appear as hidraw nodes" wait_until 30 two_nodes
udevadm settle -t 30

log "kt17ctl list"
"$kt17ctl_bin" list --json > "$results/list.jsonl" 2> "$results/list.err"
check_eq "kt17ctl list exits with success" 0 "$?"
check_eq "kt17ctl list shows both instruments, valid firmware F1.19" \
  "$first_serial valid F1.19 $second_serial valid F1.19" \
  "$(jq -r 'select(.event == "instrument") | "\(.serial) \(.state) \(.version)"' "$results/list.jsonl" | sort | tr '\n' ' ' | sed 's/ $//')"
first_frames=$(count frames)
second_frames=$(socket=$second_socket count frames)

log "kt17ctl update --all"
started=$(date +%s%N)
timeout 400 "$kt17ctl_bin" update --all --json > "$results/update.jsonl" 2> "$results/update.err"
code=$?
took_ms=$(( ($(date +%s%N) - started) / 1000000 ))
check_eq "kt17ctl update --all exits with success" 0 "$code"
check_eq "the summary: two instruments, both updated, exit code 0" '{"instruments":2,"succeeded":2,"exit_code":0}' \
  "$(events summary | jq -c '{instruments, succeeded, exit_code}')"
check_eq "one start event per instrument, with its serial" "$first_serial $second_serial" \
  "$(events start | jq -r .serial | sort | tr '\n' ' ' | sed 's/ $//')"
first_path=$(path_of "$first_serial")
second_path=$(path_of "$second_serial")
check "the two instruments have paths of their own" test -n "$first_path" -a -n "$second_path" -a "$first_path" != "$second_path"
# The other's progress comes between one's first and last: the updates ran at once.
check "the updates ran at once (their progress events interleave)" \
  jq -n -e --arg a "$first_path" --arg b "$second_path" '
    [inputs | select(.event == "progress")] as $p
    | ([$p | to_entries[] | select(.value.path == $a) | .key]) as $ia
    | ([$p | to_entries[] | select(.value.path == $b) | .key]) as $ib
    | ($ia | length) > 0 and ($ib | length) > 0
      and ($ib | any(. > $ia[0] and . < $ia[-1])) and ($ia | any(. > $ib[0] and . < $ib[-1]))' \
  "$results/update.jsonl" > /dev/null

# judge NAME PATH FRAMES_BEFORE: what one instrument received, holds, and kt17ctl said of it.
judge() {
  local name=$1 path=$2 before=$3 dir
  dir=$(dump "$name-after-update")
  frames_after "$dir" "$before" > "$results/$name-update-frames.txt"
  check_eq "$name: its end event says success, 6656 blocks, exit code 0" 'success null 0 6656' \
    "$(events end | jq -r --arg p "$path" 'select(.path == $p) | "\(.outcome) \(.reason) \(.exit_code) \(.blocks)"')"
  check_eq "$name: its status after the update: valid firmware" 'valid 1' \
    "$(events status | jq -r --arg p "$path" 'select(.path == $p) | "\(.state) \(.state_value)"')"
  check_eq "$name: its progress reaches 100 %" 100 \
    "$(events progress | jq -r --arg p "$path" 'select(.path == $p) | .percent' | tail -n 1)"
  check_eq "$name: the update reads the options, then erases, before any block" "$code_read_options $code_erase" \
    "$(codes_of < "$results/$name-update-frames.txt" | grep -E "^($code_read_options|$code_erase|$code_write_block)\$" |
       head -n 2 | tr '\n' ' ' | sed 's/ $//')"
  check "$name: the instrument took every block exactly once, in order" blocks_in_order 6656 < "$results/$name-update-frames.txt"
  check "$name: the flash holds the image" flash_equals_image "$dir"
  check_eq "$name: the boot area is untouched" 1 "$(summary_value "$dir" boot_intact)"
  check_eq "$name: the firmware-state cell went 0x88, then 1" " 254:136 254:1" "$(summary_value "$dir" cell_writes)"
  check_eq "$name: the firmware-state cell is 1" 1 "$(status_value "$dir" cell254)"
  figure "${name}_update_ms" "$(update_ms < "$results/$name-update-frames.txt")"
}
judge first "$first_path" "$first_frames"
socket=$second_socket judge second "$second_path" "$second_frames"
figure update_all_wall_ms "$took_ms"
finish
