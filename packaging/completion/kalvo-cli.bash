# bash completion of kalvo-cli: its commands and options, the remote's key names, and the saved
# boxes (their names and addresses, as `kalvo-cli boxes` lists them, from the --documents folder
# given on the line or the default one).

_kalvo_cli_saved_boxes()
{
    local -a documents=()
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --documents) documents=(--documents "${COMP_WORDS[i + 1]/#\~/$HOME}") ;;
            --documents=*) documents=(--documents "${COMP_WORDS[i]#--documents=}") ;;
        esac
    done
    # One address and one name a line; the names start where the header's NAME does.
    "${COMP_WORDS[0]/#\~/$HOME}" "${documents[@]}" boxes 2>/dev/null |
        awk 'NR == 1 { at = index($0, "NAME"); next } at { print $1; name = substr($0, at); sub(/  \(active\)$/, "", name); print name }'
}

_kalvo_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    # A name typed with escaped spaces or in quotes is matched as the name itself.
    cur=${cur//\\ / }
    cur=${cur#[\"\']}
    local commands="discover boxes probe key text zap state channels guide reminders recordings remind record unremind unrecord"
    local globals="-h --help --version --documents --content-server --timeout --json -v --verbose"
    local keys="ok up down left right 0 1 2 3 4 5 6 7 8 9 delete KEY_SPACE play_pause prev next stop rec channel_up channel_down guide volume_up volume_down on_off mute menu fullscreen red green yellow blue back"

    case $prev in
        --documents)
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --xmltv)
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --days)
            COMPREPLY=($(compgen -W "0 1 -1 0..1 0..2 -1..1 all" -- "$cur"))
            return
            ;;
        --content-server | --timeout | --time | --until)
            return
            ;;
    esac

    # The command, and how many of its own words come before the one completed.
    local command="" position=0 i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --documents | --content-server | --timeout | --time | --until | --days | --xmltv) ((i++)) ;;
            -*) ;;
            *)
                if [ -z "$command" ]; then command=$word; else ((position++)); fi
                ;;
        esac
    done

    if [[ $cur == -* ]]; then
        local own=""
        case $command in
            discover) own="--time --until --save" ;;
            guide) own="--days --xmltv" ;;
        esac
        COMPREPLY=($(compgen -W "$globals $own" -- "$cur"))
        return
    fi
    if [ -z "$command" ]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi
    case $command in
        discover | boxes) return ;;
    esac
    if [ $position -eq 0 ]; then
        # A saved box. Matched by hand, not by compgen -W, which would expand what a name
        # holds ($(...) and all); -o filenames escapes the spaces a name may have.
        local box
        COMPREPLY=()
        while IFS= read -r box; do
            [[ $box == "$cur"* ]] && COMPREPLY+=("$box")
        done < <(_kalvo_cli_saved_boxes)
        compopt -o filenames 2>/dev/null
        return
    fi
    [ "$command" = key ] && COMPREPLY=($(compgen -W "$keys" -- "$cur"))
}

complete -F _kalvo_cli kalvo-cli
