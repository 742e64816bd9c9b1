#!/bin/sh
# Makes from the Linux side what the setup tests cannot make inside Wine: a
# folder tree holding a symbolic link to a folder outside it.
#   setup_fixture.sh setup|cleanup <folder>
set -u
dir=$2
rm -rf "$dir"
if [ "$1" = setup ]; then
  mkdir -p "$dir/linktarget" "$dir/linktree/sub"
  printf keep >"$dir/linktarget/keep.txt"
  printf x >"$dir/linktree/sub/file.txt"
  ln -s "$dir/linktarget" "$dir/linktree/link"
fi
exit 0
