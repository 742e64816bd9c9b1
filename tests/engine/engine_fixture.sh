#!/bin/sh
# Prepares from the Linux side what the engine tests cannot make from inside
# Wine: a 2 MB volume that fills up (tmpfs, when mounting is permitted), a
# symbolic link inside a tree, drive K: over an empty folder and drive J:
# over the small volume.
#   engine_fixture.sh setup|cleanup <folder>
set -u
action=$1
dir=$2

undo() {
  if grep -qs " $dir/fullvol " /proc/mounts; then umount "$dir/fullvol"; fi
  if [ -n "${WINEPREFIX:-}" ] && [ -L "$WINEPREFIX/dosdevices/k:" ]; then rm -f "$WINEPREFIX/dosdevices/k:"; fi
  if [ -n "${WINEPREFIX:-}" ] && [ -L "$WINEPREFIX/dosdevices/j:" ]; then rm -f "$WINEPREFIX/dosdevices/j:"; fi
  rm -rf "$dir"
}

case $action in
  setup)
    undo
    mkdir -p "$dir/fullvol" "$dir/linktarget" "$dir/linktree/sub" "$dir/drive"
    mount -t tmpfs -o size=2m bbfullvol "$dir/fullvol" 2>/dev/null ||
      echo "engine fixture: no small volume (mounting is not permitted here)"
    printf keep >"$dir/linktarget/keep.txt"
    printf x >"$dir/linktree/sub/file.txt"
    ln -s "$dir/linktarget" "$dir/linktree/link"
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX/dosdevices" ]; then
      ln -sfn "$dir/drive" "$WINEPREFIX/dosdevices/k:"
      ln -sfn "$dir/fullvol" "$WINEPREFIX/dosdevices/j:"
    fi
    ;;
  cleanup)
    undo
    ;;
esac
exit 0
