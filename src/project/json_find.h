#pragma once
// Finding and decoding values in the project document's text without building a tree. Every function takes
// a scope: a whole document or object (with its braces), or the text inside an object's braces, and looks
// only at the scope's own members, so a member name that stands inside a string value or inside a nested
// object is never mistaken for the member. Brackets and braces inside strings are not counted. None of
// these functions throws or fails: what is not found reads as the caller's default or as empty. The texts
// they give are views into the scope.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelt {

// The raw text of the scope's member `name` (a container with its brackets, a string with its quotes, or a
// bare word); false when the scope has no such member.
bool jsonMemberValue(std::string_view scope, std::string_view name, std::string_view& value);
// Every member of the scope (the first of each name) as the text from its quoted name to the end of its
// value: a scope of its own, in which the functions below find that member without walking the whole scope
// again. The document reader cuts its top level up once this way.
std::unordered_map<std::string_view, std::string_view> jsonMemberScopes(std::string_view scope);
// The text inside the braces of the member's object, or inside the brackets of its array; empty when the
// member is missing, holds another kind of value or is not closed.
std::string_view jsonObjectText(std::string_view scope, std::string_view name);
std::string_view jsonArrayText(std::string_view scope, std::string_view name);
// Every top-level brace group of the text, braces included, in order. A group that is not closed is no
// record.
std::vector<std::string_view> jsonSplitRecords(std::string_view text);
// Every number of the text, in order: a run of digits, '.', '+', '-', 'e' and 'E' that starts at a digit, a
// sign or a '.' before a digit, converted as far as it goes; a run that does not convert or lies outside
// the double range is skipped ("1-2" gives 1, "1,2" gives 1 and 2, "nan" gives nothing).
std::vector<double> parseNumbers(std::string_view text);
// The member's number, or the fallback when it is missing or its value is no finite number.
double jsonNumber(std::string_view scope, std::string_view name, double fallback);
// The member's string decoded; empty when it is missing or no string.
std::string jsonString(std::string_view scope, std::string_view name);
// The member's array of strings, decoded, without the empty ones; out is cleared first.
void jsonStringList(std::string_view scope, std::string_view name, std::vector<std::string>& out);
// The member's string, decoded, into a character buffer of `size` bytes: cut at a character boundary to at
// most size - 1 bytes, at the first zero byte, and zero-filled. The buffer stays as it was when the member
// is missing or no string.
void jsonFixedString(std::string_view scope, std::string_view name, char* buffer, std::size_t size);
template <std::size_t N>
void jsonFixedString(std::string_view scope, std::string_view name, char (&buffer)[N])
{
    jsonFixedString(scope, name, buffer, N);
}

// A quoted JSON string (quotes included) decoded: true. Escapes give their characters (\uXXXX as UTF-8);
// older writers' raw control bytes and backslashes before other characters are kept as they stand.
bool jsonDecodeString(std::string_view quoted, std::string& out);

// When the text is a document cut short (it ends inside an open object, array or string): the text up to the
// end of its last complete member or record, with the open containers closed, so that it reads as what it
// holds; `cutAt` tells where the kept part ends. Gives false, and leaves out alone, for a text that is not
// cut short.
bool jsonCloseCutText(std::string_view text, std::string& out, std::size_t* cutAt = nullptr);

}  // namespace zelt
