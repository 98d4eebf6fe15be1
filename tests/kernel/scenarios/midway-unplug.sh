# Two updates cut short by an unplug, one between a block's set and its get,
# one right after the get, each followed by a replug; then a third update
# that completes.
. "$(dirname "$0")/../guest-lib.sh"

# Blocks of the first and second update before the unplug.
between_set_and_get=3000
after_get=2000

require "guest services and the instrument daemon start" start_services
instrument plug > /dev/null
require "the display starts" start_display
start_tool
require "the tool shows the instrument" instrument wait shown=1 120

# unplug_midway N POINT NAME: an update that loses the instrument after N
# blocks, and the replug after it; leaves no box open.
unplug_midway() {
  local blocks=$1 point=$2 name=$3 frames_before blocks_before erases_before dir
  frames_before=$(count frames)
  blocks_before=$(count blocks)
  instrument unplug-at "$blocks" "$point" > /dev/null
  log "update, unplugged after the $point of block $blocks"
  erases_before=$(count erases)
  click_update
  require "$name: the update starts with an erase" instrument wait erases=$((erases_before + 1)) 60
  require "$name: the unplug comes" instrument wait plugged=0 300
  check "$name: the tool closes its handles on the unplugged node" wait_until 30 holds_no_hidraw
  dir=$(dump "$name")
  frames_after "$dir" "$frames_before" > "$results/$name-frames.txt"
  check_eq "$name: the instrument took $blocks blocks" "$((blocks_before + blocks))" "$(status_value "$dir" blocks)"
  check_eq "$name: the last frame received is that block's" \
    "$(printf '%06X' $((0x6000 + 16 * (blocks - 1))))" "$(tail -n 1 "$results/$name-frames.txt" | awk '{ print substr($3, 3, 6) }')"
  check_eq "$name: the firmware-state cell stays at 0x88" 136 "$(status_value "$dir" cell254)"
  check "$name: the flash does not hold the image" flash_differs_from_image "$dir"
  check_eq "$name: the boot area is untouched" 1 "$(summary_value "$dir" boot_intact)"
  if [ "$point" = set ]; then
    # The block's get fails on the dead node before the removal is seen, so
    # the sum test meets a stale answer.
    check "$name: the write failure box comes (empty caption, no owner)" wait_until 30 has_box
    check_eq "$name: the box's caption is empty" "" "$(title_of "$(boxes | head -n 1)")"
  fi
  check "$name: the tool goes on running" tool_running

  instrument plug > /dev/null
  require "$name: the tool finds the replugged instrument" instrument wait shown=1 120
  dir=$(dump "$name-replugged")
  check_eq "$name: nothing is written after the replug" 0 \
    "$(frames_after "$dir" "$frames_before" | awk '$1 == '"$(status_value "$dir" plugs)" | codes_of |
       grep -cE "^($code_write_block|$code_erase|$code_write_cells)\$" || true)"
  check_eq "$name: the cell is still 0x88 after the replug" 136 "$(status_value "$dir" cell254)"
  require "$name: the boxes close with OK" dismiss_boxes
}

unplug_midway "$between_set_and_get" set between-set-and-get
unplug_midway "$after_get" get after-get

log "update after the replug"
frames_before=$(count frames)
erases_before=$(count erases)
click_update
require "the third update starts with an erase" instrument wait erases=$((erases_before + 1)) 60
require "the third update ends with the firmware marked valid" instrument wait cell254=1 300
dir=$(dump after-update)
frames_after "$dir" "$frames_before" > "$results/update-frames.txt"
check_eq "the third update reads the options, then erases, before any block" "$code_read_options $code_erase" \
  "$(codes_of < "$results/update-frames.txt" | grep -E "^($code_read_options|$code_erase|$code_write_block)\$" | head -n 2 | tr '\n' ' ' | sed 's/ $//')"
check "the third update wrote every block exactly once, in order" blocks_in_order 6656 < "$results/update-frames.txt"
check "the flash holds the image" flash_equals_image "$dir"
check_eq "the boot area is untouched" 1 "$(summary_value "$dir" boot_intact)"
check_eq "the firmware-state cell is 1" 1 "$(status_value "$dir" cell254)"
check "no box after the whole update" has_no_box
figure update_ms "$(update_ms < "$results/update-frames.txt")"
finish
