#!/usr/bin/env bash
# The photo editor's Open dialog (Ctrl+O) with its preview ticked, in English and Hebrew: a
# photo card claiming 16384 x 16383 pixels in a few hundred bytes is refused, and the preview
# frame says why in the language of the program where the picture would be; the information
# beside it stays. A real photo then shows as a picture. Screenshots for a person to look at.
# Skips (code 77) without Xvfb, openbox, xdotool or ImageMagick.
#   open_preview.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/<language>-{refused,photo}.png
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb openbox xdotool convert import /usr/bin/python3
    fresh_work "$work"
    export LC_ALL=C.UTF-8
    sample_photos "$work/home/Pictures" 160
    claiming_jpeg "$work/home/Pictures/refused.jpg"
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi

. "$(dirname "$0")/harness.sh"
window_manager

new_book
save_new_book_as Trip.bri
exit_program "$main" "after File > Exit"
book="$HOME/Documents/Albumen/Projects/Trip.bri"
[ -f "$book" ] || fail "no Trip.bri"

# frame_ink <shot> <x> <y>: the darkest grey (0 to 1) inside the frame around the point: words
# or a picture are dark, an empty frame is not.
frame_ink() {
    convert "$1" -crop "140x110+$(($2 - 70))+$(($3 - 55))" -colorspace Gray -format '%[fx:minima]' info:
}
# frame_sum <x> <y>: a checksum of the preview frame around the point as the screen shows it.
frame_sum() { screen_sum "170x150+$(($1 - 85))+$(($2 - 75))"; }
# preview_shown <x> <y> <shot> <what> [sum]: waits until the preview frame around the point
# shows words or a picture (dark ink), no longer what it showed at the checksum given, and
# stays alike a second apart; then its screenshot. A frame just cleared, or still showing the
# picture before, is not yet the preview asked for.
preview_shown() {
    local x=$1 y=$2 shot=$3 before=${5:-}
    inked() {
        [ "$(frame_sum "$x" "$y")" != "$before" ] || return 1
        import -window root "$shot"
        awk -v ink="$(frame_ink "$shot" "$x" "$y")" 'BEGIN { exit !(ink < 0.3) }'
    }
    wait_until "$4" inked
    wait_settled "170x150+$((x - 85))+$((y - 75))" "$4 to be drawn whole"
    import -window root "$shot"
}

for language in English Hebrew; do
    # creative mode: the photo frame of F11 below
    user_settings common language $language dialogs creative_mode 1
    start "$book"
    dismiss "^$(lng_text $language frmUpdate-Caption)\$" Return
    main=$(wait_window ' - Trip$')
    focus_window "$main" "the main window"
    insert_at F11 379 391 "the new photo frame"
    xdotool mousemove 379 391 click --repeat 2 --delay 80 1
    editor=$(wait_window "^$(lng_text $language frmImageEdit-Caption)")
    keys ctrl+o
    chooser=$(window_over "$editor" "the Open dialog of Ctrl+O in $language")
    # Into the photo folder (photo1, photo2, photo3, refused).
    keys ctrl+a
    xdotool type --delay 20 "$HOME/Pictures/"
    keys Return
    # The preview ticked, then the first photo clicked in the list, then its last file, the
    # refused card, made the current one. The frame and the box below it lie at the dialog's
    # outer side, the list at its inner side: in Hebrew the other way round.
    # (xwininfo's position is the client area's on the screen; xdotool's counts the window
    # manager's frame in twice)
    info=$(xwininfo -id "$chooser")
    X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    WIDTH=$(sed -n 's/.*Width: *//p' <<<"$info")
    HEIGHT=$(sed -n 's/.*Height: *//p' <<<"$info")
    echo "the Open dialog in $language: $WIDTH x $HEIGHT at $X,$Y"
    if [ $language = Hebrew ]; then
        frame_x=$((X + 106)) box_x=$((X + 184)) list_x=$((X + WIDTH - 260))
    else
        frame_x=$((X + WIDTH - 109)) box_x=$((X + WIDTH - 185)) list_x=$((X + 260))
    fi
    xdotool mousemove "$box_x" $((Y + 252)) click 1
    xdotool mousemove "$list_x" $((Y + 73)) click 1
    preview_shown "$frame_x" $((Y + 163)) "$work/shots/$language-photo.png" \
        "the preview of the first photo in $language"
    photo=$(frame_sum "$frame_x" $((Y + 163)))
    keys End
    preview_shown "$frame_x" $((Y + 163)) "$work/shots/$language-refused.png" \
        "the preview of the refused card to show words in $language" "$photo"
    ink=$(frame_ink "$work/shots/$language-refused.png" "$frame_x" $((Y + 163)))
    /usr/bin/python3 -c "import sys; sys.exit(float('$ink') >= 0.3)" \
        || fail "the preview of the refused card shows no words in $language (darkest $ink)"
    keys Escape
    wait_gone "$chooser" "the Open dialog to close on Escape"
    close_asking "$editor" "$main" Escape Return "the photo editor in $language"
    kill "$pid" 2>/dev/null
    wait_end "after the walk in $language"
done
echo "PASSED"
