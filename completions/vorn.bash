# bash completion for vorn                                 -*- shell-script -*-
# Installed as share/bash-completion/completions/vorn, where bash-completion
# loads it on first use; it also works when sourced without bash-completion.

_vorn() {
    local cur prev words cword split=false
    if declare -F _init_completion >/dev/null 2>&1; then
        _init_completion -s || return
    else
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        # Without bash-completion, an attached "=value" arrives as the words "=" and value.
        if [[ $cur == = ]]; then
            cur=
            split=true
        elif [[ $prev == = ]] && ((cword > 1)); then
            prev=${COMP_WORDS[COMP_CWORD - 2]}
            split=true
        fi
    fi

    case $prev in
        -b | --bytes-format)
            COMPREPLY=($(compgen -W 'plain metric binary' -- "$cur"))
            return
            ;;
        -q | --quantity)
            COMPREPLY=($(compgen -W 'apparent-size block-size block-count item-count' -- "$cur"))
            return
            ;;
        -d | --max-depth | --depth)
            COMPREPLY=($(compgen -W 'inf' -- "$cur"))
            return
            ;;
        --threads)
            COMPREPLY=($(compgen -W "auto max $(nproc 2>/dev/null)" -- "$cur"))
            return
            ;;
        -w | --total-width | --width | -m | --min-ratio | --column-width | --exclude)
            # A number or a pattern: nothing to offer.
            return
            ;;
        --color)
            COMPREPLY=($(compgen -W 'auto always never' -- "$cur"))
            return
            ;;
        -n | --max-rows | --min-size)
            return
            ;;
        -X | --exclude-from)
            if declare -F _filedir >/dev/null 2>&1; then
                _filedir
            else
                local IFS=$'\n'
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -f -- "$cur"))
            fi
            return
            ;;
    esac
    # The second value of --column-width is a number too.
    if ((cword > 1)) && [[ ${words[cword - 2]} == --column-width ]]; then
        return
    fi
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '
            --json-input --json-output --ncdu-input --ncdu-output
            -b --bytes-format
            -H --deduplicate-hardlinks --detect-links --dedupe-links
            -x --one-file-system
            --exclude -X --exclude-from --exclude-caches --exclude-hidden
            --top-down --align-right
            -q --quantity
            -d --max-depth --depth
            -w --total-width --width
            --column-width
            -m --min-ratio
            --no-sort
            -s --silent-errors --no-errors
            -p --progress
            --threads
            --omit-json-shared-details --omit-json-shared-summary
            --html-output
            --color -n --max-rows --min-size --no-config --print-config
            -h --help -V --version' -- "$cur"))
        return
    fi

    if declare -F _filedir >/dev/null 2>&1; then
        _filedir
    else
        local IFS=$'\n'
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
} &&
    complete -F _vorn vorn

# ex: filetype=sh
