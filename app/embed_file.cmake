# embed_file(<input file> <output .cpp> <C++ function name>): generates a source file defining
# `std::string_view <name>()` that returns the file's bytes, kept in the program's read-only data.
function(embed_file input output function_name)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  file(WRITE ${output}.new
    "// Generated from ${input}; do not edit.\n"
    "#include <string_view>\n\n"
    "namespace corvella::app {\n\n"
    "namespace {\nconstexpr char kBytes[${byte_count}] = {${bytes}};\n}  // namespace\n\n"
    "std::string_view ${function_name}() { return {kBytes, sizeof kBytes}; }\n\n"
    "}  // namespace corvella::app\n")
  file(COPY_FILE ${output}.new ${output} ONLY_IF_DIFFERENT)
endfunction()
