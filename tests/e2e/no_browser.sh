#!/usr/bin/env bash
# On a desktop where no web browser can be started, Help > the program on the web and
# Order > Price list say so in a message, in English, German and Hebrew, where they did
# nothing; and a new book nobody changed closes without asking to save it. Under a window
# manager (openbox), from the keyboard.
#   no_browser.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/{web,prices}-{english,german,hebrew}.png
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb openbox xdotool xmodmap import /usr/bin/python3
    for browser in xdg-open x-www-browser www-browser firefox chromium google-chrome konqueror; do
        if command -v "$browser" >/dev/null 2>&1; then
            echo "SKIP: $browser is installed: this machine cannot show a desktop without one"
            exit 77
        fi
    done
    fresh_work "$work"
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi

. "$(dirname "$0")/harness.sh"
unset BROWSER DEFAULT_BROWSER
window_manager
keys_for "" hebrew_zain hebrew_aleph hebrew_he hebrew_mem

# asked <language> <keys of the menu> <keys of the item> <shot>: the menu command, then the
# error message it must bring up (titled as the language's error messages are), looked at
# and closed with Return.
asked() {
    error="^$(lng_text "$1" TxtMsgDlgError)\$"
    keys_in "$main" "$2" "$3"
    wait_window "$error" >/dev/null
    import -window root "$work/shots/$4.png"
    dismiss "$error" Return
}

# -- English: a new book; the web and the price list; File > Exit asks nothing ---------------
new_book
asked English alt+h w web-english
asked English alt+r p prices-english
# nobody touched the new book: File > Exit ends the program without a question
exit_program "$main" "after File > Exit of an untouched new book (a question?)"

# -- German and Hebrew: a saved book opened in each -------------------------------------------
# A second start shows its tip no more: the assistant comes after the welcome window.
start
pass_welcome
wait_window '^New photo book$' >/dev/null
keys space Home alt+n Home alt+c
dismiss '^Confirm$' Escape
main=$(wait_window 'Untitled')
save_new_book_as Web.bri 'Save'
exit_program "$main" "after saving"
book="$HOME/Documents/Albumen/Projects/Web.bri"
[ -f "$book" ] || fail "no Web.bri"
for language in German Hebrew; do
    user_settings common language "$language"
    start "$book"
    dismiss "^$(lng_text "$language" frmUpdate-Caption)\$" Return
    main=$(wait_window ' - Web$')
    lower=$(echo "$language" | tr 'A-Z' 'a-z')
    if [ "$language" = German ]; then
        asked German alt+h i "web-$lower"
        asked German alt+s l "prices-$lower"
    else
        asked Hebrew alt+hebrew_zain hebrew_aleph "web-$lower"
        asked Hebrew alt+hebrew_he hebrew_mem "prices-$lower"
    fi
    keys_in "$main" alt+F4
    wait_end "after closing the $language main window"
done
echo "every command that needed a web browser said that none could be started"
