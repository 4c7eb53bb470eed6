#!/bin/sh
# Starts Movaro from the folder it was installed with, whatever the prefix: the programs and
# their data lie together in <prefix>/lib/movaro.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../lib/movaro/Movaro" "$@"
