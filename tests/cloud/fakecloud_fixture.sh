#!/bin/sh
# Starts and stops the fake cloud server around the cloud tests. The server
# picks a free loopback port and writes it to <folder>/port.
#   fakecloud_fixture.sh start|stop <folder> <server script>
set -u
action=$1
dir=$2

stop() {
  if [ -f "$dir/pid" ]; then kill "$(cat "$dir/pid")" 2>/dev/null; fi
  rm -rf "$dir"
}

case $action in
  start)
    stop
    mkdir -p "$dir"
    python3 "$3" "$dir" >/dev/null 2>&1 </dev/null &
    echo $! >"$dir/pid"
    i=0
    while [ ! -f "$dir/port" ]; do
      i=$((i + 1))
      if [ $i -gt 1200 ]; then echo "fake cloud server did not start"; exit 1; fi
      sleep 0.05
    done
    ;;
  stop)
    stop
    ;;
esac
exit 0
