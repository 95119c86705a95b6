#!/usr/bin/env bash
# Installs Tullo the two ways users get it and runs the installed programs from there.
#
#   install_test.sh prefix BUILD_DIR SOURCE_DIR VERSION CMAKE CPACK
#       `cmake --install BUILD_DIR --prefix TMP`, then checks the layout, the desktop entry,
#       the man pages and the service unit, and plays the installed game headless.
#   install_test.sh deb BUILD_DIR SOURCE_DIR VERSION CMAKE CPACK
#       builds both Debian packages with cpack, checks their control data and contents, has
#       lintian check them (no error, no warning), installs, removes and purges them with dpkg
#       in a scratch root (dpkg --root, maintainer scripts included) and runs the programs
#       installed there.
#
# Everything happens in a fresh temporary folder that is removed afterwards. Exits non-zero
# with a message naming the failed check.
set -euo pipefail

mode=$1 build_dir=$2 source_dir=$3 version=$4 cmake=$5 cpack=$6

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tullo-install-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

expect_file() {
    [[ -f $1 ]] || fail "$1 is missing from the installed tree"
}

expect_executable() {
    [[ -f $1 && -x $1 ]] || fail "$1 is missing or not executable"
}

# The game from BIN_DIR must find its assets in ASSETS_DIR (not in the source tree, which
# the build also knows about), start the real scene and pass a tiny script.
check_game_runs() {
    local bin_dir=$1 assets_dir=$2
    local script=$scratch/check.txt
    cat >"$script" <<'EOF'
# A fresh game: the starting coins are saved and shown on the top bar.
wait 1
expect pref COINS 300
expect text @Tullo.coins_txt "300"
quit
EOF
    # An address that refuses at once, so the run never waits on the network.
    local offline=(--base-url http://127.0.0.1:9/tullo/api/ --probe-url http://127.0.0.1:9/healthz)
    local out=$scratch/game.out
    if ! env -u TULLO_ASSETS_DIR "$bin_dir/tullo" --headless --data-dir "$scratch/game-data" \
        "${offline[@]}" --script "$script" >"$out" 2>&1; then
        cat "$out" >&2
        fail "the installed game did not pass its start-up script"
    fi

    # Take the installed scene away: the game must now fail on exactly that file, which
    # proves it was reading the installed assets and not the source tree's.
    local scene=$assets_dir/scenes/game.json
    mv "$scene" "$scene.away"
    local status=0
    env -u TULLO_ASSETS_DIR "$bin_dir/tullo" --headless --data-dir "$scratch/game-data-2" \
        "${offline[@]}" --script "$script" >"$out" 2>&1 || status=$?
    mv "$scene.away" "$scene"
    [[ $status -eq 2 ]] || { cat "$out" >&2; fail "without its installed scene the game exited $status, expected 2"; }
    grep -qF "$scene" "$out" || { cat "$out" >&2; fail "the game did not look for its scene at $scene"; }

    # The installed game takes its backend from the user's settings file.
    mkdir -p "$scratch/config/tullo"
    echo "base-url = http://127.0.0.1:9/from-config/tullo/api" >"$scratch/config/tullo/tullo.conf"
    printf 'print /Backend\nquit\n' >"$scratch/print.txt"
    env -u TULLO_ASSETS_DIR XDG_CONFIG_HOME="$scratch/config" "$bin_dir/tullo" --headless \
        --data-dir "$scratch/game-data-3" --probe-url http://127.0.0.1:9/healthz --script "$scratch/print.txt" \
        >"$out" 2>&1 || { cat "$out" >&2; fail "the installed game did not run with a settings file"; }
    grep -qF '"Baseurl":"http://127.0.0.1:9/from-config/tullo/api/"' "$out" ||
        { cat "$out" >&2; fail "the installed game did not take base-url from \$XDG_CONFIG_HOME/tullo/tullo.conf"; }

    local seen
    seen=$("$bin_dir/tullo" --version)
    [[ $seen == "tullo $version" ]] || fail "tullo --version printed '$seen', expected 'tullo $version'"
}

check_server_runs() {
    local bin_dir=$1 seen
    seen=$("$bin_dir/tullo-server" --version)
    [[ $seen == "tullo-server $version" ]] ||
        fail "tullo-server --version printed '$seen', expected 'tullo-server $version'"
}

# The service's command line with TULLO_SERVER_OPTS (from /etc/default/tullo-server) after its
# defaults: the options given there win. UNIT's ExecStart is run with the server at EXE.
check_options_override_the_unit() {
    local unit=$1 exe=$2 data=$scratch/service-data
    local command
    command=$(sed -n 's/^ExecStart=//p' "$unit")
    local -a words
    read -r -a words <<<"$command"
    local -a args=()
    local word
    for word in "${words[@]:1}"; do
        [[ $word == '$TULLO_SERVER_OPTS' ]] && args+=(--listen 127.0.0.1:0 --data-dir "$data") || args+=("$word")
    done
    local out=$scratch/service.out
    "$exe" "${args[@]}" >"$out" 2>"$scratch/service.err" &
    local pid=$! line=""
    for _ in $(seq 100); do
        line=$(head -1 "$out")
        [[ -n $line ]] && break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [[ $line == "listening on http://127.0.0.1:"* && $line != *":8080" ]] ||
        { cat "$scratch/service.err" >&2; fail "with TULLO_SERVER_OPTS=--listen 127.0.0.1:0 the service's server printed '$line'"; }
    [[ -f $data/tullo.sqlite3 ]] || fail "TULLO_SERVER_OPTS=--data-dir did not move the data to $data"
}

# The unit at UNIT must start the server at EXE as its own user with its state directory.
check_unit() {
    local unit=$1 exe=$2
    grep -qxF "ExecStart=$exe --listen 127.0.0.1:8080 --data-dir /var/lib/tullo-server \$TULLO_SERVER_OPTS" "$unit" ||
        fail "$unit does not start $exe on 127.0.0.1:8080 with --data-dir /var/lib/tullo-server: $(grep ExecStart "$unit")"
    local line
    for line in User=tullo-server StateDirectory=tullo-server NoNewPrivileges=yes ProtectSystem=strict PrivateTmp=yes; do
        grep -qxF "$line" "$unit" || fail "$unit lacks $line"
    done
}

check_prefix_install() {
    local prefix=$scratch/prefix
    "$cmake" --install "$build_dir" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log" >&2; fail "cmake --install $build_dir --prefix $prefix failed"; }

    expect_executable "$prefix/games/tullo"
    expect_executable "$prefix/bin/tullo-server"
    expect_file "$prefix/share/applications/tullo.desktop"
    expect_file "$prefix/share/icons/hicolor/scalable/apps/tullo.svg"
    expect_file "$prefix/share/man/man6/tullo.6.gz"
    expect_file "$prefix/share/man/man8/tullo-server.8.gz"
    expect_file "$prefix/lib/systemd/system/tullo-server.service"
    expect_file "$prefix/lib/sysusers.d/tullo-server.conf"
    expect_file "$prefix/lib/tmpfiles.d/tullo-server.conf"
    # Under a prefix other than /usr the settings file goes below it, never to the real /etc.
    expect_file "$prefix/etc/tullo/tullo.conf"
    check_docs "$prefix"
    diff -r "$source_dir/assets" "$prefix/share/tullo/assets" >"$scratch/assets.diff" ||
        { head -20 "$scratch/assets.diff" >&2; fail "the installed assets differ from $source_dir/assets"; }

    # The menu entry starts the installed program and names the installed icon.
    local desktop=$prefix/share/applications/tullo.desktop
    grep -qx 'Exec=tullo' "$desktop" || fail "$desktop does not run tullo"
    grep -qx 'Icon=tullo' "$desktop" || fail "$desktop does not use the tullo icon"
    grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/tullo.svg" || fail "the icon is not an SVG picture"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop" || fail "$desktop is not a valid desktop entry"
    else
        echo "note: desktop-file-validate not installed (scripts/bootstrap installs it); entry not validated"
    fi

    # Man pages render without a single warning.
    if command -v groff >/dev/null; then
        local page warnings
        for page in "$prefix/share/man/man6/tullo.6.gz" "$prefix/share/man/man8/tullo-server.8.gz"; do
            warnings=$(gzip -dc "$page" | groff -man -ww -z -Tutf8 2>&1)
            [[ -z $warnings ]] || fail "$page: $warnings"
        done
    else
        echo "note: groff not installed (scripts/bootstrap installs it); man pages not rendered"
    fi

    # Installed under another prefix, the unit names that prefix's server.
    local unit=$prefix/lib/systemd/system/tullo-server.service
    check_unit "$unit" "$prefix/bin/tullo-server"
    if command -v systemd-analyze >/dev/null; then
        systemd-analyze verify --man=no "$unit" || fail "systemd-analyze verify rejects $unit"
    else
        echo "note: systemd-analyze not installed; unit not verified by systemd"
    fi

    check_game_runs "$prefix/games" "$prefix/share/tullo/assets"
    check_server_runs "$prefix/bin"
}

# Each package's licence and changelog, where Debian keeps them.
check_docs() {
    local root=$1 package
    for package in tullo tullo-server; do
        local doc=$root/share/doc/$package
        grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
            fail "$doc/copyright is not in the machine-readable copyright format"
        grep -qx 'License: Expat' "$doc/copyright" || fail "$doc/copyright does not give the code's licence"
        grep -qx 'License: CC-BY-4.0' "$doc/copyright" || fail "$doc/copyright does not give the art's licence"
        gzip -dc "$doc/changelog.gz" | head -1 | grep -q "^tullo ($version)" ||
            fail "$doc/changelog.gz does not start with version $version"
    done
}

# The Depends field of DEB must list each of the packages that follow it.
expect_depends() {
    local deb=$1 depends name
    shift
    depends=$(dpkg-deb -f "$deb" Depends)
    # One package name a line, versions dropped, so names compare whole ("libssl3" must not
    # match "libssl3t64").
    local names
    names=$(sed -e 's/ *([^)]*)//g' -e 's/, */\n/g' <<<"$depends")
    for name in "$@"; do
        grep -qxF "$name" <<<"$names" || fail "$(basename "$deb") does not depend on $name: $depends"
    done
}

check_debs() {
    # One cpack per package, both at once: most of the time goes into dpkg-shlibdeps reading
    # each binary's dependencies, and the two packages do not share any of that work.
    local out=$scratch/packages component
    local -A pids=()
    for component in tullo tullo-server; do
        "$cpack" --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch/cpack-$component" \
            -D CPACK_COMPONENTS_ALL="$component" >"$scratch/cpack-$component.log" 2>&1 &
        pids[$component]=$!
    done
    mkdir -p "$out"
    for component in tullo tullo-server; do
        wait "${pids[$component]}" ||
            { cat "$scratch/cpack-$component.log" >&2; fail "cpack -G DEB for the $component package failed"; }
        mv "$scratch/cpack-$component"/*.deb "$out"/
    done

    local game_deb server_deb
    game_deb=$(echo "$out"/tullo_"$version"_*.deb)
    server_deb=$(echo "$out"/tullo-server_"$version"_*.deb)
    [[ -f $game_deb ]] || fail "cpack made no tullo_${version}_ARCH.deb: $(ls "$out")"
    [[ -f $server_deb ]] || fail "cpack made no tullo-server_${version}_ARCH.deb: $(ls "$out")"

    [[ $(dpkg-deb -f "$game_deb" Package) == tullo ]] || fail "$game_deb is not the package tullo"
    [[ $(dpkg-deb -f "$server_deb" Package) == tullo-server ]] || fail "$server_deb is not the package tullo-server"
    [[ $(dpkg-deb -f "$game_deb" Section) == games ]] || fail "$game_deb is not in the section games"
    expect_depends "$game_deb" fonts-dejavu-core libc6 libstdc++6 libsdl2-2.0-0 libsdl2-image-2.0-0 \
        libsdl2-ttf-2.0-0 libsdl2-mixer-2.0-0 libcurl4 libsqlite3-0 libpng16-16 libjpeg62-turbo libdeflate0
    expect_depends "$server_deb" adduser libc6 libstdc++6 libsqlite3-0 libssl3 libfmt9 libpng16-16

    # Each package holds its own program and nothing of the other's.
    local game_files server_files
    game_files=$(dpkg-deb -c "$game_deb")
    server_files=$(dpkg-deb -c "$server_deb")
    if grep -q ' \./usr/bin/tullo-server$' <<<"$game_files"; then fail "the tullo package contains tullo-server"; fi
    if grep -q ' \./usr/share/tullo/' <<<"$server_files"; then fail "the tullo-server package contains the game's assets"; fi

    # The server's maintainer scripts are there and are valid shell.
    local control=$scratch/server-control script
    dpkg-deb -e "$server_deb" "$control"
    for script in postinst prerm postrm; do
        expect_executable "$control/$script"
        sh -n "$control/$script" || fail "the tullo-server package's $script is not valid shell"
    done

    check_lintian "$game_deb" "$server_deb"
    check_dpkg_root "$game_deb" "$server_deb"
}

# lintian's errors and warnings fail the test (overrides in the packages say why each is right);
# its informational tags do not.
check_lintian() {
    command -v lintian >/dev/null ||
        fail "lintian is not installed (scripts/bootstrap test installs it); the packages were not checked"
    local out=$scratch/lintian.out
    if ! lintian --fail-on error,warning --tag-display-limit 0 "$@" >"$out" 2>&1; then
        cat "$out" >&2
        fail "lintian reports errors or warnings for the packages"
    fi
}

# dpkg installs both packages into a scratch root, maintainer scripts and all: the scripts run
# on the host with DPKG_ROOT set (--force-script-chrootless) and so must work on that root.
check_dpkg_root() {
    local game_deb=$1 server_deb=$2
    local root=$scratch/root
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc"
    : >"$root/var/lib/dpkg/status"
    : >"$root/var/lib/dpkg/available"
    # The scratch root holds none of the dependencies, which the host has.
    local dpkg=(dpkg --root="$root" --log=/dev/null --force-script-chrootless --force-depends --force-not-root)
    "${dpkg[@]}" --install "$game_deb" "$server_deb" >"$scratch/dpkg.log" 2>&1 ||
        { cat "$scratch/dpkg.log" >&2; fail "dpkg --install of both packages failed"; }

    expect_executable "$root/usr/games/tullo"
    expect_executable "$root/usr/bin/tullo-server"
    expect_file "$root/usr/share/applications/tullo.desktop"
    expect_file "$root/usr/share/icons/hicolor/scalable/apps/tullo.svg"
    expect_file "$root/usr/share/man/man6/tullo.6.gz"
    expect_file "$root/usr/share/man/man8/tullo-server.8.gz"
    expect_file "$root/usr/lib/sysusers.d/tullo-server.conf"
    expect_file "$root/etc/tullo/tullo.conf"
    check_docs "$root/usr"
    check_unit "$root/usr/lib/systemd/system/tullo-server.service" /usr/bin/tullo-server
    [[ $(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Conffiles}' tullo) == *"/etc/tullo/tullo.conf"* ]] ||
        fail "/etc/tullo/tullo.conf is not a conffile of the tullo package"

    # The install script made the service user and its data folder, before any start.
    grep -q '^tullo-server:' "$root/etc/passwd" || fail "installing tullo-server made no tullo-server user in $root/etc/passwd"
    [[ -d $root/var/lib/tullo-server ]] || fail "installing tullo-server did not create /var/lib/tullo-server"
    [[ $(stat -c %a "$root/var/lib/tullo-server") == 750 ]] ||
        fail "/var/lib/tullo-server has mode $(stat -c %a "$root/var/lib/tullo-server"), expected 750"

    check_game_runs "$root/usr/games" "$root/usr/share/tullo/assets"
    check_server_runs "$root/usr/bin"
    check_options_override_the_unit "$root/usr/lib/systemd/system/tullo-server.service" "$root/usr/bin/tullo-server"

    # Removing keeps the settings file and the server's data; purging removes the settings.
    touch "$root/var/lib/tullo-server/tullo.sqlite3"
    "${dpkg[@]}" --remove tullo tullo-server >>"$scratch/dpkg.log" 2>&1 ||
        { cat "$scratch/dpkg.log" >&2; fail "dpkg --remove of both packages failed"; }
    [[ ! -e $root/usr/games/tullo && ! -e $root/usr/bin/tullo-server ]] || fail "dpkg --remove left the programs behind"
    [[ ! -e $root/usr/share/tullo ]] || fail "dpkg --remove left /usr/share/tullo behind"
    expect_file "$root/etc/tullo/tullo.conf"
    "${dpkg[@]}" --purge tullo tullo-server >>"$scratch/dpkg.log" 2>&1 ||
        { cat "$scratch/dpkg.log" >&2; fail "dpkg --purge of both packages failed"; }
    [[ ! -e $root/etc/tullo/tullo.conf ]] || fail "dpkg --purge left /etc/tullo/tullo.conf behind"
    expect_file "$root/var/lib/tullo-server/tullo.sqlite3"
}

case $mode in
    prefix) check_prefix_install ;;
    deb) check_debs ;;
    *) fail "unknown mode '$mode': use prefix or deb" ;;
esac
echo "ok: $mode"
