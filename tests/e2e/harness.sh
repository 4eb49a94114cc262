# Helpers of the scripts that play a person at the program under Xvfb with xdotool. The
# script sets `work` (its folder, with shots/) and `pid` (the program it started).
# Every scenario and this harness run in bash, started by the scenario's path (its first line
# names bash) both by ctest and for the steps on its own display: a step that fails in $(...)
# ends the scenario through BASHPID, which another shell does not have.
if [ -z "${BASH_VERSION:-}" ]; then
    echo "FAILED: the scenario runs in a shell other than bash: its first line must be #!/usr/bin/env bash" >&2
    exit 2
fi

fail() {
    echo "FAILED: $*" >&2
    import -window root "$work/shots/failure.png" 2>/dev/null
    kill "$pid" 2>/dev/null
    # A step called as w=$(wait_window ...) fails in a subshell of its own, whose exit would
    # let the scenario go on and pass: the script itself ends.
    [ "$BASHPID" = "$$" ] || kill -TERM "$$"
    exit 1
}
now() { date +%s%3N; }

# Every wait of a step ends as soon as the state it waits for is there; the limit is reached
# only by a fault (a window that never comes, a program that hangs), never by a busy machine.
# A build with the sanitizers runs the program several times slower than the one shipped:
# ctest hands the scenarios that build's factor (ALBUMEN_E2E_SLOWNESS, from its configuration)
# and every limit of a step is that many times longer there.
slowness=${ALBUMEN_E2E_SLOWNESS:-1}
wait_limit=$(( ${ALBUMEN_E2E_WAIT_LIMIT:-60} * slowness ))
# wait_until <what> <command...>: runs the command until it succeeds; fails naming what it
# waited for when the limit has passed.
wait_until() {
    local what=$1 until_ms=$(( $(now) + wait_limit * 1000 ))
    shift
    until "$@"; do
        [ "$(now)" -lt "$until_ms" ] || fail "waited $wait_limit s for $what"
        sleep 0.25
    done
}
# start <arguments...>: starts $program in the background (its process id in `pid`), in a
# network namespace of its own where it can have one: the single-instance socket is
# machine-wide otherwise.
start() {
    if unshare -n true 2>/dev/null; then
        unshare -n "$program" "$@" &
    else
        "$program" "$@" &
    fi
    pid=$!
}
# active_window: the window that has the keys: the window manager's active window, or the
# input focus where no window manager runs.
active_window() {
    xdotool getactivewindow 2>/dev/null || xdotool getwindowfocus 2>/dev/null
}
# shown <window>: the window is mapped and viewable.
shown() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# newest_window <title pattern>: the newest visible window whose title matches, or nothing.
newest_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1; }
# give_keys <window>: the keys handed to the window. With no window manager the focus is set
# through the root window first: a window that has the X focus already gets no focus event
# from being given it again, and a program that missed the last one (a window closing at
# the same moment took it) would never learn that its window has the keys.
give_keys() {
    xdotool windowactivate "$1" 2>/dev/null && return 0
    xdotool windowfocus "$(xwininfo -root | awk '/Window id:/ {print $4; exit}')" 2>/dev/null
    xdotool windowfocus "$1" 2>/dev/null
}
# focus_window <window> [what]: the window activated (again each second, as a window closing
# hands its focus back at a moment of its own) until it has the keys.
focus_window() {
    local w=$1 what=${2:-the window $1} until_ms=$(( $(now) + wait_limit * 1000 )) asked=0
    until [ "$(active_window)" = "$w" ]; do
        shown "$w" || fail "$what went away while waiting for it to have the keys"
        [ "$(now)" -lt "$until_ms" ] || fail "waited $wait_limit s for $what to have the keys"
        if [ $(( $(now) - asked )) -ge 1000 ]; then
            give_keys "$w"
            asked=$(now)
        fi
        sleep 0.1
    done
}
# find_window <title pattern>: waits for the newest visible window whose title matches; prints
# it (it is left with or without the keys, as the program left it).
find_window() {
    local w="" until_ms=$(( $(now) + wait_limit * 1000 ))
    while :; do
        w=$(newest_window "$1")
        [ -n "$w" ] && break
        [ "$(now)" -lt "$until_ms" ] || fail "waited $wait_limit s for a window \"$1\""
        sleep 0.1
    done
    echo "$w"
}
# wait_window <title pattern>: waits for the newest visible window whose title matches and
# for it to have the keys; prints it.
wait_window() {
    local w
    w=$(find_window "$1")
    focus_window "$w" "the window \"$1\""
    echo "$w"
}
# window_over <window> <what>: waits for another window to have the keys (one the keys given
# in the window opened); prints it.
window_over() {
    local under=$1 a=""
    over() { a=$(active_window); [ -n "$a" ] && [ "$a" != "$under" ] && shown "$a"; }
    wait_until "$2 over the window $under" over
    echo "$a"
}
# wait_gone <window> <what>: waits until the window is no longer shown.
wait_gone() {
    local w=$1
    gone() { ! shown "$w"; }
    wait_until "$2" gone
}
# keys <key...>: the keys to the window that has them now, a moment apart as a person types
# (the program reads each on its own; the state between two keys of one window shows
# nothing to wait for). A step whose keys go to a window given waits with keys_in.
keys() {
    xdotool key --clearmodifiers --delay 150 "$@"
}
# keys_in <window> <key...>: the keys once the window has them.
keys_in() {
    focus_window "$1"
    shift
    keys "$@"
}
# dismiss <title pattern> <key>: the newest visible window whose title matches, once it has
# the keys, closed with the key; waits until it has gone.
dismiss() {
    local d
    d=$(wait_window "$1")
    keys "$2"
    wait_gone "$d" "the window \"$1\" to close on $2"
}
# close_with <window> <key> <what>: the key until the window has closed: a list shown on it
# (a name completer, a drop-down) takes the first, and shows no window of its own that could
# be waited for; the key comes again only after a second and a half.
close_with() {
    local w=$1 key=$2 pressed=0
    closed() {
        shown "$w" || return 0
        if [ $(( $(now) - pressed )) -ge 1500 ]; then
            keys "$key"
            pressed=$(now)
        fi
        return 1
    }
    wait_until "$3 to close on $key" closed
}
# report_lines: the lines of the program's window report (ALBUMEN_WINDOW_REPORT) so far.
report_lines() { wc -l <"$ALBUMEN_WINDOW_REPORT" 2>/dev/null || echo 0; }
# reported_since <line> <pattern> <what>: waits for a line of the window report after the line
# given that holds the pattern: the program has looked at a window, page or list it showed
# (it looks at each once its layout has settled).
reported_since() {
    local since=$1 pattern=$2
    reported() { tail -n +$((since + 1)) "$ALBUMEN_WINDOW_REPORT" 2>/dev/null | grep -q "$pattern"; }
    wait_until "$3" reported
}
# insert_at <key> <x> <y> <what>: the key inserts an object on the page shown around the point;
# waits until it is drawn there.
insert_at() {
    local area="240x160+$(($2 - 120))+$(($3 - 80))" drawn
    drawn=$(screen_sum "$area")
    keys "$1"
    wait_painted "$area" "$drawn" "$4"
}
# turn_page <x> <y> <what>: a click on the navigation bar's button at the point; waits until
# the double page has changed.
turn_page() {
    local spread=1000x640+140+230 drawn
    drawn=$(screen_sum $spread)
    xdotool mousemove "$1" "$2" click 1
    wait_painted $spread "$drawn" "$3"
}
# close_asking <window> <window under it> <key> <answer key> <what>: the key closes the window
# at once or after a question, which the answer key answers; waits until it has gone.
close_asking() {
    local w=$1 under=$2
    decided() {
        shown "$w" || return 0
        local a
        a=$(active_window)
        [ -n "$a" ] && [ "$a" != "$w" ] && [ "$a" != "$under" ] && shown "$a"
    }
    keys_in "$w" "$3"
    wait_until "$5 to close or ask on $3" decided
    shown "$w" && keys "$4"
    wait_gone "$w" "$5 to close"
}
# The welcome window of the start-up: Enter is its start button.
pass_welcome() {
    dismiss '^Welcome$' Return
}
# new_book: starts the program in its fresh home, passes the welcome window and the tip, and
# makes a book of the assistant's first product and format; `main` is its main window.
new_book() {
    start
    pass_welcome
    dismiss '^Tip$' Escape
    wait_window '^New photo book$' >/dev/null
    keys space Home alt+n Home alt+c
    dismiss '^Confirm$' Escape
    main=$(wait_window 'Untitled')
}
# answer_save_dialog <name> [dialog title pattern]: the Save dialog just asked for (Ctrl+S on
# an untitled book, the order's save) given the name over the one it proposes and Return; the
# order tip of a first save dismissed.
answer_save_dialog() {
    wait_window "${2:-^Save}" >/dev/null
    keys ctrl+a
    xdotool type --delay 20 "$1"
    keys Return
    dismiss '^Tip$' Escape
}
# save_new_book_as <name> [dialog title pattern]: Ctrl+S on the untitled book, saved as the
# name; `main` is its main window, titled with the book.
save_new_book_as() {
    keys ctrl+s
    answer_save_dialog "$@"
    main=$(wait_window " - ${1%.bri}\$")
}
# exit_program <main window> [words]: File > Exit from the keyboard in the window given; the
# program must end (the words say when it should have).
exit_program() {
    keys_in "$1" alt+f x
    wait_end "${2:-}"
}
# wait_file <file> <what>: waits until the file is there.
wait_file() {
    local f=$1
    there() { [ -e "$f" ]; }
    wait_until "$2 ($f)" there
}
# stamp <file>: the file's time of change to the nanosecond, empty while it is not there.
stamp() { stat -c %y "$1" 2>/dev/null; }
# wait_written <file> <stamp before> <what>: waits until the file was written after the stamp.
wait_written() {
    local f=$1 before=$2
    written() { [ -e "$f" ] && [ "$(stamp "$f")" != "$before" ]; }
    wait_until "$3 ($f)" written
}
# screen_sum <geometry WxH+X+Y>: a checksum of that part of the screen.
screen_sum() { import -window root -crop "$1" rgb:- 2>/dev/null | md5sum; }
# window_area <window>: the window's place on the screen as WxH+X+Y.
window_area() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "${WIDTH}x${HEIGHT}+${X}+${Y}"
}
# wait_painted <geometry> <sum before> <what>: waits until that part of the screen changed: a
# page turned, an object inserted, which no window or file shows.
wait_painted() {
    local area=$1 sum=$2
    painted() { [ "$(screen_sum "$area")" != "$sum" ]; }
    wait_until "$3 to show ($area)" painted
}
# claiming_jpeg <file>: a small JPEG whose frame header claims 16384 x 16383 pixels, which
# the program refuses as claiming what its bytes cannot hold.
claiming_jpeg() {
    convert -size 16x16 xc:grey "$work/tmp/small.jpg"
    /usr/bin/python3 - "$work/tmp/small.jpg" "$1" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
frame = data.find(b"\xff\xc0")
data[frame + 5:frame + 9] = struct.pack(">HH", 16383, 16384)
open(sys.argv[2], "wb").write(data)
PY
}
# wait_settled <geometry> <what>: waits until that part of the screen looks the same at two
# looks a second apart: what draws its parts one by one (a page's objects, the browser's
# cards, a preview) has finished.
wait_settled() {
    local area=$1 previous="" current
    same() {
        current=$(screen_sum "$area")
        [ "$current" = "$previous" ] && return 0
        previous=$current
        sleep 1
        return 1
    }
    wait_until "$2" same
}
# window_manager: openbox for the rest of the script, ended with it.
window_manager() {
    openbox >"$work/openbox.log" 2>&1 &
    wm=$!
    trap 'kill "$wm" 2>/dev/null' EXIT
    managing() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    wait_until "openbox to manage the screen" managing
}
# keys_for <text> [keysym...]: gives every character of the text beyond ASCII, and every
# keysym named, a key of its own in the keyboard map, for the rest of the script (call it
# after window_manager, before the program starts: a server without clients resets its map).
# xdotool binds a missing character to a spare key for a moment and takes it back at once; a
# busy program that reads the new map only after that gets a key without a character, and
# the letter is lost.
keys_for() {
    text="$1"
    shift
    names=$( (printf '%s' "$text" | /usr/bin/python3 -c 'import sys
print("\n".join(sorted({"U%04X" % ord(c) for c in sys.stdin.read() if ord(c) > 127})))'
        printf '%s\n' "$@") | grep .)
    free=$(xmodmap -pke | awk '$1 == "keycode" && NF == 3 { print $2 }')
    set -- $free
    for name in $names; do
        [ $# -gt 0 ] || fail "the keyboard map has no free key left for $name"
        xmodmap -e "keycode $1 = $name" || fail "xmodmap could not bind $name"
        shift
    done
}
# wait_end [words]: waits for the program to end; the words say when it should have.
wait_end() {
    ended() { ! kill -0 "$pid" 2>/dev/null; }
    wait_until "the program to end${1:+ $1}" ended
}
# on_own_display <work folder> <command...> runs the command on an X server of 1280 x 1024
# (or of the size in ALBUMEN_XVFB_SCREEN, e.g. 1600x1000x24) of its own and ends that
# server afterwards; returns the command's code.
# The display number is taken under a lock of the harness's own: a file per number in
# /tmp/albumen-x-displays, locked by the server for as long as it runs, and numbers with an
# X lock file or socket are passed over. Neither the server (-displayfd) nor "xvfb-run -a"
# may choose it: a server started in another network namespace does not see the first one's
# abstract socket, takes the same number and replaces its socket file, so that clients in a
# network namespace of their own (which connect through that file) talk to the other
# server; and two "xvfb-run -a" at the same moment can take the same number.
# The server does not reset when its last client leaves: a scenario without a window manager
# that ends the program and starts it again would otherwise meet a server in the middle of
# its reset, and the new start could not connect.
# Every user's scenarios share the numbers: the folder is open to all (sticky, like /tmp), each
# number's file is made readable by all, and the lock is taken on the file opened for reading,
# so a file another user made (under any umask) never keeps a free number from this user. A
# folder of that name that is not open to all is passed over for one of this user's own.
x_displays=/tmp/albumen-x-displays
display_lock_folder() {
    mkdir -p "$x_displays" 2>/dev/null && chmod 1777 "$x_displays" 2>/dev/null
    if [ -d "$x_displays" ] && [ ! -L "$x_displays" ] && [ -k "$x_displays" ] \
        && [ -w "$x_displays" ]; then
        echo "$x_displays"
        return
    fi
    own="$x_displays-$(id -u)"
    mkdir -p "$own" 2>/dev/null
    echo "$own"
}
on_own_display() {
    numbered="$1/display"
    shift
    locks=$(display_lock_folder)
    trap 'kill "$server" 2>/dev/null; exit 143' TERM INT HUP
    n=200
    failures=0
    while :; do
        [ $n -lt 1000 ] || { echo "FAILED: no free display from :200 to :999" >&2; return 1; }
        rm -f "$numbered"
        (umask 0 && : >>"$locks/$n") 2>/dev/null
        # A number whose file this user cannot open is another user's to take.
        if [ ! -f "$locks/$n" ] || [ ! -r "$locks/$n" ]; then
            n=$((n + 1))
            continue
        fi
        # The lock is taken and the number checked in the process that becomes the server,
        # so it holds the lock (and nothing else of the scenario does) until it ends.
        (
            flock -n 9 || exit 75
            [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ] || exit 75
            exec Xvfb ":$n" -displayfd 3 -screen 0 "${ALBUMEN_XVFB_SCREEN:-1280x1024x24}" \
                -nolisten tcp -noreset 3>"$numbered"
        ) 9<"$locks/$n" 2>"$numbered.log" &
        server=$!
        i=0
        until [ -s "$numbered" ]; do
            kill -0 "$server" 2>/dev/null || break
            if [ $i -ge 600 ]; then
                kill "$server" 2>/dev/null
                echo "FAILED: Xvfb gave no display: $(cat "$numbered.log")" >&2
                return 1
            fi
            i=$((i + 1))
            sleep 0.05
        done
        [ -s "$numbered" ] && break
        # 75: the number is another scenario's or in use; otherwise the server ended, which
        # a server that is not ours taking the number meanwhile explains a few times at most.
        wait "$server" 2>/dev/null
        if [ $? -ne 75 ]; then
            failures=$((failures + 1))
            if [ $failures -ge 5 ]; then
                echo "FAILED: Xvfb gave no display: $(cat "$numbered.log")" >&2
                return 1
            fi
        fi
        n=$((n + 1))
    done
    DISPLAY=":$n" "$@"
    code=$?
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    return $code
}

# need_tools <program...>: skips the test (code 77) when one of them is not installed (a
# program given by its path, such as /usr/bin/python3, must be there).
need_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
    done
}
# fresh_work <work folder>: an empty work folder whose home, settings, data, cache, runtime,
# screenshot and temporary folders the environment points at. The program's temporary
# folder is one per user and title: copies of the program that other tests run at the
# same time must not share it with these.
fresh_work() {
    rm -rf "$1"
    mkdir -p "$1/home" "$1/config" "$1/data" "$1/cache" "$1/runtime" "$1/shots" "$1/tmp"
    chmod 700 "$1/runtime"
    export HOME="$1/home" XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data"
    export XDG_CACHE_HOME="$1/cache" XDG_RUNTIME_DIR="$1/runtime" TMPDIR="$1/tmp"
    unset ALBUMEN_CLOSE_AFTER_MS
}
# sample_photos <folder> <point size>: three 1600 x 1200 photos, "Photo 1" to "Photo 3" on
# gradients, as photo1.jpg to photo3.jpg.
sample_photos() {
    mkdir -p "$1"
    i=1
    for colours in "skyblue-navy" "khaki-darkgreen" "pink-firebrick"; do
        convert -size 1600x1200 "gradient:$colours" -fill white -font DejaVu-Sans -pointsize "$2" \
            -gravity center -annotate +0+0 "Photo $i" "$1/photo$i.jpg"
        i=$((i + 1))
    done
}
# inner_on_own_display <script> <program> <work folder> [own-network]: runs the script again
# with --inner on a display of its own (on_own_display); with own-network, in a network
# namespace of its own where the system allows it, since the single-instance socket is
# machine-wide otherwise and another copy of the program on this machine would answer.
inner_on_own_display() {
    export QT_QPA_PLATFORM=xcb
    if [ "${4:-}" = own-network ] && unshare -n true 2>/dev/null; then
        on_own_display "$3" unshare -n "$1" "$2" "$3" --inner
        return $?
    fi
    on_own_display "$3" "$1" "$2" "$3" --inner
}

