# quillet-host's command line as a person uses it: options, exit statuses, the two output streams, standard
# input, bad paths, and finding the plug-in when started through a link or from PATH.
# Run by CTest with -DHOST -DLAUNCHER -DPLUGIN -DSOURCE_DIR -DFIXTURES -DWORK_DIR -DVERSION -DWINDOWS
# -DENGINE_LIBRARY (a library that loads but is not a plug-in).
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/run_host.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
function(input name text)
  file(WRITE ${WORK_DIR}/${name} "${text}")
endfunction()
input(hello.script "print hi\n")
input(-dash.script "print dash\n")
input(args.script "print \"[who] [n]\"\n")
input(load_dir.script "load x examples\n")
input(message_box.script "print before\njx_parsobj '' a b\nprint after\n")
input(unset.script "jx_parsobj '{\"a\":1}' b x\nprint \"x=[x]\"\n")
input(empty_parse.script "print before\njx_parse '{\"a\":[1]}' b 0 x\nprint \"x=([x])\"\n")
input(bad_name.script "print first\nset café 1\n")
input(lone_cr.script "print a\rprint b\r")
string(REPEAT "w" 200 body)
input(listing.script "set doc '{\"title\":\"Field notes\",\"body\":\"${body}\"}'\nset lines \"one\\ntwo\\tthree\"\n")

host_case("--help prints the usage, every option and the exit statuses on standard output"
  ARGS --help STATUS 0 ERR "^$"
  OUT "^usage: quillet-host .*--plugin PATH.*--arg NAME VALUE.*--quiet.*--unattended.*--strict.*--version.*Exit status:.*1  cannot run.*2  bad usage.*3  --strict")
host_case("-h is --help" ARGS -h STATUS 0 OUT "^usage: quillet-host")
host_case("--version names the host's and the plug-in's versions"
  ARGS --version STATUS 0 ERR "^$" OUT "^quillet-host ${VERSION}\nQuillet.nbp ${VERSION} \\(.*Quillet.nbp\\)\n$")
host_case("--version says why the plug-in's version is unknown"
  ARGS --version --plugin no-such-plugin.nbp STATUS 1 ERR "quillet-host: plug-in file not found: no-such-plugin.nbp")
host_case("--version with a file that is not the plug-in prints nothing before the error"
  ARGS --version --plugin hello.script STATUS 1 OUT "^$" ERR "^quillet-host: [^\n]*hello.script[^\n]*\n$")
host_case("a library without the plug-in's exports is named" ARGS --plugin ${ENGINE_LIBRARY} hello.script STATUS 1
  OUT "^$" ERR "^quillet-host: the plug-in [^\n]*ondrix[^\n]* does not export nbInitPlugIn\n$")

host_case("an unknown option is named, exit 2" ARGS --bogus hello.script STATUS 2 OUT "^$"
  ERR "^quillet-host: unknown option --bogus \\(quillet-host --help lists the options\\)\n$")
host_case("a switch given a value" ARGS --quiet=yes hello.script STATUS 2 ERR "^quillet-host: the option --quiet takes no value")
host_case("an option without its value" ARGS hello.script --plugin STATUS 2 ERR "^quillet-host: the option --plugin needs PATH")
host_case("no script" ARGS --quiet STATUS 2 ERR "^quillet-host: no script given")
host_case("two scripts" ARGS hello.script other.script STATUS 2 ERR "one script at a time: both hello.script and other.script")
host_case("--arg with a name that is not one" ARGS --arg 1x v hello.script STATUS 2 ERR "--arg: '1x' is not a variable name")
host_case("set with a name that is not one stops the script before the banner" ARGS bad_name.script STATUS 2 OUT "^$"
  ERR "^quillet-host: bad_name.script:2: set: 'café' is not a variable name \\(a name starts with")

host_case("--plugin=PATH, and - reads the script from standard input"
  ARGS --quiet --plugin=${PLUGIN} - INPUT_FILE ${WORK_DIR}/hello.script STATUS 0 EXACT_OUT "hi\n" ERR "^$")
host_case("-- ends the options" ARGS --quiet -- -dash.script STATUS 0 EXACT_OUT "dash\n")
host_case("--arg sets variables before the script runs"
  ARGS --quiet --arg who Ada --arg n 2 args.script STATUS 0 EXACT_OUT "Ada 2\n")
host_case("the banner, the script's lines and the variables go to standard output"
  ARGS --arg who Ada --arg n 2 args.script STATUS 0 ERR "^$"
  OUT "^Plug-in: +jx_Json\n.*Running args.script\nAda 2\nVariables:\n  n = 2\n  who = Ada\n$")

