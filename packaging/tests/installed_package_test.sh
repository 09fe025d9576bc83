#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it into a temporary
# root and checks what a user gets: the FHS layout and the package fields,
# lintian, the desktop entry and metainfo validators, and the unpacked engine
# committing an edit with the script it finds beside itself.
# Usage: installed_package_test.sh BUILD_DIR DESKTOP_ENTRY METAINFO [TRAY_PROGRAM]
# (the two texts are the build tree's copies, checked when the package lacks them).
set -euo pipefail
build=$1 desktop_entry=$2 metainfo=$3 tray=${4:-}
id=dev.quenbydocs.desktop
package=quenby-docs-desktop

work=$(mktemp -d)
engine_pid=""
cleanup() {
  if [ -n "$engine_pid" ]; then
    kill "$engine_pid" 2>/dev/null || true
    wait "$engine_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

step() { printf '== %s\n' "$*"; }

step "package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not build the package"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
root=$work/root
dpkg-deb -x "$deb" "$root"

# The engine's commit cycle needs the shortest quiet time (30 s), so it runs
# while the static checks below go on.
step "unpacked engine: start"
home=$work/home
export_env=(env -i "PATH=/usr/bin:/bin" "HOME=$home" "XDG_CONFIG_HOME=$home/.config"
  "GIT_CONFIG_GLOBAL=$home/.gitconfig" "GIT_CONFIG_NOSYSTEM=1" "LANG=C.UTF-8" "TZ=UTC")
mkdir -p "$home/.config/$id"
: >"$home/.gitconfig"
git_() { "${export_env[@]}" git -c user.name=Teammate -c user.email=teammate@example.invalid "$@"; }
git_ init -q --bare -b main "$work/remote.git"
git_ clone -q "$work/remote.git" "$work/docs" 2>/dev/null
mkdir -p "$work/docs/.quenby"
echo "# Docs" >"$work/docs/README.md"
echo '[{"id": "release", "match": "release"}]' >"$work/docs/.quenby/triggers.json"
git_ -C "$work/docs" add -A
git_ -C "$work/docs" commit -q -m "Docs with one trigger"
git_ -C "$work/docs" push -q origin HEAD:main 2>/dev/null
git_ -C "$work/docs" branch -q --set-upstream-to=origin/main
cat >"$home/.config/$id/config.json" <<EOF
{
  "preferences": {"debounce_ms": 30000, "pull_interval_secs": 300, "run_on_startup": false,
                  "sync_mode": "auto", "invoke_url": "", "owner_name": "Package Test",
                  "owner_email": "package@example.invalid"},
  "projects": [{"id": "p-docs", "name": "Docs", "folder": "$work/docs", "github_repo": "acme/docs",
                "team": false, "cloud_project_id": ""}]
}
EOF
"${export_env[@]}" "$root/usr/bin/quenby-dade-engine" >"$work/engine.out" 2>"$work/engine.err" &
engine_pid=$!
engine_output() { printf -- '--- engine stdout\n%s\n--- engine stderr\n%s\n' \
  "$(cat "$work/engine.out")" "$(cat "$work/engine.err")"; }
wait_for 10 grep -q "^Quenby Dade engine: watching 1 folder linked in " "$work/engine.out" ||
  { engine_output; fail "the unpacked engine printed no first line"; }
# Edits before the folder is watched would go unseen.
watching() { grep -qs '^inotify wd:' /proc/"$engine_pid"/fdinfo/*; }
wait_for 10 watching || { engine_output; fail "the unpacked engine watches no folder"; }
printf '# Guide\n\nNext release: 0.2\n' >"$work/docs/guide.md"

step "layout"
top=$(cd "$root" && find . -mindepth 1 -maxdepth 1 | sort | tr '\n' ' ')
[ "$top" = "./usr " ] || fail "files outside /usr: $top"
expect=(usr/bin/quenby-dade-engine usr/share/quenby-dade/cli.js
  usr/share/doc/$package/copyright usr/share/doc/$package/changelog.gz
  usr/share/man/man1/quenby-dade-engine.1.gz)
if [ -n "$tray" ]; then
  expect+=(usr/bin/$tray usr/share/man/man1/$tray.1.gz
    usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml)
fi
for file in "${expect[@]}"; do
  [ -f "$root/$file" ] || fail "missing /$file"
done
for program in "$root"/usr/bin/*; do
  [ -x "$program" ] || fail "$program is not executable"
  if ldd "$program" | grep -q "not found"; then
    ldd "$program"
    fail "$program needs a library that is not installed"
  fi
done
if [ -n "$tray" ]; then
  icons=("$root"/usr/share/icons/hicolor/*/apps/$id.png)
  [ -f "${icons[0]}" ] || fail "no application icon under /usr/share/icons/hicolor"
  for icon in "${icons[@]}"; do
    folder=$(basename "$(dirname "$(dirname "$icon")")")
    # Width and height are the two big-endian words after the PNG signature and IHDR's start.
    read -r width height < <(od -An -tu1 -j16 -N8 "$icon" |
      awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "${width}x${height}" = "$folder" ] || fail "$icon is ${width}x${height}"
  done
  desktop_entry=$root/usr/share/applications/$id.desktop
  metainfo=$root/usr/share/metainfo/$id.metainfo.xml
  grep -qx "Exec=$tray %u" "$desktop_entry" || fail "the desktop entry does not start /usr/bin/$tray with the URL"
else
  [ ! -e "$root/usr/share/applications" ] || fail "a desktop entry without the tray program"
fi

step "package fields"
[ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "package name $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "0.1.0" ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
needed=(git nodejs libqt6core6)
if [ -n "$tray" ]; then
  # The other Qt 6 libraries come with these or straight from the linker's list.
  needed+=(libqt6widgets6 libqt6webenginewidgets6 libqt6webenginecore6-bin libbrotli1 libxcb1)
fi
for name in "${needed[@]}"; do
  grep -Eq "(^|, )$name( |,|$)" <<<"$depends" || fail "Depends lacks $name"
done
# The build needs every run-time package, so each name must be one installed here.
for name in $(sed -E 's/\([^)]*\)//g; s/[,|]/ /g' <<<"$depends"); do
  dpkg-query -W -f '${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' ||
    fail "Depends names $name, which is no package installed here"
done

step "lintian"
lintian --fail-on error --display-info --tag-display-limit 0 "$deb" >"$work/lintian.out" 2>&1 ||
  { cat "$work/lintian.out"; fail "lintian reports an error"; }
grep -v "running with root privileges" "$work/lintian.out" || true
grep -q '^E:' "$work/lintian.out" && fail "lintian reports an error"

step "desktop entry and metainfo"
validated=$(desktop-file-validate "$desktop_entry" 2>&1) || { echo "$validated"; fail "desktop-file-validate"; }
[ -z "$validated" ] || { echo "$validated"; fail "desktop-file-validate has remarks"; }
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"

if [ -n "$tray" ]; then
  # Without a display the tray program cannot open its window: once its
  # libraries are loaded and its context is built, it says so and ends.
  step "unpacked tray program without a display"
  set +e
  tray_output=$("${export_env[@]}" timeout 20 "$root/usr/bin/$tray" 2>&1)
  tray_status=$?
  set -e
  echo "exit $tray_status: $tray_output"
  [ "$tray_status" -ne 124 ] || fail "$tray kept running without a display"
  if grep -q "error while loading shared libraries" <<<"$tray_output"; then fail "$tray cannot load"; fi
  [ "$tray_status" -eq 1 ] && grep -q "^error while running Quenby Dade: " <<<"$tray_output" ||
    fail "$tray did not refuse the missing display with its one line"
fi

step "unpacked engine: the edit reaches the remote with the script's snapshot"
cycle_reported() { grep -Eq "Docs matched|Trigger evaluate failed" "$work/engine.out"; }
wait_for 90 cycle_reported && grep -q "Docs matched 1 trigger(s)" "$work/engine.out" ||
  { engine_output; fail "the unpacked engine reported no fired trigger"; }
pushed=$(git_ --git-dir="$work/remote.git" log -1 --format=%s --name-only main)
echo "$pushed"
# The snapshot is the script's own output; it goes in with the edit.
for expected in "quenby: sync local edits" guide.md .quenby/_var_snapshot.json; do
  grep -qx -- "$expected" <<<"$pushed" || { engine_output; fail "the pushed commit lacks $expected"; }
done
step "passed"
