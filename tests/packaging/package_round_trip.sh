#!/usr/bin/env bash
# package_round_trip.sh <deb> <run_installed.sh>: installs the package with
# dpkg, runs /usr/bin/lumidraw, removes the package and checks that nothing of
# it is left. It changes the machine, so it runs only as root in CI
# (LUMIDRAW_CI=1, set by .ci/run); elsewhere it reports itself skipped (77).
set -uo pipefail
deb=$1 runner=$2
if [ "$(id -u)" -ne 0 ] || [ "${LUMIDRAW_CI:-0}" != 1 ]; then
  echo "skipped: the package round trip runs only as root in CI"; exit 77
fi
if dpkg-query -W -f='${Status}' lumidraw 2>/dev/null | grep -q 'install ok installed'; then
  echo "skipped: a lumidraw package is installed already"; exit 77
fi
dpkg -i "$deb" || exit 1
status=0
[ "$(command -v lumidraw)" = /usr/bin/lumidraw ] || { echo "lumidraw is not /usr/bin/lumidraw"; status=1; }
"$runner" /usr/bin/lumidraw || status=1
dpkg -r lumidraw || status=1
for path in /usr/bin/lumidraw /usr/share/lumidraw /usr/share/applications/io.github.lumidraw.Lumidraw.desktop \
            /usr/share/metainfo/io.github.lumidraw.Lumidraw.metainfo.xml; do
  [ -e "$path" ] && { echo "left behind: $path"; status=1; }
done
exit $status
