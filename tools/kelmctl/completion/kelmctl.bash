# bash completion for kelmctl (installed as
# /usr/share/bash-completion/completions/kelmctl). Units are not looked up:
# that takes a discovery; names, ids and addresses are typed.

_kelmctl_presets() {
    local folder="${XDG_DATA_HOME:-$HOME/.local/share}/kelmcontrol/presets" file
    for file in "$folder"/*.json; do
        [ -f "$file" ] || continue
        file=${file##*/}
        printf '%s\n' "${file%.json}"
    done
}

_kelmctl() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=""
    [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="list show set press release watch serve preset log token"
    local common="--json --wait --expect --timeout --address --dnssd-backend --interface --standalone --verbose --help --version"
    local fields="gain_db= gain_raw= input= manual_input= talkback_mode= program_mode= talkback_mutes_program= program_mutes_talkback= feedback_pot_limited= cue_pot_limited="
    local modes="intelligent momentary latching cough always-on always-off"
    local booleans="true false"
    COMPREPLY=()

    case $prev in
        --dnssd-backend)
            mapfile -t COMPREPLY < <(compgen -W "auto daemon embedded" -- "$cur"); return ;;
        --interface)
            mapfile -t COMPREPLY < <(compgen -W "$(ls /sys/class/net 2>/dev/null)" -- "$cur"); return ;;
        --file)
            mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
        --role)
            mapfile -t COMPREPLY < <(compgen -W "view operate" -- "$cur"); return ;;
        --wait|--timeout|--hold|--expect|--address|--osc-port|--osc-allow|--since|--unit|--http-port)
            return ;;
    esac

    # The command and, for preset, its verb; the words after them.
    local command="" verb="" i word positional=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --wait|--timeout|--hold|--expect|--address|--dnssd-backend|--interface|--file|--osc-port|--osc-allow|--since|--unit|--http-port|--role)
                ((i++)); continue ;;
            -*) continue ;;
        esac
        if [ -z "$command" ]; then
            command=$word
        elif [ "$command" = preset ] && [ -z "$verb" ]; then
            verb=$word
        else
            positional+=("$word")
        fi
    done

    if [ -z "$command" ]; then
        mapfile -t COMPREPLY < <(compgen -W "$commands $common" -- "$cur")
        return
    fi

    local options=$common
    case $command in
        set) options="$options --all --keep-going" ;;
        press) options="$options --hold" ;;
        serve) options="$options --osc-port --osc-allow-lan --osc-allow --http-port" ;;
        token) options="$options --role" ;;
        log) options="$options --since --unit --follow" ;;
        preset)
            case $verb in
                save) options="$options --file --force" ;;
                apply) options="$options --file --keep-going" ;;
            esac ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi

    case $command in
        set)
            case $cur in
                input=*) mapfile -t COMPREPLY < <(compgen -P "input=" -W "line mic phantom" -- "${cur#input=}") ;;
                talkback_mode=*|program_mode=*)
                    mapfile -t COMPREPLY < <(compgen -P "${cur%%=*}=" -W "$modes" -- "${cur#*=}") ;;
                gain_db=*|gain_raw=*) ;;
                *=*) mapfile -t COMPREPLY < <(compgen -P "${cur%%=*}=" -W "$booleans" -- "${cur#*=}") ;;
                *) mapfile -t COMPREPLY < <(compgen -W "$fields" -- "$cur")
                   compopt -o nospace 2>/dev/null ;;
            esac ;;
        press|release)
            [ ${#positional[@]} -eq 1 ] &&
                mapfile -t COMPREPLY < <(compgen -W "talkback program" -- "$cur") ;;
        token)
            [ ${#positional[@]} -eq 0 ] &&
                mapfile -t COMPREPLY < <(compgen -W "add list remove" -- "$cur") ;;
        preset)
            if [ -z "$verb" ]; then
                mapfile -t COMPREPLY < <(compgen -W "save apply list" -- "$cur")
            elif [ ${#positional[@]} -eq 0 ] && [ "$verb" != list ]; then
                # Names may hold spaces: each is offered quoted for the shell.
                local name
                while IFS= read -r name; do
                    [[ $name == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
                done < <(_kelmctl_presets)
            fi ;;
    esac
}

complete -F _kelmctl kelmctl