host_case("a directory as the script" ARGS examples CWD ${SOURCE_DIR} STATUS 1 OUT "^$"
  ERR "^quillet-host: cannot read the script examples: it is a directory\n$")
host_case("a missing script" ARGS no-such.script STATUS 1 ERR "^quillet-host: cannot read the script no-such.script: no such file\n$")
host_case("a directory in load names the line, exit 1" ARGS --quiet - INPUT_FILE ${WORK_DIR}/load_dir.script
  CWD ${SOURCE_DIR} STATUS 1 ERR "^quillet-host: <stdin>:1: cannot read the file examples: it is a directory\n$")
host_case("a plug-in that is not there" ARGS --plugin no-such-plugin.nbp hello.script STATUS 1
  ERR "^quillet-host: plug-in file not found: no-such-plugin.nbp\n$")
host_case("a bad line names the file and the line, exit 2" ARGS ${FIXTURES}/bad_line.script STATUS 2
  ERR "^quillet-host: .*bad_line.script:3: unknown command or action 'jx_nothing' \\(commands: set, load, print, \
edit; the plug-in's actions: jx_init, jx_parse, jx_stringfy, jx_parsobj\\)\n$")
input(unclosed.script "print 'unclosed\n")
foreach(script IN ITEMS unclosed.script no-such.script)
  host_case("a plug-in that cannot be loaded is reported before the script is read (${script})"
    ARGS --plugin no-such-plugin.nbp ${script} STATUS 1
    ERR "^quillet-host: plug-in file not found: no-such-plugin.nbp\n$")
endforeach()
host_case("a byte-order mark, and load takes relative paths from the script's folder"
  ARGS --quiet ${FIXTURES}/bom_relative_load.script STATUS 0 EXACT_OUT "found beside the script\n")

host_case("message boxes go to standard error with their line, the script's lines to standard output"
  ARGS --quiet --unattended message_box.script STATUS 0 EXACT_OUT "before\nafter\n"
  ERR "^\\[message box\\] message_box.script:2: not json\n$")
host_case("--strict fails a run that showed a message box"
  ARGS --quiet --unattended --strict message_box.script STATUS 3 EXACT_OUT "before\nafter\n")
host_case("--strict passes a run without one" ARGS --quiet --strict hello.script STATUS 0 EXACT_OUT "hi\n")
host_case("a variable that is not set is an empty text, with a warning naming the file, the line and the variable"
  ARGS --quiet unset.script STATUS 0 EXACT_OUT "x=\n"
  ERR "^unset.script:2: warning: the variable x is not set, so \\[x\\] is an empty text\n$")
host_case("--strict fails a run that used a variable that was not set" ARGS --quiet --strict unset.script STATUS 3)
host_case("a jx_parse that stored an empty text says why on standard error, with its line"
  ARGS --quiet empty_parse.script STATUS 0 EXACT_OUT "before\nx=()\n"
  ERR "^empty_parse.script:2: note: jx_parse stored an empty text: TypeError: cannot read property 0 of undefined \
\\(the JSON text has no member b\\)\n$")
host_case("--strict fails a run with such a note" ARGS --quiet --strict empty_parse.script STATUS 3)
host_case("a lone CR ends a line" ARGS --quiet lone_cr.script STATUS 0 EXACT_OUT "a\nb\n")
host_case("the listing shows each variable on one line, a long one cut with its size" ARGS listing.script STATUS 0
  OUT "\nVariables:\n  doc = {\"title\":\"Field notes\",\"body\":\"w+\\.\\.\\. \\(233 bytes\\)\n  lines = one\\\\ntwo\\\\tthree\n$")
host_case("a write error on standard output fails the run" ARGS --quiet hello.script OUTPUT_FILE /dev/full STATUS 1
  ERR "^quillet-host: cannot write to standard output: [^\n]+\n$")

# A download cut short or a file that is no library: said in words, not as the system's error number.
string(REPEAT "not a library " 300 damaged)
file(WRITE ${WORK_DIR}/damaged/Quillet.nbp "${damaged}")
if(WINDOWS)
  set(damaged_reason "is not a 32-bit Windows library: the file may be damaged; download the release again\n$")
else()
  set(damaged_reason "could not be loaded: ")
endif()
host_case("a damaged plug-in" ARGS --plugin damaged/Quillet.nbp hello.script STATUS 1 OUT "^$"
  ERR "^quillet-host: the plug-in damaged.Quillet.nbp ${damaged_reason}")

