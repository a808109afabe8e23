#!/bin/bash
# Clicking the sun shows the info panel; clicking a planet found on the screen
# rings it and shows its panel; clicking empty space removes the panel.
source "$(dirname "$0")/lib.sh"
require_tools Xvfb xdotool import
require_helpers "$PROBE"

start_running_program

# A planet: the world is new every run, so it is found on two screenshots and
# aimed at from its motion (a circle around the centre at a steady angle per
# frame): the slowest body seen whole and alone in both, where it will be when
# the button is released. A planet missed (the panel gone) is looked for again.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# NAME: an uncompressed screenshot (quick, so its moment is known within a few
# frames); sets SHOT_MS to the middle of the time it took.
timed_screenshot() {
    local started
    started=$(now_ms)
    import -window root "$WORK/$1.ppm" 2>>"$WORK/import.log"
    SHOT_MS=$(((started + $(now_ms)) / 2))
}
ReleaseLeadMs=250  # from the aim to the button's release: the move, the press and its 0.2 s
RingShotLagMs=1700 # from the release to the shot the ring is looked for in, at most
# Where the planet of the line "planet X Y HALF RADIANS_PER_SECOND" (in $planet)
# stands MS milliseconds after it was seen: "X Y".
planet_after() {
    awk -v planet="$planet" -v cx="$CENTRE_X" -v cy="$CENTRE_Y" -v ms="$1" 'BEGIN {
        split(planet, p, " ")
        r = sqrt((p[2] - cx) ^ 2 + (p[3] - cy) ^ 2)
        a = atan2(p[3] - cy, p[2] - cx) + p[5] * ms / 1000
        printf "%d %d\n", cx + r * cos(a) + 0.5, cy + r * sin(a) + 0.5
    }'
}

