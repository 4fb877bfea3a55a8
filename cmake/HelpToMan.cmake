# Makes a manual page (roff) from a program's own --help, so that the page
# and the help never disagree. Run with cmake -P and:
#   PROGRAM  the program to run
#   NAME     its name
#   SUMMARY  the one line after the name in NAME
#   VERSION  the project's version
#   LANGUAGE en or ja (the help is asked for in that language)
#   EXTRA    a roff fragment appended to the page (optional)
#   OUT      the page to write
cmake_minimum_required(VERSION 3.22)

if(LANGUAGE STREQUAL "ja")
    set(locale "ja_JP.UTF-8")
    set(h_name "名前")
    set(h_synopsis "書式")
    set(h_description "説明")
    set(h_options "オプション")
    set(usage_regex "^(使い方|Usage): *(.*)$")
else()
    set(locale "C")
    set(h_name "NAME")
    set(h_synopsis "SYNOPSIS")
    set(h_description "DESCRIPTION")
    set(h_options "OPTIONS")
    set(usage_regex "^(Usage): *(.*)$")
endif()

execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=${locale} LANGUAGE= ${PROGRAM} --help
    OUTPUT_VARIABLE help
    RESULT_VARIABLE result
    TIMEOUT 30)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed (${result})")
endif()

# roff reads a backslash as an escape and a line starting with . or ' as a request.
function(roff_text text out)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(REPLACE ";" "\\;" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

string(TIMESTAMP today "%Y-%m-%d" UTC)
string(TOUPPER "${NAME}" upper)
set(page ".TH ${upper} 1 \"${today}\" \"${NAME} ${VERSION}\" \"Zelvo Search\"\n")
roff_text("${SUMMARY}" summary)
string(APPEND page ".SH ${h_name}\n${NAME} \\- ${summary}\n")

# Before the usage line: the description; after it: option groups, options and
# their descriptions (CLI11 puts an option and its description on one line,
# or the description on the next when the names are long).
set(part "description")
set(description "")
set(body "")
set(pending "")
foreach(line IN LISTS lines)
    string(REPLACE "\\;" ";" line "${line}")
    if(part STREQUAL "description")
        if(line MATCHES "${usage_regex}")
            roff_text("${CMAKE_MATCH_2}" usage)
            string(APPEND page ".SH ${h_synopsis}\n.B ${usage}\n")
            set(part "body")
        else()
            roff_text("${line}" text)
            string(APPEND description "${text}\n")
        endif()
        continue()
    endif()
    if(line MATCHES "^  +(-[^ ].*[^ ])  +([^ ].*)$")
        roff_text("${CMAKE_MATCH_1}" names)
        roff_text("${CMAKE_MATCH_2}" text)
        string(APPEND body ".TP\n.B ${names}\n${text}\n")
        set(pending "")
    elseif(line MATCHES "^  +(-[^ ].*[^ ]) *$")
        roff_text("${CMAKE_MATCH_1}" names)
        string(APPEND body ".TP\n.B ${names}\n")
        set(pending "yes")
    elseif(line MATCHES "^ +([^ -].*)$")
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

string(APPEND page ".SH ${h_description}\n.nf\n${description}.fi\n${body}")
if(EXTRA AND EXISTS "${EXTRA}")
    file(READ "${EXTRA}" extra)
    string(APPEND page "${extra}")
endif()
file(WRITE "${OUT}" "${page}")
