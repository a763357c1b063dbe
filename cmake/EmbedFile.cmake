# Writes one file's bytes into a C++ function returning them unchanged (run with cmake -P at build time).
# In: INPUT (the file), OUTPUT (the .cpp), FUNCTION (the function's name in namespace zelt), HEADER (its header).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],)" "\\1\n" bytes "${bytes}")
set(body "// Generated at build time from ${INPUT}; do not edit.\n#include \"${HEADER}\"\n\nnamespace zelt {\nnamespace {\nconst unsigned char kBytes[] = {\n${bytes}0};\n}  // namespace\n\n")
string(APPEND body "std::string_view ${FUNCTION}()\n{\n    return {reinterpret_cast<const char*>(kBytes), ${size}};\n}\n\n}  // namespace zelt\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
