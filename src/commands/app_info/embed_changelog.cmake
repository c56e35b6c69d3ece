# Build step: writes CHANGELOG.md into a C++ source as a byte array, so get_changelog
# answers the text built into the program and reads no file at run time.
# Run as cmake -DIN=<CHANGELOG.md> -DOUT=<generated .cpp> -P embed_changelog.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/HexBytes.cmake)
korvane_hex_bytes("${IN}" bytes)
# Only the file's name goes into the source, so a compiler cache serves every checkout.
get_filename_component(source_name "${IN}" NAME)
file(WRITE "${OUT}.new"
  "// Generated from ${source_name}; edit that file instead.\n"
  "#include \"commands/app_info/changelog_text.h\"\n\n"
  "namespace {\n"
  "const unsigned char kChangelog[] = {\n    ${bytes}0x00};\n"
  "}  // namespace\n\n"
  "std::string_view korvane::commands::changelog_text() {\n"
  "  return {reinterpret_cast<const char*>(kChangelog), sizeof kChangelog - 1};\n"
  "}\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
