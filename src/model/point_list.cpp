/*
 * Reads survey points from delimited text and writes them back as CSV. The reader takes the file
 * into memory, cuts it into lines, splits each with splitListFields and turns three fields into
 * numbers with parseListNumber; a line that fails is counted and passed over, so one bad line does
 * not stop the rest. The separator is chosen anew for each line, and that choice also settles
 * whether a comma can be a decimal sign.
 */
#include "model/point_list.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/atomic_file.h"
#include "platform/file.h"

namespace zelt {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool trimmed(char c) { return blank(c) || c == '"'; }

// A name or code after the split has had its quotes read: only blanks go, so a quote that belongs to it stays.
std::string trimText(std::string_view field)
{
    // A field of blanks ends with a equal to b and gives an empty string.
    std::size_t a = 0, b = field.size();
    while (a < b && blank(field[a])) ++a;
    while (b > a && blank(field[b - 1])) --b;
    return std::string(field.substr(a, b - a));
}

}  // namespace

std::string trimListField(std::string_view field)
{
    std::size_t a = 0, b = field.size();
    while (a < b && trimmed(field[a])) ++a;
    while (b > a && trimmed(field[b - 1])) --b;
    return std::string(field.substr(a, b - a));
}

std::vector<std::string> splitListFields(std::string_view line, char& separator)
{
    separator = ' ';
    // The order is the priority, whatever comes first in the line: "1,5;2,5" splits at the
    // semicolon, which leaves its commas to be read as decimal signs.
    for (char c : {'\t', ';', ','}) {
        // A separator inside quotes does not choose the split.
        bool quoted = false;
        for (char l : line) {
            if (l == '"') quoted = !quoted;
            else if (l == c && !quoted) {
                separator = c;
                break;
            }
        }
        if (separator != ' ') break;
    }
    std::vector<std::string> fields;
    std::string field;
    // `any` records that the current field has begun, even if it holds no characters. In a white
    // space list it lets "" stand as an empty field while a run of blanks makes none.
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            // Only inside quotes does a pair stand for one quote; outside them the first quote
            // opens the field and the second closes it.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
            any = true;
            continue;
        }
        const bool split = !quoted && (separator == ' ' ? (c == ' ' || c == '\t') : c == separator);
        if (!split) {
            field += c;
            any = true;
            continue;
        }
        if (separator == ' ') {
            // White space: runs of it part the fields, and make no empty ones.
            if (any) fields.push_back(std::move(field));
            field.clear();
            any = false;
        } else {
            fields.push_back(std::move(field));
            // The string was moved from, so it is cleared to a known state before the next field
            // is gathered.
            field.clear();
            any = true;
        }
    }
    // With a real separator the last field is kept even when empty: "a,b," gives three fields. In
    // a white space list trailing blanks add nothing.
    if (any || separator != ' ') fields.push_back(std::move(field));
    return fields;
}

// `value` counts only when the result is true: "12m" can set it to 12 and still fail, because the
// number has to reach the end of the field. For the same reason "1.234,5" with decimalComma
// becomes "1.234.5" and is refused.
bool parseListNumber(std::string_view field, bool decimalComma, double& value)
{
    std::string text = trimListField(field);
    if (text.empty()) return false;
    if (decimalComma)
        for (char& c : text)
            if (c == ',') c = '.';
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (*begin == '+') ++begin;  // from_chars takes no plus sign
    const auto [stop, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && stop == end;
}

std::string csvQuote(std::string_view field)
{
    // Text without these characters goes out bare; otherwise 6" pipe becomes "6"" pipe".
    if (field.find_first_of(",\"\n") == std::string_view::npos) return std::string(field);
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

bool readPointListCsv(const std::filesystem::path& path, int order, std::vector<PointListRow>& rows,
                      std::size_t& skipped, std::string& error, std::vector<std::string>* refused)
{
    std::string bytes, why;
    rows.clear();
    skipped = 0;
    if (refused) refused->clear();
    std::string firstRefusal;
    if (!platform::readWholeFile(path, bytes, why)) {
        error = "cannot open " + path.string();
        return false;
    }
    // Orders 0 and 1 start with a name, which moves the coordinates to fields 1 to 3 and the code
    // to field 4; without a name each sits one field earlier.
    const bool named = order == 0 || order == 1;
    const std::size_t minimum = named ? 4 : 3;
    const std::size_t codeAt = named ? 4 : 3;
    std::size_t start = 0, lineNumber = 0;
    // The last line may lack a LF: end is then the file size and start becomes size + 1, which
    // ends the loop. After a final LF one empty line is still visited and passed over below.
    while (start <= bytes.size()) {
        ++lineNumber;
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string_view line(bytes.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (trimListField(line).empty()) continue;
        char separator = ' ';
        const std::vector<std::string> f = splitListFields(line, separator);
        // In "P1;12,5;3,25;7" the commas are decimal signs and the line reads as 12.5, 3.25 and 7.
        const bool decimalComma = separator != ',';
        if (f.size() < minimum) {
            ++skipped;
            continue;
        }
        PointListRow row;
        const std::size_t first = named ? 1 : 0;
        double a = 0, b = 0, c = 0;
        // A heading line such as "name,x,y,z,code" fails here, so it adds one to `skipped`.
        if (!parseListNumber(f[first], decimalComma, a) || !parseListNumber(f[first + 1], decimalComma, b) ||
            !parseListNumber(f[first + 2], decimalComma, c)) {
            ++skipped;
            continue;
        }
        // from_chars accepts "nan" and "inf", so they have to be caught after parsing.
        if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) {
            ++skipped;
            const std::string why = "line " + std::to_string(lineNumber) + ": a coordinate is not a finite number";
            if (firstRefusal.empty()) firstRefusal = why;
            if (refused) refused->push_back(why);
            continue;
        }
        if (order == 1) std::swap(a, b);
        row.line = lineNumber;
        row.x = a;
        row.y = b;
        row.z = c;
        if (named) row.name = trimText(f[0]);
        if (order != 2 && f.size() > codeAt) row.code = trimText(f[codeAt]);
        rows.push_back(std::move(row));
    }
    if (rows.empty()) {
        error = firstRefusal.empty() ? "no points read -- check the column order" : "no points read -- " + firstRefusal;
        return false;
    }
    return true;
}

bool writePointListCsv(const std::filesystem::path& path, const std::vector<PointListRow>& rows, std::string& error)
{
    // The columns follow order 0, the one to use when reading this file back.
    std::string text = "name,x,y,z,code\n";
    char numbers[128];
    for (const PointListRow& r : rows) {
        std::snprintf(numbers, sizeof numbers, "%.4f,%.4f,%.4f", r.x, r.y, r.z);
        text += csvQuote(r.name) + "," + numbers + "," + csvQuote(r.code) + "\n";
    }
    platform::AtomicFileWriter writer(path, ".tmp~");
    std::string why;
    if (!writer.open(why)) {
        error = "cannot write " + path.string() + ": " + why;
        return false;
    }
    // commit is reached only after a successful write, and a failure of either leads to discard.
    if (!writer.write(text, why) || !writer.commit(why)) {
        writer.discard();
        error = "write failed: " + why;
        return false;
    }
    return true;
}

}  // namespace zelt
