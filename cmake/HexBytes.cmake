# Turns a file into the body of a C byte array ("0x2a,0x0a,...", twenty bytes to a
# line), for build steps that carry files inside the program. Byte arrays, not
# string literals: no escaping rules and no compiler limit on a literal's length.
string(REPEAT "0x[0-9a-f][0-9a-f]," 20 korvane_line_of_bytes)

function(korvane_hex_bytes path out_var)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(${korvane_line_of_bytes})" "\\1\n    " bytes "${bytes}")
  set(${out_var} "${bytes}" PARENT_SCOPE)
endfunction()