# The sun's panel, then a planet's: in a world whose planets on the screen are
# all too small or too near an edge to aim at, the program is started again
# for a new one.
planet_selected=0
for world in 1 2 3; do
    kill -0 "$PROGRAM_PID" 2>/dev/null || break
    if [ "$world" -gt 1 ]; then
        note "world $world: a new run, for planets that can be aimed at"
        expect_escape_ends_with_0
        expect_silent "the program in world $((world - 1))"
        start_program
        wait_for_window || finish
        wait_for_frame_loop || finish
    fi
    screenshot before_click
    if "$PROBE" panel-hidden "$WORK/before_click.png"; then pass "no panel before any click"; else fail "a panel is shown before any click"; fi

    click_left  # start-up leaves the mouse over the sun
    sleep 1
    screenshot sun_selected
    if "$PROBE" panel-shown "$WORK/sun_selected.png"; then
        pass "clicking the sun shows the panel"
    else
        fail "no panel after clicking the sun"
    fi

    sun_panel=$("$PROBE" panel-width "$WORK/sun_selected.png")
    sun_panel_width=${sun_panel##* }
    note "$sun_panel"
    mouse_x=$CENTRE_X
    mouse_y=$CENTRE_Y
    for attempt in 1 2 3 4 5; do
        kill -0 "$PROGRAM_PID" 2>/dev/null || break
        timed_screenshot "planet_search_a$attempt"
        shot_a_ms=$SHOT_MS
        sleep 1
        timed_screenshot "planet_search_b$attempt"
        shot_b_ms=$SHOT_MS
        found=$("$PROBE" planet "$WORK/planet_search_a$attempt.ppm" "$WORK/planet_search_b$attempt.ppm" \
            $((shot_b_ms - shot_a_ms)))
        note "$found"
        if ! grep -q '^planet ' <<<"$found"; then
            note "attempt $attempt: no planet seen in both shots"
            continue
        fi
        ahead_ms=$(($(now_ms) + ReleaseLeadMs - shot_b_ms))
        # The slowest planet clear of the edges (where the pointer would stop), the
        # sun and the texts, where it is clicked and where the shot after it finds it.
        chosen=""
        while read -r planet; do
            read -r _ _ _ planet_half _ <<<"$planet"
            clear=1
            for lead in "$ahead_ms" $((ahead_ms + RingShotLagMs)); do
                read -r at_x at_y < <(planet_after "$lead")
                margin=$((planet_half + 40))
                if [ "$at_x" -lt "$margin" ] || [ "$at_x" -gt $((SCREEN_W - margin)) ] || [ "$at_y" -lt $((70 + margin)) ] ||
                    [ "$at_y" -gt $((SCREEN_H - 100 - margin)) ] ||
                    [ $(((at_x - CENTRE_X) ** 2 + (at_y - CENTRE_Y) ** 2)) -lt $(((200 + margin) ** 2)) ]; then
                    note "attempt $attempt: the planet will be at ($at_x, $at_y), too near an edge, a text or the sun"
                    clear=0
                    break
                fi
            done
            if [ "$clear" = 1 ]; then
                chosen=$planet
                break
            fi
        done < <(grep '^planet ' <<<"$found")
        planet=$chosen
        [ -n "$planet" ] || continue
        read -r aim_x aim_y < <(planet_after "$ahead_ms")
        xdotool mousemove_relative -- $((aim_x - mouse_x)) $((aim_y - mouse_y))
        mouse_x=$aim_x
        mouse_y=$aim_y
        click_left
        note "attempt $attempt: clicked at ($aim_x, $aim_y), ${ahead_ms} ms after the second shot"
        # The ring is looked for in this shot; it shows the panel, or one of the
        # shots after it does, so the click has been drawn.
        sleep 1
        timed_screenshot "planet_selected$attempt"
        ring_shot_ms=$SHOT_MS
        if "$PROBE" panel-shown "$WORK/planet_selected$attempt.ppm"; then
            planet_selected=1
            break
        fi
        # A planet passing over the panel's empty row hides the box there for a
        # second or two (its reading turns "coloured"): a miss is called only
        # when later shots, half a second apart, do not show the panel either,
        # for a planet selected unseen would be taken as ringless next time.
        for again in 1 2 3 4 5; do
            sleep 0.5
            import -window root "$WORK/planet_panel_shown$attempt-$again.ppm" 2>>"$WORK/import.log"
            if "$PROBE" panel-shown "$WORK/planet_panel_shown$attempt-$again.ppm"; then
                planet_selected=1
                break 2
            fi
        done
        note "attempt $attempt: missed"
    done
    [ "$planet_selected" = 1 ] && break
done
if [ "$planet_selected" = 1 ]; then
    pass "clicking a planet where its motion takes it shows a panel"
    planet_panel=$("$PROBE" panel-width "$WORK/planet_selected$attempt.ppm")
    planet_panel_width=${planet_panel##* }
    # The width is read on one row of the panel, where a planet passing over
    # it can end the outline early; the panel stays while the planet moves on,
    # so a narrow reading is taken again from shots a second apart.
    for again in 1 2; do
        [ "${planet_panel_width:-0}" -gt "${sun_panel_width:-100000}" ] && break
        note "panel $planet_panel_width pixels wide: measured again in a shot a second later"
        sleep 1
        import -window root "$WORK/planet_panel$again.ppm" 2>>"$WORK/import.log"
        planet_panel=$("$PROBE" panel-width "$WORK/planet_panel$again.ppm")
        planet_panel_width=${planet_panel##* }
    done
    # The planet's title is its name and the sun's with a letter; its velocity has decimals.
    if [ "${planet_panel_width:-0}" -gt "${sun_panel_width:-100000}" ]; then
        pass "the planet's panel ($planet_panel_width pixels) is wider than the sun's ($sun_panel_width)"
    else
        fail "the panel after clicking the planet is $planet_panel_width pixels wide, the sun's $sun_panel_width"
    fi
    if "$PROBE" picture-changed "$WORK/sun_selected.png" "$WORK/planet_selected$attempt.ppm"; then
        pass "the panel shows the planet's picture, not the sun's"
    else
        fail "the panel's picture is still the sun's"
    fi
    read -r _ seen_x seen_y planet_half _ <<<"$planet"
    read -r ring_x ring_y < <(planet_after $((ring_shot_ms - shot_b_ms)))
    if ring=$("$PROBE" ring "$WORK/planet_search_b$attempt.ppm" "$WORK/planet_selected$attempt.ppm" "$seen_x" \
        "$seen_y" "$planet_half" "$ring_x" "$ring_y" "$aim_x" "$aim_y"); then
        pass "the clicked planet wears the highlight ring ($(tail -n 1 <<<"$ring"))"
    else
        fail "no highlight ring on the clicked planet, last seen at ($seen_x, $seen_y), looked for near ($ring_x, $ring_y):"
        note "$ring"
    fi
else
    fail "no planet could be selected by clicking where it moved"
fi
if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then
    fail "the program ended while planets were clicked"
    finish
fi

# Find a corner with nothing in it, move there and click.
empty_x=""
for spot in "1910 10" "1910 1070" "1910 540" "5 540"; do
    set -- $spot
    if "$PROBE" empty "$WORK/sun_selected.png" "$1" "$2" 30; then
        empty_x=$1
        empty_y=$2
        break
    fi
done
if [ -z "$empty_x" ]; then
    fail "no empty spot found to click on"
    finish
fi
xdotool mousemove_relative -- $((empty_x - mouse_x)) $((empty_y - mouse_y))
sleep 0.5
click_left
sleep 1
screenshot deselected
if "$PROBE" cross "$WORK/deselected.png" "$empty_x" "$empty_y" >/dev/null; then
    pass "cursor moved to the empty spot ($empty_x, $empty_y)"
else
    fail "cursor is not at ($empty_x, $empty_y)"
fi
if "$PROBE" panel-hidden "$WORK/deselected.png"; then
    pass "clicking empty space removes the panel"
else
    fail "the panel stays after clicking empty space"
fi

finish
