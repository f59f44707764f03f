# bash completion for fernhollow-cli: commands, their options, formats and folders.

_fernhollow_cli() {
    local cur prev words cword
    _init_completion -s 2>/dev/null || {
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    }

    local commands="list check repair wanted requests duplicates rename select scan watch hash help"
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -*) ;;
            *) command=${words[i]}; break ;;
        esac
    done

    case $prev in
        -f | --format)
            COMPREPLY=($(compgen -W "table tsv json" -- "$cur"))
            return ;;
        --color)
            COMPREPLY=($(compgen -W "auto never always" -- "$cur"))
            return ;;
        --days | --parts | --depth)
            return ;;
    esac

    local options="--color --help"
    case $command in
        "")
            COMPREPLY=($(compgen -W "$commands --help --version --color" -- "$cur"))
            return ;;
        list) options+=" -e --existing -m --missing -f --format" ;;
        check) options+=" -e --existing -m --missing -f --format -n --no-cache -q --quiet -v --verbose" ;;
        repair) options+=" -n --no-cache --dry-run --no-wait -f --format -q --quiet -v --verbose" ;;
        wanted | requests) options+=" -f --format" ;;
        watch) options+=" -f --format -v --verbose" ;;
        duplicates) options+=" -y --yes" ;;
        rename) options+=" --dry-run" ;;
        select) options+=" --for-delete --for-request --days --parts -f --format" ;;
        hash) options+=" --sfv --md5sum" ;;
        scan) options+=" --depth --check --repair -n --no-cache -f --format" ;;
        help)
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ $command == hash ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
    else
        COMPREPLY=($(compgen -d -- "$cur"))
    fi
}

complete -o filenames -F _fernhollow_cli fernhollow-cli
