// The text rules of profile (INI) files: the results of the Windows profile services, on every
// platform, so that files move between the two products unchanged.
//
// Reading follows GetPrivateProfileStringA (Wine's kernel32 profile.c as the reference):
// - A file is bytes (UTF-8 expected; a UTF-8 BOM at the start is skipped). Lines end at CRLF,
//   LF or CR. A NUL byte ends the content of its line: the rest of that line, up to its line
//   end, is ignored (the Windows services see a value only up to a NUL, too).
// - Blanks (space, tab) around a line, a section name, a key and a value are removed; so are
//   they around the section and key asked for. Sections and keys match without regard to
//   ASCII letter case.
// - A line whose first non-blank byte is ';' is a comment. A line whose first non-blank byte
//   is '[' and that holds a ']' is a section header; the name runs up to the LAST ']' of the
//   line, as in Wine ("[a]b]" is section "a]b"). A '[' line without ']' is an ordinary line.
// - In an ordinary line the first '=' splits key and value ("a=b=c" is key "a", value "b=c");
//   a line without '=' is no key, nor is one with an empty key. Keys before the first section
//   header belong to no section and are never found; so is a section with an empty name.
// - Only the first section of a name is searched (a later section of the same name is not),
//   and the first key of a name in it wins.
// - One pair of matching outer quotes (' or ") is removed from the value, then the value is
//   cut to size - 1 bytes (size < 1 counts as 1), never inside a UTF-8 sequence.
// - A missing file, section or key gives the fallback, less its trailing spaces (as Windows
//   documents), cut like a value. An empty section or key asked for gives the fallback, too.
//
// Writing follows WritePrivateProfileStringA, but changes only the bytes it must:
// - The value of the first matching key of the first matching section is replaced in place
//   (the key keeps its spelling, the rest of the line stays); the same value again changes
//   nothing. A missing key goes after the last key line of the section (after its header when
//   it has none), a missing section at the end of the file, after a line end if the file does
//   not end with one. A missing or empty file becomes exactly "[Section]\r\nkey=value\r\n".
// - New lines take the file's line-end style (its first line end; CRLF for a file with none).
// - Section, key and value are written without their outer blanks (they would not read back).
// - What cannot be written so as to read back (see can_write) is refused: write_value gives
//   the text unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace zephalin::profile {

// `size` is the capacity of the receive buffer with its NUL, so at most size - 1 bytes
// come back, never cut inside a UTF-8 sequence.
std::string read_value(std::string_view text, std::string_view section, std::string_view key,
                       std::string_view fallback, std::int32_t size);

// The file's new bytes after writing key=value into section.
std::string write_value(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value);

// Whether key=value can be written into section so that it reads back: section and key are
// not empty (once trimmed); none of the three holds CR, LF or NUL; the key holds no '=' and
// does not start with ';' or '['.
bool can_write(std::string_view section, std::string_view key, std::string_view value);

using text::cut_utf8;

// What a missing value reads as: the fallback less its trailing spaces, cut to size.
std::string fallback_result(std::string_view fallback, std::int32_t size);

// The receive buffer's room for text (size less its NUL).
inline std::size_t capacity(std::int32_t size) {
    return size < 1 ? 0 : static_cast<std::size_t>(size) - 1;
}

}  // namespace zephalin::profile
