# The 8x16 text font of --screenshot: two Linux console fonts of the
# console-setup-linux package, embedded in the program as they are shipped
# (.psf.gz with their Unicode tables). The first has the VGA font's Latin
# glyphs; the second, of the same design, the symbols of bytes 01h-1Fh and
# the block elements that the first lacks.
set(KESTRUM_FONT_DIRS /usr/share/consolefonts /usr/share/kbd/consolefonts)
find_file(KESTRUM_TEXT_FONT Uni2-VGA16.psf.gz PATHS ${KESTRUM_FONT_DIRS} NO_DEFAULT_PATH)
find_file(KESTRUM_TEXT_FONT_MORE FullGreek-VGA16.psf.gz PATHS ${KESTRUM_FONT_DIRS} NO_DEFAULT_PATH)
if(NOT KESTRUM_TEXT_FONT OR NOT KESTRUM_TEXT_FONT_MORE)
  message(FATAL_ERROR "The console fonts Uni2-VGA16.psf.gz and FullGreek-VGA16.psf.gz are missing: "
                      "install console-setup-linux (tools/dev does)")
endif()

function(kestrum_embed_bytes file name out)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(${out} "inline constexpr unsigned char ${name}[] = {${bytes}};\n" PARENT_SCOPE)
endfunction()

kestrum_embed_bytes(${KESTRUM_TEXT_FONT} kTextFontFirst first)
kestrum_embed_bytes(${KESTRUM_TEXT_FONT_MORE} kTextFontMore more)
string(CONCAT text_fonts_inc "// Made by cmake/TextFont.cmake from ${KESTRUM_TEXT_FONT} and ${KESTRUM_TEXT_FONT_MORE}.\n"
    "${first}${more}")
set(text_fonts_file ${CMAKE_BINARY_DIR}/generated/text_fonts.inc)
if(EXISTS ${text_fonts_file})
  file(READ ${text_fonts_file} old_text_fonts_inc)
endif()
if(NOT "${old_text_fonts_inc}" STREQUAL "${text_fonts_inc}")
  file(WRITE ${text_fonts_file} "${text_fonts_inc}")
endif()
