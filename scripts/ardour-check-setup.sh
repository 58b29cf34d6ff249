# scripts/ardour-check-setup.sh — sourced by the two Ardour checks after they
# define `fail`: reads the options both take (--arch arm64|armhf --sysroot DIR)
# and leaves the one argument in $1 (check_usage names it in the usage line),
# makes the scratch folder $work (on a tmpfs for armhf: qemu-arm reads
# directories on ext4 wrongly), sources scripts/ardour-run.sh, and gives
# Ardour a HOME of its own with the meter script and the float export preset.
# Set before sourcing: here, lua_dir, check_name, check_usage.
ardour_arch=native ardour_sysroot=
while [ $# -gt 1 ]; do
    case $1 in
        --arch) ardour_arch=$2; shift 2 ;;
        --sysroot) ardour_sysroot=$2; shift 2 ;;
        *) break ;;
    esac
done
[ $# -eq 1 ] || { echo "usage: scripts/$check_name.sh [--arch arm64|armhf --sysroot DIR] $check_usage" >&2; exit 2; }
[ "$ardour_arch" = native ] || [ -d "$ardour_sysroot" ] || fail "--arch $ardour_arch needs --sysroot DIR"

scratch_root=/tmp
[ "$ardour_arch" != armhf ] || scratch_root=/dev/shm
work=$(mktemp -d "$scratch_root/$check_name.XXXXXX")
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
ardour_work=$work ours_pattern='veltra-lumora'
. "$here/scripts/ardour-run.sh"
ardour_installed || fail "Ardour 7 ($ardour_arch) or its debugger is missing (scripts/setup.sh installs them)"

# Ardour keeps its caches and configuration under HOME: give it its own.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME/.config/ardour7/scripts" "$HOME/.config/ardour7/export"
cp "$lua_dir/check-meter.lua" "$HOME/.config/ardour7/scripts/"
cp "$lua_dir/lumora-float.preset" "$HOME/.config/ardour7/export/"

# A Lua session's log reached its end and reported no failure; WHAT names the
# process ("first", "second").
check_session_log() {  # check_session_log WHAT LOG
    grep -q '^DONE' "$2" || { show_log "$2"; fail "the $1 Ardour process did not get to its end"; }
    if grep '^FAIL' "$2" >&2; then fail "the $1 Ardour process reported a failure"; fi
}

# The values the first process saved (its SAVED line) are those the second
# reopened with (LOADED); WHAT names them in the messages.
check_reopened_values() {  # check_reopened_values WHAT
    local saved loaded
    saved=$(sed -n 's/^SAVED //p' "$work/build.log")
    loaded=$(sed -n 's/^LOADED //p' "$work/reopen.log")
    [ -n "$saved" ] && [ "$saved" = "$loaded" ] ||
        fail "the $1 did not come back: saved [$(echo $saved)], reopened [$(echo $loaded)]"
    echo "reopened with the saved $1: $(echo $loaded)"
}
