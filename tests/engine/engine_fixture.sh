#!/bin/sh
# Prepares from the Linux side what the engine tests cannot make from inside
# Wine: a symbolic link inside a tree and drive K: over an empty folder.
#   engine_fixture.sh setup|cleanup <folder>
set -u
action=$1
dir=$2

undo() {
  if [ -n "${WINEPREFIX:-}" ] && [ -L "$WINEPREFIX/dosdevices/k:" ]; then rm -f "$WINEPREFIX/dosdevices/k:"; fi
  rm -rf "$dir"
}

case $action in
  setup)
    undo
    mkdir -p "$dir/linktarget" "$dir/linktree/sub" "$dir/drive"
    printf keep >"$dir/linktarget/keep.txt"
    printf x >"$dir/linktree/sub/file.txt"
    ln -s "$dir/linktarget" "$dir/linktree/link"
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX/dosdevices" ]; then
      ln -sfn "$dir/drive" "$WINEPREFIX/dosdevices/k:"
    fi
    ;;
  cleanup)
    undo
    ;;
esac
exit 0
