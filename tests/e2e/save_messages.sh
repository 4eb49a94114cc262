#!/usr/bin/env bash
# A save that fails says why and where, in German and in Hebrew, under a window manager: the
# book saved as into a folder on a full disk and into a read-only folder, both file systems
# of the scenario's own in a mount namespace of the program's. Skips (code 77) without Xvfb,
# openbox, xdotool or ImageMagick, and where no file system can be mounted (not root).
#   save_messages.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/<language>-{full,readonly}.png
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb openbox xdotool import /usr/bin/python3 unshare
    if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
        echo "SKIP: a full and a read-only disk need root's mounts in a namespace of their own"
        exit 77
    fi
    fresh_work "$work"
    export LC_ALL=C.UTF-8
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi

. "$(dirname "$0")/harness.sh"
window_manager

full="$work/full"
locked="$work/locked"
mkdir -p "$full" "$locked"
# start_on_own_disks <arguments...>: the program with a disk of 64 KB holding 60 KB at
# $full and a read-only disk at $locked, seen by it alone.
start_on_own_disks() {
    unshare -m --propagation private sh -c '
        mount -t tmpfs -o size=64k tmpfs "$1" && head -c 61440 /dev/zero >"$1/other.bin" \
            && mount -t tmpfs -o ro,size=64k tmpfs "$2" || exit 99
        shift 2
        exec "$@"' sh "$full" "$locked" "$program" "$@" &
    pid=$!
}
# save_as <main window> <folder>: File > Save as (the File menu's fourth item), the book's
# path in the folder typed whole: no entry there completes it, so the name completer, which
# comes up at a moment of its own, leaves Return to the dialog.
save_as() {
    keys_in "$1" alt Down Down Down Down Return
    window_over "$1" "the save-as dialog" >/dev/null
    keys ctrl+a
    xdotool type --delay 20 "$2/Trip.bri"
    keys Return
}

# A book to save: made in English and saved in the home's projects folder.
start_on_own_disks
pass_welcome
dismiss '^Tip$' Escape
wait_window '^New photo book$' >/dev/null
keys space Home alt+n Home alt+c
dismiss '^Confirm$' Escape
main=$(wait_window 'Untitled')
save_new_book_as Trip.bri
exit_program "$main" "after the book was saved"
book="$HOME/Documents/Albumen/Projects/Trip.bri"
[ -f "$book" ] || fail "no Trip.bri"

for language in German Hebrew; do
    user_settings common language $language
    error=$(lng_text $language TxtMsgDlgError)
    start_on_own_disks "$book"
    dismiss "^$(lng_text $language frmUpdate-Caption)\$" Return
    main=$(wait_window " - Trip\$")
    for place in full readonly; do
        folder=$full
        [ $place = full ] || folder=$locked
        save_as "$main" "$folder"
        wait_window "^$error\$" >/dev/null
        import -window root "$work/shots/$language-$place.png"
        dismiss "^$error\$" Return
        main=$(wait_window " - Trip\$")
    done
    kill "$pid"
    wait_end "after it was told to end"
done
echo "PASSED"
