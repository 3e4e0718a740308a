# Bash completion for clipwerk: its commands, its options, and file names where a command takes
# them (WAVE files for sources and inputs, CUE sheets for --cue).
#
# Installed as share/bash-completion/completions/clipwerk, where bash-completion loads it the
# first time clipwerk is completed; or source it from ~/.bashrc.

_clipwerk_commands="divide combine info repair register unregister demo"
# Options that take a value, in every spelling.
_clipwerk_valued="-l --lengths -t --at --every --parts --cue -L --lengths-from -T --at-from
    -o --output --floor"
_clipwerk_common="-q --quiet -v --verbose --progress --no-progress -h --help"
_clipwerk_divide="-l --lengths -t --at --every --parts --cue -L --lengths-from -T --at-from
    -o --output --dry-run -f --force -n --no-clobber --json --floor"
_clipwerk_combine="-o --output -f --force -n --no-clobber --json --floor"

# Names of files matching `pattern` (a glob) and of folders, or of every file when none match.
_clipwerk_files() {
    local cur=$1 pattern=$2 IFS=$'\n'
    compopt -o filenames 2>/dev/null
    if [[ -n $pattern ]]; then
        COMPREPLY=($(compgen -f -X "!$pattern" -- "$cur") $(compgen -d -- "$cur"))
        local name
        for name in "${COMPREPLY[@]}"; do
            [[ -d $name ]] || return 0
        done
    fi
    # None of that kind (folders only lead further): every file.
    COMPREPLY=($(compgen -f -- "$cur"))
}

_clipwerk_is_valued() {
    local option
    for option in $_clipwerk_valued; do
        [[ $1 == "$option" ]] && return 0
    done
    return 1
}

_clipwerk() {
    local cword=$COMP_CWORD
    local cur=${COMP_WORDS[cword]} prev=""
    ((cword > 0)) && prev=${COMP_WORDS[cword - 1]}
    # bash splits --cue=FILE at the '=' into three words.
    if [[ $cur == "=" ]]; then
        cur=""
    elif [[ $prev == "=" ]] && ((cword > 1)); then
        prev=${COMP_WORDS[cword - 2]}
    fi

    # The command and how many plain words follow it, up to the word being completed.
    local command="" words=0 ended=0 i word
    for ((i = 1; i < cword; i++)); do
        word=${COMP_WORDS[i]}
        if ((!ended)) && [[ $word == "--" ]]; then
            ended=1
        elif ((!ended)) && [[ $word == -?* ]]; then
            if [[ $word != *=* ]] && _clipwerk_is_valued "$word"; then
                ((i++))
                [[ ${COMP_WORDS[i]} == "=" ]] && ((i++))
            fi
        elif [[ $word == "=" ]]; then
            ((i++))
        elif [[ -z $command ]]; then
            command=$word
        else
            ((words++))
        fi
    done

    case $prev in
        --cue)
            _clipwerk_files "$cur" "*.[cC][uU][eE]"
            return 0
            ;;
        -L | --lengths-from | -T | --at-from)
            _clipwerk_files "$cur" ""
            [[ -z $cur ]] && COMPREPLY+=("-")
            return 0
            ;;
        -o | --output)
            if [[ $command == divide ]]; then
                # A name pattern: the folders to put it in.
                local IFS=$'\n'
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -d -- "$cur"))
            else
                _clipwerk_files "$cur" "*.[wW][aA][vV]"
            fi
            return 0
            ;;
        -l | --lengths | -t | --at | --every | --parts | --floor)
            # A number or a list of times: nothing to offer.
            COMPREPLY=()
            return 0
            ;;
    esac

    if ((!ended)) && [[ $cur == -* ]]; then
        local options
        case $command in
            "") options="$_clipwerk_divide $_clipwerk_common -y --yes --version" ;;
            divide) options="$_clipwerk_divide $_clipwerk_common" ;;
            combine) options="$_clipwerk_combine $_clipwerk_common" ;;
            info) options="--json $_clipwerk_common" ;;
            repair) options="-y --yes $_clipwerk_common" ;;
            *) options="$_clipwerk_common" ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return 0
    fi

    case $command in
        "")
            COMPREPLY=($(compgen -W "$_clipwerk_commands" -- "$cur"))
            ;;
        divide)
            if ((words == 0)); then
                _clipwerk_files "$cur" "*.[wW][aA][vV]"  # the source
            else
                _clipwerk_files "$cur" ""  # the outputs: new names, or the source for in place
            fi
            ;;
        combine | info)
            _clipwerk_files "$cur" "*.[wW][aA][vV]"
            ;;
        repair)
            ((words == 0)) && _clipwerk_files "$cur" "*.[wW][aA][vV]"
            ;;
        *)
            COMPREPLY=()
            ;;
    esac
    return 0
}

complete -F _clipwerk clipwerk
