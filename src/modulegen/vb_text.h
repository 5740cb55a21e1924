// How names and values from the database appear in Visual Basic source text.
// Pure functions; texts are UTF-8 and compared byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace kelvara::modulegen {

// The ASCII letters and digits of name, at most the first 33 of them.
std::string MakeIdentifier(std::string_view name);

// A string literal: inner double quotes doubled, between double quotes. A
// control character other than tab can't stand inside a literal, so it is
// spliced in as " & Chr(n) & "; a character Windows-1252 lacks, which the
// file could not hold, as " & ChrW(n) & " for each of its UTF-16 units.
std::string QuoteString(std::string_view value);

// "" for an empty value (the optional argument stays missing), otherwise
// QuoteString(value).
std::string QuoteIfNotEmpty(std::string_view value);

// Every occurrence of find (never empty) replaced, left to right, without
// searching the inserted replacements again.
std::string ReplaceAll(std::string source, std::string_view find, std::string_view replacement);

// Removes the first line from source and returns it without its line end.
// CR LF, a lone CR and a lone LF each end a line; without one, the whole
// source is the line and source becomes empty.
std::string TakeLine(std::string& source);

// Text that goes into a comment line: every character below code 32 becomes
// a space, so nothing in it can end the comment.
std::string CommentText(std::string_view text);

} // namespace kelvara::modulegen