input(bracket_result.script "print before\njx_parsobj '{\"a\":1}' a [out]\n")
host_case("a result variable in brackets is refused before anything runs" ARGS bracket_result.script STATUS 2 OUT "^$"
  ERR "^quillet-host: bracket_result.script:2: jx_parsobj: write the result variable's name without brackets: out, \
not \\[out\\]\n$")

foreach(setting IN ITEMS abc 1.5 -3)
  host_case("QUILLET_SCRIPT_TIMEOUT='${setting}' is not a whole number of seconds: the host says which limit it uses"
    ENV "QUILLET_SCRIPT_TIMEOUT=${setting}" ARGS --quiet hello.script STATUS 0 EXACT_OUT "hi\n"
    ERR "^quillet-host: warning: QUILLET_SCRIPT_TIMEOUT is '${setting}', not a whole number of seconds, so the \
limit is 30 seconds\n$")
endforeach()
host_case("a whole number of seconds is used without a word" ENV "QUILLET_SCRIPT_TIMEOUT= 5 " ARGS --quiet hello.script
  STATUS 0 EXACT_OUT "hi\n" ERR "^$")

# A value's own CR LF is printed as it is; the host's line ends are CR LF on Windows, LF on Linux.
file(WRITE ${WORK_DIR}/crlf.txt "a\r\nb\n")
input(crlf.script "load v crlf.txt\nprint [v]\n")
host_case("a value holding CR LF" ARGS --quiet crlf.script STATUS 0 OUTPUT_FILE ${WORK_DIR}/crlf.out)
file(READ ${WORK_DIR}/crlf.out printed HEX)
if(WINDOWS)
  set(wanted "610d0a620d0a0d0a")
else()
  set(wanted "610d0a620a0a")
endif()
if(NOT printed STREQUAL wanted)
  string(APPEND HOST_FAILURES "FAILED: a value holding CR LF is printed as ${printed}, wanted ${wanted}\n")
endif()

# Editing an action as the application does: its dialog, filled with the line's parameters, answered at once.
input(edit.script "edit jx_parsobj '{\"a\":1}' a\n")
set(edited "edit jx_parsobj: the dialog \"json object\" shows
  Please Enter your json content or variable: {\"a\":1}
  Enter your field name: a
  Result Variable Name:
edit jx_parsobj: OK
  0 = {\"a\":1}
  1 = a
  2 =
")
host_case("an edit line prints what the dialog showed and what OK gave back"
  ARGS --quiet --unattended --strict edit.script STATUS 0 EXACT_OUT "${edited}" ERR "^$")

if(WINDOWS)
  host_case("with no display, an edit line says that no dialog opened"
    ENV --unset=DISPLAY QUILLET_NO_DISPLAY=1 ARGS --quiet --unattended --strict edit.script STATUS 3
    EXACT_OUT "edit jx_parsobj: no dialog opened, the parameters stay as they were\n"
    ERR "^edit.script:1: warning: the jx_parsobj dialog did not open\n$")
  # A build server or a service has no display: the boxes of an unattended run are recorded all the same,
  # at once. QUILLET_NO_DISPLAY keeps scripts/wine-run from starting a display of its own.
  host_case("with no display, --unattended --strict still sees the message box"
    ENV --unset=DISPLAY QUILLET_NO_DISPLAY=1 ARGS --quiet --unattended --strict message_box.script
    STATUS 3 EXACT_OUT "before\nafter\n" ERR "^\\[message box\\] message_box.script:2: not json\n$")
  # Left to the person, the box is recorded before the system is asked to show it, which it cannot here.
  host_case("with no display and not --unattended, the box that cannot show is still reported"
    ENV --unset=DISPLAY QUILLET_NO_DISPLAY=1 ARGS --quiet --strict message_box.script
    STATUS 3 EXACT_OUT "before\nafter\n" ERR "^\\[message box\\] message_box.script:2: not json\n$")
endif()

if(NOT WINDOWS)
  # The plug-in is looked for beside the real file, not beside the link or in the current folder.
  file(CREATE_LINK ${HOST} ${WORK_DIR}/linked-host SYMBOLIC)
  host_case("started through a link" PROGRAM ${WORK_DIR}/linked-host ARGS --quiet hello.script STATUS 0 EXACT_OUT "hi\n")
  get_filename_component(bin_dir ${HOST} DIRECTORY)
  host_case("started from PATH" PROGRAM quillet-host ENV "PATH=${bin_dir}:$ENV{PATH}" ARGS --quiet hello.script
    STATUS 0 EXACT_OUT "hi\n")
endif()

host_cases_done()
