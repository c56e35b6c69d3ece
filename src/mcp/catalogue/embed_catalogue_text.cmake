# Build step: writes the catalogue's JSON text into a C++ source as one raw string
# literal, so the data stays a readable file and the program reads no file for it at run time.
# Run as cmake -DIN=<tool_catalogue.json> -DOUT=<generated .cpp> -P embed_catalogue_text.cmake.
file(READ "${IN}" text)
# Only the file's name goes into the source, so a compiler cache serves every checkout.
get_filename_component(source_name "${IN}" NAME)
string(FIND "${text}" ")KVJ\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw-literal end )KVJ\" and cannot be embedded as it is")
endif()
file(WRITE "${OUT}.new"
  "// Generated from ${source_name}; edit that file instead.\n"
  "#include \"mcp/catalogue/tool_catalogue_text.h\"\n\n"
  "std::string_view korvane::mcp::tool_catalogue_json() {\n"
  "  return R\"KVJ(${text})KVJ\";\n"
  "}\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
