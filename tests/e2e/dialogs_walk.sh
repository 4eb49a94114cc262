#!/usr/bin/env bash
# A walk through the program's dialogs in English and in Hebrew under a window manager
# (openbox): the assistant's format page, the main window, the settings with Ctrl+Tab
# through its pages, the open and the save dialog. Each window's title is its own, with no
# second program name after it. Skips (code 77) without Xvfb, openbox, xdotool or
# ImageMagick.
#   dialogs_walk.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/<language>-{format,main,settings-N,open,save}.png
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb openbox xdotool import /usr/bin/python3
    fresh_work "$work"
    sample_photos "$work/home/Pictures" 120
    export LC_ALL=C.UTF-8
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi

. "$(dirname "$0")/harness.sh"
window_manager

# The title of a window, which must be `expected` exactly.
expect_title() {
    title=$(xdotool getwindowname "$1")
    [ "$title" = "$2" ] || fail "the window is titled \"$title\", not \"$2\""
    echo "title: $title"
}

# settings_walk <main window> <language>: File > Settings from the keyboard in any language
# (Alt to the menu bar, the File menu open, up past Exit to Settings); Ctrl+Tab four times,
# each page reached holding controls (dark pixels in its area): no blank page.
settings_walk() {
    keys_in "$1" alt Down Up Up Return
    s=$(wait_window "^$settings\$")
    expect_title "$s" "$settings"
    area=$(window_area "$s")
    for n in 1 2 3 4; do
        drawn=$(screen_sum "$area")
        keys ctrl+Tab
        wait_painted "$area" "$drawn" "settings page $n"
        import -window "$s" "$work/shots/$2-settings-$n.png"
        ink=$(convert "$work/shots/$2-settings-$n.png" -crop 300x150+40+45 -colorspace Gray \
            -format '%[fx:minima]' info:)
        awk -v v="$ink" 'BEGIN { exit !(v < 0.4) }' || fail "Ctrl+Tab $n showed a blank settings page"
    done
    close_with "$s" Escape "the settings"
}
# file_dialog <main window> <name> <keys...>: the keys open a file dialog, which must not
# carry the program's name in its title; screenshot <language>-<name>.png, then Esc.
file_dialog() {
    m=$1 shot=$2
    shift 2
    keys_in "$m" "$@"
    d=$(window_over "$m" "the $shot dialog")
    xdotool getwindowname "$d" | grep -q "$program_title" && fail "the $shot dialog's title names the program"
    echo "$shot dialog: $(xdotool getwindowname "$d")"
    # The book in the projects folder, chosen: the open dialog's pane describes it.
    xdotool type --delay 30 "Trip.bri"
    # The pane reads the book in a moment of its own and shows nothing that says it has:
    # the screenshot, for a person, waits a second and a half.
    sleep 1.5
    import -window root "$work/shots/$language-$shot.png"
    # The first Esc may close the name completer's list only.
    close_with "$d" Escape "the $shot dialog"
}
# Closes the main window with the window manager's Alt+F4.
close_main() {
    keys_in "$1" alt+F4
    wait_end "after the walk in $language"
}

# walk_trip <main window> <language>: the settings, File > Save as (the fourth item of the
# File menu) and the open dialog, then the window closed.
walk_trip() {
    settings_walk "$1" "$2"
    file_dialog "$1" save alt Down Down Down Down Return
    file_dialog "$1" open ctrl+o
    close_main "$1"
}

program_title="Albumen Photo Book"
book="$HOME/Documents/Albumen/Projects/Trip.bri"

# English: the assistant's format page, a new book saved as Trip.bri, the settings, the
# save-as and open dialogs.
language=English
settings=$(lng_text $language frmSettings-Caption)
start
pass_welcome
dismiss '^Tip$' Escape
a=$(wait_window '^New photo book$')
expect_title "$a" "New photo book"
# New book, the first product, Next: the format page shows the product's picture.
area=$(window_area "$a")
drawn=$(screen_sum "$area")
keys space Home alt+n
wait_painted "$area" "$drawn" "the assistant's format page"
import -window root "$work/shots/$language-format.png"
keys Home alt+c
dismiss '^Confirm$' Escape
main=$(wait_window "^$program_title - Untitled")
expect_title "$main" "$program_title - Untitled"
import -window root "$work/shots/$language-main.png"
save_new_book_as Trip.bri
expect_title "$main" "$program_title - Trip"
walk_trip "$main" $language
[ -f "$book" ] || fail "no Trip.bri"

# Hebrew, the language the settings keep from now on: the book from the command line.
ini="$XDG_CONFIG_HOME/Albumen/Program/albumen.ini"
[ -f "$ini" ] || fail "no user settings at $ini"
user_settings common language Hebrew
language=Hebrew
settings=$(lng_text $language frmSettings-Caption)
start "$book"
dismiss "^$(lng_text $language frmUpdate-Caption)\$" Return
main=$(wait_window " - Trip\$")
expect_title "$main" "$program_title - Trip"
import -window root "$work/shots/$language-main.png"
walk_trip "$main" $language
echo "PASSED"
