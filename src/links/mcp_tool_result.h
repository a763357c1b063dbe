#pragma once
// How every assistant tool builds its answer: the tool result ("content" and "isError"), a small JSON text
// builder with one number rule, and the repair of text to valid UTF-8.
#include <string>
#include <string_view>
#include <vector>

namespace zelt::links {

// {"content":[{"type":"text","text":...}],"isError":...}, the text made valid UTF-8 and quoted.
std::string mcpToolResult(std::string_view text, bool isError);
// Sets the result to a refusal and returns true (the call is finished).
bool failTool(std::string& result, std::string_view text);

// "null" for a value without a JSON form, else "%.10g".
std::string jsonNumberText(double x);
std::string jsonString(std::string_view text);
std::string jsonArrayOfTexts(const std::vector<std::string>& texts);
std::string jsonArrayOfStrings(const std::vector<std::string>& strings);
// [x,y,z], each rounded to 4 decimals.
std::string jsonVec3(double x, double y, double z);
// A number rounded to that many decimals and written by jsonNumberText.
std::string jsonRounded(double x, int decimals);

// Members of an object under construction ("" before the first); jsonClose finishes it ("{}" when empty).
std::string& jsonAddString(std::string& object, std::string_view name, std::string_view value);
std::string& jsonAddNumber(std::string& object, std::string_view name, double value);
std::string& jsonAddBool(std::string& object, std::string_view name, bool value);
std::string& jsonAddRaw(std::string& object, std::string_view name, std::string_view json);
std::string& jsonClose(std::string& object);

// The text when it is valid UTF-8; otherwise the whole text read as Latin-1 (the code page of older files
// here) and converted to UTF-8.
std::string ensureUtf8(std::string_view text);

}  // namespace zelt::links
