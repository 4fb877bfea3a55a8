# Makes a manual page (roff) from a program's own --help, so that the page
# and the help never disagree. Run with cmake -P and:
#   PROGRAM  the program to run
#   NAME     its name
#   SUMMARY  the one line after the name in NAME
#   VERSION  the project's version
#   LANGUAGE en or ja (the help is asked for in that language)
#   COMMANDS its subcommands separated by commas, each described with its
#            options (optional)
#   EXTRA    a roff fragment appended to the page (optional)
#   OUT      the page to write
cmake_minimum_required(VERSION 3.22)

if(LANGUAGE STREQUAL "ja")
    set(locale "ja_JP.UTF-8")
    set(h_name "名前")
    set(h_synopsis "書式")
    set(h_description "説明")
    set(usage_regex "^(使い方|Usage): *(.*)$")
else()
    set(locale "C")
    set(h_name "NAME")
    set(h_synopsis "SYNOPSIS")
    set(h_description "DESCRIPTION")
    set(usage_regex "^(Usage): *(.*)$")
endif()

# The help of `PROGRAM ARGS... --help` in `out`.
function(help_of out)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env LC_ALL=${locale} LANGUAGE= ${PROGRAM} ${ARGN} --help
        OUTPUT_VARIABLE help
        RESULT_VARIABLE result
        TIMEOUT 30)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed (${result})")
    endif()
    set(${out} "${help}" PARENT_SCOPE)
endfunction()

# roff reads a backslash as an escape and a line starting with . or ' as a request.
function(roff_text text out)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A help text as roff: what comes before the usage line (the description) in
# `description`, the usage in `usage`, and after it the groups, options and
# commands with their descriptions in `body` (CLI11 puts a name and its
# description on one line, or the description on the next when the names are
# long).
function(help_to_roff help description_out usage_out body_out)
    string(REPLACE ";" "\\;" help "${help}")
    string(REPLACE "\n" ";" lines "${help}")
    set(part "description")
    set(description "")
    set(usage "")
    set(body "")
    set(pending "")
    foreach(line IN LISTS lines)
        string(REPLACE "\\;" ";" line "${line}")
        if(part STREQUAL "description")
            if(line MATCHES "${usage_regex}")
                roff_text("${CMAKE_MATCH_2}" usage)
                set(part "body")
            else()
                roff_text("${line}" text)
                string(APPEND description "${text}\n")
            endif()
            continue()
        endif()
        if(line MATCHES "^  +([^ ](.*[^ ])?)  +([^ ].*)$")
            roff_text("${CMAKE_MATCH_1}" names)
            roff_text("${CMAKE_MATCH_3}" text)
            string(APPEND body ".TP\n.B ${names}\n${text}\n")
            set(pending "")
        elseif(line MATCHES "^  +(-[^ ].*[^ ]) *$")
            roff_text("${CMAKE_MATCH_1}" names)
            string(APPEND body ".TP\n.B ${names}\n")
            set(pending "yes")
        elseif(line MATCHES "^ +([^ ].*)$")
            roff_text("${CMAKE_MATCH_1}" text)
            if(pending)
                string(APPEND body "${text}\n")
                set(pending "")
            else()
                string(APPEND body ".TP\n${text}\n")
            endif()
        elseif(line MATCHES "^([^ ].*):$")
            roff_text("${CMAKE_MATCH_1}" heading)
            string(APPEND body ".SH ${heading}\n")
        elseif(NOT line STREQUAL "")
            roff_text("${line}" text)
            string(APPEND body ".PP\n${text}\n")
        endif()
    endforeach()
    set(${description_out} "${description}" PARENT_SCOPE)
    set(${usage_out} "${usage}" PARENT_SCOPE)
    set(${body_out} "${body}" PARENT_SCOPE)
endfunction()

string(TIMESTAMP today "%Y-%m-%d" UTC)
string(TOUPPER "${NAME}" upper)
set(page ".TH ${upper} 1 \"${today}\" \"${NAME} ${VERSION}\" \"Zelvo Search\"\n")
roff_text("${SUMMARY}" summary)
string(APPEND page ".SH ${h_name}\n${NAME} \\- ${summary}\n")

help_of(help)
help_to_roff("${help}" description usage body)
string(APPEND page ".SH ${h_synopsis}\n.B ${usage}\n")
set(commands "")
string(REPLACE "," ";" COMMANDS "${COMMANDS}")
foreach(command IN LISTS COMMANDS)
    help_of(command_help ${command})
    help_to_roff("${command_help}" command_description command_usage command_body)
    string(APPEND page ".br\n.B ${command_usage}\n")
    # Each command's options under a heading of its own.
    string(REGEX REPLACE "\\.SH [^\n]*\n" "" command_body "${command_body}")
    string(APPEND commands ".SH ${NAME} ${command}\n${command_description}${command_body}")
endforeach()
string(APPEND page ".SH ${h_description}\n.nf\n${description}.fi\n${body}${commands}")
if(EXTRA AND EXISTS "${EXTRA}")
    file(READ "${EXTRA}" extra)
    string(APPEND page "${extra}")
endif()
file(WRITE "${OUT}" "${page}")
