// How names and values from the database appear in Visual Basic source text.
// Pure functions; texts are UTF-8 and compared byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::modulegen {

// The ASCII letters and digits of name, at most the first 33 of them.
std::string MakeIdentifier(std::string_view name);

// A string literal: inner double quotes doubled, between double quotes. A
// control character other than tab can't stand inside a literal, so it is
// spliced in as " & Chr(n) & "; a character Windows-1252 lacks, which the
// file could not hold, as " & ChrW(n) & " for each of its UTF-16 units.
std::string QuoteString(std::string_view value);
// Appends QuoteString(value) to literal.
void AppendQuoted(std::string& literal, std::string_view value);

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

// Visual Basic refuses a source line longer than this many characters.
inline constexpr std::size_t kMaxSourceLine = 1023;

// A literal is cut at most this many bytes in, which leaves room on its
// source line for what stands before and after it.
inline constexpr std::size_t kMaxLiteralBytes = 1000;

// value as string literals that each fit on a source line with room to
// spare, never cut inside a doubled quote, a splice or a character; joined
// with " & " they mean value. One literal (QuoteString(value)) when that
// takes at most kMaxLiteralBytes.
std::vector<std::string> LiteralPieces(std::string_view value);

// LiteralPieces with " & " after each but the last: the segments of a
// literal argument, between which a statement may be continued.
std::vector<std::string> LiteralSegments(std::string_view value);

// A statement made of segments that can't be cut, as source lines: one line
// when it fits, otherwise lines of at most kMaxSourceLine characters
// continued with " _" between segments. (A statement of at most
// kMaxSourceLine - 2 characters is never continued.)
std::vector<std::string> StatementLines(const std::vector<std::string>& segments);

// A comment line ("' ..."), as comment lines that each fit on a source
// line: the text goes on after "' " on the next line, never cut inside a
// character.
std::vector<std::string> CommentLines(std::string_view comment);

} // namespace kelvara::modulegen
