# bash completion for wendrop-cli.
# The options come from the program's own --help each time, so the completion always matches the
# program that is installed, whatever options it has gained. An option whose help line names a
# value in capitals ("-o, --output FILE") takes the next word; FILE values complete as file names,
# the method as GET or POST, other values not at all.

# Reads --help text on standard input; fills the caller's _wendrop_cli_options with every option
# name and _wendrop_cli_values with "name=VALUE" for each option that takes a value.
_wendrop_cli_read_help() {
    _wendrop_cli_options=()
    _wendrop_cli_values=()
    local line rest name value names
    local name_re='^(--?[[:alnum:]][[:alnum:]-]*)(,[[:space:]]*)?'
    # One blank or "=" after the name, then the value's name in capitals, maybe quoted: "FILE",
    # "KEY=VALUE", "'NAME: VALUE'". The description starts after two blanks or more.
    local value_re='^[ =]['\''"<]?([A-Z][A-Z0-9_]*)([^a-z]|$)'
    while IFS= read -r line; do
        rest=${line#"${line%%[![:space:]]*}"}
        [[ $rest != "$line" && $rest == -* ]] || continue
        names=()
        while [[ $rest =~ $name_re ]]; do
            names+=("${BASH_REMATCH[1]}")
            rest=${rest:${#BASH_REMATCH[0]}}
        done
        _wendrop_cli_options+=("${names[@]}")
        if [[ $rest =~ $value_re ]]; then
            value=${BASH_REMATCH[1]}
            for name in "${names[@]}"; do
                _wendrop_cli_values+=("$name=$value")
            done
        fi
    done
}

_wendrop_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--output=FILE": bash splits the word at "=" (COMP_WORDBREAKS).
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    COMPREPLY=()
    local -a _wendrop_cli_options _wendrop_cli_values

    # The program as typed when it can be run as it is, else the one on PATH.
    local program=${COMP_WORDS[0]}
    [[ $program == */* && -x $program ]] || program=wendrop-cli
    _wendrop_cli_read_help < <("$program" --help 2>/dev/null)

    local entry
    for entry in "${_wendrop_cli_values[@]}"; do
        [[ $prev == "${entry%%=*}" ]] || continue
        case ${entry#*=} in
        FILE)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            ;;
        *)
            [[ ${entry%%=*} == -X || ${entry%%=*} == --method ]] &&
                mapfile -t COMPREPLY < <(compgen -W 'GET POST' -- "$cur")
            ;;
        esac
        return 0
    done

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${_wendrop_cli_options[*]}" -- "$cur")
    fi
    return 0
}

complete -F _wendrop_cli wendrop-cli
