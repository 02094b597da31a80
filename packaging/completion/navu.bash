# SPDX-License-Identifier: MIT
# bash completion for navu-utf8, navu-dictd and navu-export: their options,
# and the names of the dictionaries on the dictionary path. Installed once under
# each program's name, as bash-completion looks them up.

# The names of the dictionaries on the dictionary path, one a line, as
# "navu-utf8 -l" shows them: the files whose name ends in ".DIC" (any
# case), without it and in lower case, in the current directory, each
# NAVUPATH folder, $XDG_DATA_HOME/navu and each $XDG_DATA_DIRS folder's
# navu.
_navu_dictionaries()
{
    local folder file name base
    local -a folders=(.) parts
    IFS=: read -r -a parts <<<"${NAVUPATH-}"
    folders+=("${parts[@]}")
    folders+=("${XDG_DATA_HOME:-${HOME-}/.local/share}/navu")
    IFS=: read -r -a parts <<<"${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
    for folder in "${parts[@]}"; do
        [[ -n $folder ]] && folders+=("$folder/navu")
    done
    for folder in "${folders[@]}"; do
        [[ -n $folder && -d $folder ]] || continue
        for file in "$folder"/*; do
            name=${file##*/}
            if [[ ${#name} -gt 4 && ${name: -4} == [.][Dd][Ii][Cc] && -f $file ]]; then
                base=${name:0:${#name}-4}
                printf '%s\n' "${base,,}"
            fi
        done
    done
}

# COMPREPLY: the words of $1 (one a line) that begin with $2, each once;
# with $3 set, $2 in any letter case.
_navu_reply()
{
    local word typed=$2
    local -A seen=()
    [[ -n ${3-} ]] && typed=${typed,,}
    COMPREPLY=()
    while IFS= read -r word; do
        if [[ -n $word && $word == "$typed"* && -z ${seen[$word]-} ]]; then
            seen[$word]=1
            COMPREPLY+=("$word")
        fi
    done <<<"$1"
}

# A dictionary argument: a name on the path; with a "/" in it, a file name
# (left to the default completion).
_navu_dictionary_argument()
{
    if [[ $1 == */* ]]; then
        COMPREPLY=()
    else
        _navu_reply "$(_navu_dictionaries)" "$1" caseless
    fi
}

_navu_utf8()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]-}
    local options='-a --prefix -t --full-text -z --fuzzy -j --follow-references
        --standard -q --quiet -s --no-messages -f --list-file -d --dictionary
        -l --list-dictionaries --color= --json --encoding= -c --count -m --max-count
        --path --only-path --no-suggest --no-pager -h --help -V --version'
    local encodings=$'shift_jis\nutf-8\neuc-jp\niso-2022-jp\nutf-16le\nutf-16be'
    # "--color=al" reaches us as "--color" "=" "al", or "--color" "=".
    if [[ $prev == = && ${COMP_WORDS[COMP_CWORD-2]-} == --color ]]; then
        _navu_reply $'auto\nalways\nnever' "$cur"
        return
    fi
    if [[ $cur == = && $prev == --color ]]; then
        _navu_reply $'auto\nalways\nnever' ""
        return
    fi
    if [[ $prev == = && ${COMP_WORDS[COMP_CWORD-2]-} == --encoding ]]; then
        _navu_reply "$encodings" "$cur"
        return
    fi
    if [[ $cur == = && $prev == --encoding ]]; then
        _navu_reply "$encodings" ""
        return
    fi
    case $prev in
        -d | --dictionary)
            _navu_dictionary_argument "$cur"
            return
            ;;
        --encoding)
            _navu_reply "$encodings" "$cur"
            return
            ;;
        -f | --list-file)
            COMPREPLY=()
            return
            ;;
        --path)
            COMPREPLY=()
            compopt -o dirnames 2>/dev/null
            return
            ;;
        -m | --max-count)
            COMPREPLY=()
            compopt +o default 2>/dev/null
            return
            ;;
    esac
    # Options until the search word (or "--"); dictionaries after it.
    local i word_seen=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --) ((i + 1 < COMP_CWORD)) && word_seen=1; break ;;
            -d | --dictionary | -f | --list-file | -m | --max-count | --path) ((i++)) ;;
            --color) [[ ${COMP_WORDS[i + 1]-} == = ]] && ((i += 2)) ;;
            --encoding) [[ ${COMP_WORDS[i + 1]-} == = ]] && ((i += 2)) || ((i++)) ;;
            -* | /*) ;;
            *) word_seen=1; break ;;
        esac
    done
    if ((word_seen)); then
        _navu_dictionary_argument "$cur"
    elif [[ $cur == -* ]]; then
        _navu_reply "${options//[[:space:]]/$'\n'}" "$cur"
        [[ ${COMPREPLY[*]} == --color= || ${COMPREPLY[*]} == --encoding= ]] &&
            compopt -o nospace 2>/dev/null
    else
        COMPREPLY=()
        compopt +o default 2>/dev/null
    fi
}

_navu_dictd()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]-}
    local options='--listen --http --http-host --stdio --allow --list --no-links --max-connections
        --max-per-address --idle-timeout --first-request-timeout --write-timeout --read-timeout
        --encoding --help --version'
    case $prev in
        --list)
            COMPREPLY=()
            return
            ;;
        --encoding)
            # ENCODING, or DATABASE=ENCODING.
            _navu_reply $'shift_jis\nutf-8\neuc-jp\niso-2022-jp\nutf-16le\nutf-16be' "$cur"
            return
            ;;
        --listen | --http | --http-host | --allow | --max-connections | --max-per-address | --idle-timeout | --first-request-timeout | --write-timeout | --read-timeout)
            COMPREPLY=()
            compopt +o default 2>/dev/null
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        _navu_reply "${options//[[:space:]]/$'\n'}" "$cur"
    else
        _navu_dictionary_argument "$cur"
    fi
}

_navu_export()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]-}
    local options='-f --format -o --output --force --stardict-type --no-compress --dictd-conf
        --url --encoding -j --jobs -q --quiet --json -h --help -V --version'
    # "--format=st" reaches us as "--format" "=" "st", or "--format" "=".
    local option=$prev value=$cur
    if [[ $prev == = ]]; then
        option=${COMP_WORDS[COMP_CWORD-2]-}
    elif [[ $cur == = ]]; then
        value=
    fi
    case $option in
        -f | --format)
            _navu_reply $'stardict\nyomitan\ndictd' "$value"
            return
            ;;
        --stardict-type)
            _navu_reply $'h\nm' "$value"
            return
            ;;
        --encoding)
            _navu_reply $'shift_jis\nutf-8\neuc-jp\niso-2022-jp\nutf-16le\nutf-16be' "$value"
            return
            ;;
        -o | --output)
            COMPREPLY=()
            return
            ;;
        -j | --jobs | --url)
            COMPREPLY=()
            compopt +o default 2>/dev/null
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        _navu_reply "${options//[[:space:]]/$'\n'}" "$cur"
    else
        _navu_dictionary_argument "$cur"
    fi
}

complete -o default -F _navu_utf8 navu-utf8
complete -o default -F _navu_dictd navu-dictd
complete -o default -F _navu_export navu-export
