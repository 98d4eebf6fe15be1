# A pair benchmark straight over hidraw; then the tool finds the
# instrument, runs a whole update, notices an unplug and finds the replug.
. "$(dirname "$0")/../guest-lib.sh"

require "guest services and the instrument daemon start" start_services
instrument plug > /dev/null
require "the instrument appears as a hidraw node" wait_until 30 has_instrument_node
node=$(instrument_node)

log "pair benchmark on $node"
bench=$("$KT17_BUILD/tests/kernel/kt17-hidraw-pair-bench" "$node" 2000)
check "every set+get pair of the benchmark is answered right" test $? = 0
log "$bench"
for key in median_us p99_us; do figure "pair_$key" "$(echo "$bench" | tr ' ' '\n' | sed -n "s/^$key=//p")"; done

require "the display starts" start_display
start_tool
require "the tool shows the instrument (serial, then version read)" instrument wait shown=1 120
check "the tool's window carries the connect caption" wait_until 20 title_is "$connect_caption"
check "the tool holds the instrument's node open" holds_hidraw
check "no box is open before the update" has_no_box
before=$(count frames)

log "update"
click_update
require "the update starts with an erase" instrument wait erases=1 60
require "the update ends with the firmware marked valid" instrument wait cell254=1 300
after=$(dump after-update)
frames_after "$after" "$before" > "$results/update-frames.txt"
check "the instrument took every block exactly once, in order" blocks_in_order 6656 < "$results/update-frames.txt"
check_eq "one erase during the update" 1 "$(count_code "$code_erase" < "$results/update-frames.txt")"
check "the flash holds the image" flash_equals_image "$after"
check_eq "the boot area is untouched" 1 "$(summary_value "$after" boot_intact)"
check_eq "the firmware-state cell went 0x88, then 1" " 254:136 254:1" "$(summary_value "$after" cell_writes)"
check "no box after a whole update" has_no_box
figure update_ms "$(update_ms < "$results/update-frames.txt")"

log "unplug"
instrument unplug > /dev/null
check "the tool closes its handles on the unplugged node" wait_until 30 holds_no_hidraw
check "the tool goes on running" tool_running
check "no box after the unplug" has_no_box
unplugged=$(count frames)

log "replug"
instrument plug > /dev/null
require "the tool finds the replugged instrument and shows it" instrument wait shown=1 120
check "the tool holds the new node open" holds_hidraw
check_eq "the window still carries the connect caption" "$connect_caption" "$(main_title)"
replugged=$(dump after-replug)
frames_after "$replugged" "$unplugged" > "$results/replug-frames.txt"
check_eq "no frame reached the instrument while it was away" 0 \
  "$(awk '$1 != 2' "$results/replug-frames.txt" | grep -c . || true)"
check_eq "nothing is written after the replug (no block, erase or cell write)" 0 \
  "$(codes_of < "$results/replug-frames.txt" | grep -cE "^($code_write_block|$code_erase|$code_write_cells)\$" || true)"
check "the flash still holds the image" flash_equals_image "$replugged"
finish