# lng_text <language> <key>: the text of the key in the language's block of the program's
# language file (its first occurrence), without "&"; `program` names the program beside it.
lng_text() {
    /usr/bin/python3 - "$(dirname "$program")/albumen.lng" "$1" "$2" <<'PY'
import sys
data, language, key = open(sys.argv[1], "rb").read(), sys.argv[2].upper(), sys.argv[3]
codepage = {"HEBREW": "cp1255"}.get(language, "cp1252")
block = data.split(b"$" + language.encode() + b"\r\n", 1)[1].split(b"\r\n$", 1)[0]
for line in block.decode(codepage).split("\r\n"):
    if line.startswith(key + "="):
        print(line.split("=", 1)[1].strip('"').replace("&", ""))
        break
PY
}
# user_settings <section> <key> <value> [<section> <key> <value>...]: writes the values into
# the user settings (albumen.ini under XDG_CONFIG_HOME), in their own encoding.
user_settings() {
    /usr/bin/python3 - "$XDG_CONFIG_HOME" "$@" <<'PY' || fail "the user settings cannot be written"
import glob, os, re, sys
path = glob.glob(os.path.join(sys.argv[1], "**", "albumen.ini"), recursive=True)[0]
raw = open(path, "rb").read()
wide = raw[:2] == b"\xff\xfe"
text = raw[2:].decode("utf-16-le") if wide else raw.decode("cp1252")
def put(text, section, key, value):
    head = re.search(r"(?im)^\[" + section + r"\]\r?\n", text)
    if head is None:
        return text + "\r\n[" + section + "]\r\n" + key + "=" + value + "\r\n"
    line = re.compile(r"(?im)^" + key + r"=.*$")
    end = re.search(r"(?m)^\[", text[head.end():])
    body_end = head.end() + (end.start() if end else len(text) - head.end())
    body = text[head.end():body_end]
    body = line.sub(key + "=" + value, body) if line.search(body) else key + "=" + value + "\r\n" + body
    return text[:head.end()] + body + text[body_end:]
values = sys.argv[2:]
for i in range(0, len(values) - 2, 3):
    text = put(text, values[i], values[i + 1], values[i + 2])
open(path, "wb").write(b"\xff\xfe" + text.encode("utf-16-le") if wide else text.encode("cp1252"))
PY
}
# user_setting <key>: the value of the key in the user settings, empty when it is not there.
user_setting() {
    /usr/bin/python3 - "$XDG_CONFIG_HOME" "$1" <<'PY'
import glob, os, re, sys
path = glob.glob(os.path.join(sys.argv[1], "**", "albumen.ini"), recursive=True)[0]
raw = open(path, "rb").read()
text = raw[2:].decode("utf-16-le") if raw[:2] == b"\xff\xfe" else raw.decode("cp1252")
found = re.search(r"(?im)^" + re.escape(sys.argv[2]) + r"=(.*)$", text)
print(found.group(1).strip() if found else "")
PY
}
