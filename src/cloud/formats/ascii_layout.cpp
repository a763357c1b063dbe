/*
 * Turns a text point cloud into decoder settings and keeps them on disk. readSample collects the
 * first non-blank lines, and guessSettings works out separator, decimal comma, skipped lines and
 * column roles from them, in that order, because each step splits lines with the results of the
 * ones before. checkSettings tells whether the roles can yield points. settingsLine and
 * parseSettingsText convert the settings to and from one line of text, which readSettings and
 * writeSettings keep under a name built from the source's stem. Sources that differ only in
 * extension share that name, so the file's heading records the source it belongs to, and the owner
 * functions compare against it.
 */
#include "cloud/formats/ascii_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>

#include "cloud/formats/cloud_formats.h"
#include "cloud/formats/converter.h"
#include "cloud/formats/converter_lines.h"
#include "platform/atomic_file.h"
#include "platform/file.h"

namespace ascii {
namespace fs = std::filesystem;

// Indexed by role code, so the order has to match the role constants. Codes read from a settings
// file are clamped to 0..9 and stay inside this table.
const char* const roleNames[10] = {"Ignore", "X", "Y", "Z", "R", "G", "B", "Intensity", "Class", "Name"};

namespace {

bool isBlank(std::string_view s) { return zelt::isBlankLine(s); }

// Replaces the last extension: "scan.xyz" and "scan.txt" both give "scan.ascii.spec" in the same
// folder. That shared name is why a settings file carries the source's name in its heading.
fs::path derived(const fs::path& source, const char* suffix)
{
    fs::path name = source.stem();
    name += suffix;
    return source.parent_path() / name;
}

// Where an earlier version kept the settings: under the source's whole name, beside it and in the octree folder
// of "<whole name>.las".
fs::path earlierSpecBeside(const fs::path& source)
{
    fs::path name = source.filename();
    name += ".ascii.spec";
    return source.parent_path() / name;
}

fs::path earlierSpecInOctree(const fs::path& source)
{
    fs::path las = source;
    las += zelt::cloudFormatOf(zelt::CloudKind::las).extension;
    fs::path name = source.filename();
    name += ".ascii.spec";
    return zelt::lasInOctreeFolder(las).parent_path() / name;
}

fs::path octreeFolderOf(const fs::path& source) { return zelt::lasInOctreeFolder(lasPathBeside(source)).parent_path(); }

// Cuts every byte up to 0x20, so tabs and a stray carriage return go as well as spaces. The cast
// to unsigned keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative and being
// cut.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
    return s;
}

// Leading decimal integer of a value ("12x" reads 12, no digits reads 0).
long long leadingInt(std::string_view v)
{
    // from_chars leaves n untouched when it fails, so a number too large for long long also reads
    // 0. It accepts no leading plus, hence the manual step over it.
    long long n = 0;
    const char* b = v.data();
    if (!v.empty() && v[0] == '+') ++b;
    std::from_chars(b, v.data() + v.size(), n);
    return n;
}

}  // namespace

fs::path lasPathBeside(const fs::path& source)
{
    return zelt::convertedLasBeside(source, zelt::cloudFormatOf(zelt::CloudKind::text).lasSuffix);
}
fs::path specSidecarPath(const fs::path& source) { return derived(source, ".ascii.spec"); }
fs::path namesSidecarPath(const fs::path& source) { return derived(source, ".ascii.names"); }

fs::path specPathInOctree(const fs::path& source) { return octreeFolderOf(source) / specSidecarPath(source).filename(); }

fs::path namesPathInOctree(const fs::path& source)
{
    return octreeFolderOf(source) / namesSidecarPath(source).filename();
}

bool isTextCloud(const fs::path& path)
{
    const zelt::CloudFormat* format = zelt::cloudFormatFor(path);
    return format && format->kind == zelt::CloudKind::text;
}

// Resets the sample first, so nothing from an earlier call survives a failure. A read error in the
// middle ends the sampling just as the end of the file does, and the lines gathered up to then
// still make a valid sample; it fails only when there are none.
bool readSample(const fs::path& source, TextSample& sample, std::string* error)
{
    sample = TextSample{};
    std::error_code ec;
    const auto size = fs::file_size(source, ec);
    if (ec) {
        // All bits set marks an unknown size, which keeps it apart from an empty file of size 0.
        sample.fileSize = ~std::uint64_t(0);
        if (error) *error = "cannot stat the file";
        return false;
    }
    sample.fileSize = size;
    zelt::platform::File f;
    std::string openError;
    if (!f.open(source, zelt::platform::FileMode::Read, openError)) {
        if (error) *error = "cannot open the file";
        return false;
    }
    zelt::LineReader in(f);
    std::string_view line;
    for (;;) {
        const std::uint64_t before = in.consumed();
        const auto st = in.next(line);
        if (st == zelt::LineReader::Status::end || st == zelt::LineReader::Status::error) break;
        // The length before trimming plus one line end.
        const std::uint64_t used = in.consumed() - before;
        // Counted before the checks below, so blank and overlong lines add their bytes too. A last
        // line without a line end gets one byte extra to weigh the same as the others: "1 2 3"
        // counts 6 with or without its newline.
        sample.sampledBytes += in.lastHadLineEnd() ? used : used + 1;
        if (st == zelt::LineReader::Status::tooLong) continue;  // a line no sample can show
        if (isBlank(line)) continue;
        // Only the stored text is cut to the limit; the full length is already in sampledBytes, so
        // long lines do not distort the estimate.
        sample.lines.emplace_back(line.substr(0, kSampleLineBytes));
        if (sample.lines.size() >= kSampleLines) break;
    }
    if (sample.lines.empty()) {
        if (error) *error = "the file has no non-empty lines";
        return false;
    }
    // Bytes per kept line, with the bytes of blank lines spread over the kept ones, so the
    // estimate is of non-blank lines. A 1000-byte file whose sample took 200 bytes for 10 lines
    // gives 20 bytes a line and 50 lines.
    const double avg = double(sample.sampledBytes) / double(sample.lines.size());
    sample.estimatedLines = avg > 0 ? static_cast<std::uint64_t>(double(sample.fileSize) / avg) : 0;
    return true;
}

// An estimate from the sample's average line length, not a full count; header lines are included.
// A file that cannot be sampled gives 0.
std::uint64_t countPoints(const fs::path& source)
{
    TextSample s;
    return readSample(source, s, nullptr) ? s.estimatedLines : 0;
}

// The fields are views into line and are valid only as long as its text. Separator 0 means runs of
// spaces and tabs and never yields an empty field. Any other separator keeps empty fields, so that
// later columns stay in place: "1;;2" gives "1", "" and "2", or "1" and "2" with merge.
void splitFields(std::string_view line, const DecoderSettings& s, std::vector<std::string_view>& fields)
{
    fields.clear();
    if (s.sep == 0) {
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            std::size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
            if (j > i) fields.push_back(line.substr(i, j - i));
            i = j;
        }
        return;
    }
    const char sep = static_cast<char>(s.sep);
    std::size_t start = 0;
    bool prevSep = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != sep) {
            prevSep = false;
            continue;
        }
        // Only directly adjacent separators merge: in "1; ;2" the space clears prevSep, and an
        // empty field remains between the numbers. A separator at the start of the line also still
        // yields one empty field.
        if (s.merge && prevSep) {
            start = i + 1;
            continue;
        }
        fields.push_back(trim(line.substr(start, i - start)));
        start = i + 1;
        prevSep = true;
    }
    // The rest after the last separator is always a field, even when empty, so "1;2;" has three
    // fields. With merge the empty ones at the end are dropped again, leaving two.
    fields.push_back(trim(line.substr(start)));
    if (s.merge)
        while (!fields.empty() && fields.back().empty()) fields.pop_back();
}

// Accepts the text only if the whole of it is one number, apart from trailing blanks, so "5 2" is
// refused. A null value makes it a pure test, and on failure the target is not written.
bool parseNumber(std::string_view text, bool decimalComma, double* value)
{
    if (text.empty()) return false;
    char buf[128];
    const char* b = text.data();
    const char* e = b + text.size();
    if (decimalComma) {
        // The commas are replaced in a local copy because the field is a view into the line. Text
        // longer than the buffer is refused as not numeric.
        if (text.size() > sizeof buf) return false;
        std::copy(b, e, buf);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (buf[i] == ',') buf[i] = '.';
        b = buf;
        e = buf + text.size();
    }
    double v;
    const std::size_t used = zelt::readFiniteNumber(b, e, v);
    if (used == 0) return false;
    for (const char* p = b + used; p < e; ++p)
        if (static_cast<unsigned char>(*p) > 0x20) return false;
    if (value) *value = v;
    return true;
}

int countNumericFields(const std::vector<std::string_view>& fields, bool decimalComma)
{
    int n = 0;
    for (auto f : fields)
        if (!f.empty() && parseNumber(f, decimalComma, nullptr)) ++n;
    return n;
}

// Returns the width of the widest row. Shorter rows are not padded, so callers must check a row's
// size before indexing a column. The rows point into sample.lines, which must outlive them and
// stay unchanged.
int splitRows(const TextSample& sample, const DecoderSettings& s, int rowLimit,
              std::vector<std::vector<std::string_view>>& rows)
{
    rows.clear();
    int most = 0;
    // skip counts entries of sample.lines, which holds no blank lines. A skip beyond the sample
    // yields no rows and a width of 0.
    for (std::size_t i = std::max<std::int32_t>(s.skip, 0); i < sample.lines.size(); ++i) {
        if (static_cast<int>(rows.size()) >= rowLimit) break;
        rows.emplace_back();
        splitFields(sample.lines[i], s, rows.back());
        most = std::max(most, static_cast<int>(rows.back().size()));
    }
    return most;
}

// Compares whole words after dropping everything but ASCII letters, digits and underscores and
// lowering the case, so "//X" matches "x", while "Easting[m]" becomes "eastingm" and matches
// nothing. A lone "n" is northing, whereas "no" and "num" are names. An unknown word gives -1.
int columnRole(std::string_view word)
{
    std::string w;
    for (char c : word) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (keep) w += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    struct Entry {
        int role;
        std::initializer_list<const char*> words;
    };
    static const Entry table[] = {
        {X, {"x", "east", "easting", "e"}},
        {Y, {"y", "north", "northing", "n"}},
        {Z, {"z", "elev", "elevation", "height", "h", "alt"}},
        {R, {"r", "red", "diffuse_red"}},
        {G, {"g", "green", "diffuse_green"}},
        {B, {"b", "blue", "diffuse_blue"}},
        {Intensity, {"i", "int", "intensity", "reflectance", "refl"}},
        {Class, {"c", "cls", "class", "classification"}},
        {Name,
         {"name", "id", "pt", "point", "pn", "no", "num", "number", "code", "label", "desc", "description"}},
    };
    for (const auto& e : table)
        for (const char* k : e.words)
            if (w == k) return e.role;
    return -1;
}

void guessSettings(const TextSample& sample, DecoderSettings& out)
{
    out = DecoderSettings{};
    const std::uint8_t candidates[] = {0, ',', ';', '\t', '|'};
    std::vector<std::string_view> fields;
    int bestScore = -1;
    std::uint8_t best = 0;
    // A line scores when it splits into at least three numeric fields. Decimal commas are allowed
    // except when the comma itself is tried as separator: "1,5 2,5 3,5" scores under whitespace,
    // but split at commas only "1" and the last "5" are numbers.
    for (std::uint8_t c : candidates) {
        DecoderSettings s;
        s.sep = c;
        int score = 0;
        for (const auto& line : sample.lines) {
            splitFields(line, s, fields);
            if (fields.size() >= 3 && countNumericFields(fields, c != ',') >= 3) ++score;
        }
        // Strictly greater, so a tie keeps the earlier candidate. Plain numbers separated by tabs
        // score the same under whitespace and under tab and therefore get 0, as does a sample in
        // which nothing scores.
        if (score > bestScore) {
            bestScore = score;
            best = c;
        }
    }
    out.sep = best;
    // With the comma as separator it cannot also be the decimal mark. Otherwise one number with a
    // comma is enough, provided that no field in the sample contains a dot; a single dotted field,
    // even a name, keeps the dot as the mark.
    if (best != ',') {
        int dotted = 0, commaNumbers = 0;
        for (const auto& line : sample.lines) {
            splitFields(line, out, fields);
            for (auto f : fields) {
                if (f.empty()) continue;
                if (f.find('.') != std::string_view::npos) ++dotted;
                else if (f.find(',') != std::string_view::npos && parseNumber(f, true, nullptr)) ++commaNumbers;
            }
        }
        out.comma = commaNumbers > 0 && dotted == 0;
    }
    out.skip = 0;
    // The first line with three numbers starts the data, and everything above it is skipped. If no
    // line qualifies, skip stays 0.
    for (std::size_t i = 0; i < sample.lines.size(); ++i) {
        splitFields(sample.lines[i], out, fields);
        if (fields.size() >= 3 && countNumericFields(fields, out.comma) >= 3) {
            out.skip = static_cast<std::int32_t>(i);
            break;
        }
    }
    guessAsciiLayout(sample, out);
}

// Takes separator, decimal comma and skip as given and replaces only the roles, so it can be run
// again after one of those changed. Header words win over the statistics. With fewer than three
// numeric columns no coordinates are assigned, and checkSettings then reports them as missing.
void guessAsciiLayout(const TextSample& sample, DecoderSettings& s)
{
    std::vector<std::vector<std::string_view>> rows;
    const int count = splitRows(sample, s, 40, rows);
    s.roles.assign(count, Ignore);
    if (count == 0) return;

    // Header words above the first row.
    if (s.skip > 0 && static_cast<std::size_t>(s.skip - 1) < sample.lines.size()) {
        // Only the line directly above the data is tried as a header. It counts when X, Y and Z
        // are all named; otherwise its roles are dropped as a whole and the values decide.
        std::vector<std::string_view> words;
        splitFields(sample.lines[s.skip - 1], s, words);
        std::vector<std::int32_t> roles(count, Ignore);
        int known = 0;
        bool hasX = false, hasY = false, hasZ = false;
        for (std::size_t i = 0; i < words.size() && static_cast<int>(i) < count; ++i) {
            const int r = columnRole(words[i]);
            if (r > 0) {
                roles[i] = r;
                ++known;
                hasX |= r == X;
                hasY |= r == Y;
                hasZ |= r == Z;
            }
        }
        if (known >= 3 && hasX && hasY && hasZ) {
            s.roles = roles;
            return;
        }
    }

    // Summary of one column over the sampled rows. A single missing, empty or unreadable value
    // makes the column non-numeric. The extreme start values let the first number set both lo and
    // hi.
    struct Stat {
        bool numeric = true, integral = true, nonEmpty = false;
        double lo = 1e300, hi = -1e300;
    };
    std::vector<Stat> st(count);
    for (const auto& row : rows)
        for (int c = 0; c < count; ++c) {
            double v;
            if (c < static_cast<int>(row.size()) && !row[c].empty()) st[c].nonEmpty = true;
            if (c < static_cast<int>(row.size()) && parseNumber(row[c], s.comma, &v)) {
                st[c].lo = std::min(st[c].lo, v);
                st[c].hi = std::max(st[c].hi, v);
                if (std::fabs(v - std::round(v)) > 1e-9) st[c].integral = false;
            } else {
                st[c].numeric = false;
            }
        }
    std::vector<int> numeric;
    for (int c = 0; c < count; ++c)
        if (st[c].numeric) numeric.push_back(c);
    bool haveName = false;
    // Only the first column with text becomes the name; further text columns stay ignored.
    for (int c = 0; c < count; ++c)
        if (!st[c].numeric && st[c].nonEmpty) {
            s.roles[c] = Name;
            haveName = true;
            break;
        }
    if (numeric.size() < 3) return;

    // Looks for a leading point number that would otherwise be taken for X. At least four numeric
    // columns are required, so that three remain for the coordinates after its removal, and two
    // rows are needed to see a progression.
    if (numeric.size() >= 4 && st[numeric[0]].integral && rows.size() >= 2) {
        const int c0 = numeric[0];
        bool increasing = true, consecutive = true;
        double prev = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            double v;
            if (c0 >= static_cast<int>(rows[r].size()) || !parseNumber(rows[r][c0], s.comma, &v)) {
                increasing = false;
                break;
            }
            if (r > 0) {
                if (!(v > prev)) increasing = false;
                if (std::fabs(v - (prev + 1)) > 1e-9) consecutive = false;
            }
            prev = v;
        }
        bool nextIntegral = true;
        for (std::size_t k = 1; k <= 3 && k < numeric.size(); ++k) nextIntegral &= st[numeric[k]].integral;
        // Rising whole numbers alone are not proof, since X can rise too. Steps of exactly one
        // settle it; otherwise one of the next three columns must hold fractions. So 10, 20, 30
        // before fractional coordinates is a point number, but before whole-number coordinates it
        // stays X.
        if (increasing && (consecutive || !nextIntegral)) {
            // When a text column already holds the name, the number column stays ignored but is
            // still taken out of the coordinate search.
            if (!haveName) s.roles[c0] = Name;
            numeric.erase(numeric.begin());
        }
    }
    if (numeric.size() < 3) return;
    s.roles[numeric[0]] = X;
    s.roles[numeric[1]] = Y;
    s.roles[numeric[2]] = Z;
    // The numeric columns after the coordinates, judged by their range over the sampled rows. Four
    // or more whose first four fit 0..65535 are read as intensity and colour, three as colour,
    // fewer as intensity. If the fourth of four does not fit, the first three still become colour.
    std::vector<int> extras(numeric.begin() + 3, numeric.end());
    auto inRange = [&](int c) { return st[c].lo >= 0 && st[c].hi <= 65535; };
    if (extras.size() >= 4 && inRange(extras[0]) && inRange(extras[1]) && inRange(extras[2]) && inRange(extras[3])) {
        s.roles[extras[0]] = Intensity;
        s.roles[extras[1]] = R;
        s.roles[extras[2]] = G;
        s.roles[extras[3]] = B;
    } else if (extras.size() >= 3 && inRange(extras[0]) && inRange(extras[1]) && inRange(extras[2])) {
        s.roles[extras[0]] = R;
        s.roles[extras[1]] = G;
        s.roles[extras[2]] = B;
    } else if (!extras.empty() && inRange(extras[0])) {
        s.roles[extras[0]] = Intensity;
    }
    // The first column left over with whole values in 0..255 becomes the class. After X, Y and Z,
    // the columns 812 and 2 become intensity and class.
    for (int c : extras)
        if (s.roles[c] == Ignore && st[c].integral && st[c].lo >= 0 && st[c].hi <= 255) {
            s.roles[c] = Class;
            break;
        }
}

// Demands X, Y and Z exactly once each and places no demand on the other roles. The roles X, X, Y
// give "no Z column, a coordinate is assigned twice". The range test also keeps other codes from
// indexing past the counters.
bool checkSettings(const DecoderSettings& s, std::string* problem)
{
    int n[4] = {0, 0, 0, 0};
    for (int r : s.roles)
        if (r >= X && r <= Z) ++n[r];
    if (n[X] == 1 && n[Y] == 1 && n[Z] == 1) return true;
    if (problem) {
        std::string t;
        auto add = [&](const char* p) { t += t.empty() ? p : std::string(", ") + p; };
        if (n[X] == 0) add("no X column");
        if (n[Y] == 0) add("no Y column");
        if (n[Z] == 0) add("no Z column");
        if (n[X] > 1 || n[Y] > 1 || n[Z] > 1) add("a coordinate is assigned twice");
        *problem = t;
    }
    return false;
}

// The separator is written as its character code, so a comma gives "sep=44". A raw tab or space
// would break the line apart when it is read back, as its tokens are split at blanks.
std::string settingsLine(const DecoderSettings& s)
{
    std::string t = "sep=" + std::to_string(unsigned(s.sep)) + " merge=" + (s.merge ? "1" : "0") +
                    " comma=" + (s.comma ? "1" : "0") + " skip=" + std::to_string(s.skip) +
                    " color=" + std::to_string(s.color) + " inten=" + std::to_string(s.inten) + " roles=";
    for (std::size_t i = 0; i < s.roles.size(); ++i) {
        if (i) t += ',';
        t += std::to_string(s.roles[i]);
    }
    return t;
}

// Takes the first line that has a roles entry and ignores the rest, including lines starting with
// '#', such as the heading. Keys that are missing keep their defaults and unknown ones are passed
// over. Without a roles entry it returns false and leaves out untouched.
bool parseSettingsText(std::string_view text, DecoderSettings& out)
{
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        DecoderSettings s;
        bool hasRoles = false;
        DecoderSettings probe;
        // Separator 0 is set explicitly, so the tokens split at blanks whatever the default
        // settings say.
        probe.sep = 0;
        std::vector<std::string_view> tokens;
        splitFields(line, probe, tokens);
        for (auto tok : tokens) {
            const auto eq = tok.find('=');
            if (eq == std::string_view::npos) continue;
            const std::string_view key = tok.substr(0, eq), value = tok.substr(eq + 1);
            if (key == "sep") s.sep = static_cast<std::uint8_t>(leadingInt(value));
            else if (key == "merge") s.merge = leadingInt(value) != 0;
            else if (key == "comma") s.comma = leadingInt(value) != 0;
            else if (key == "skip") s.skip = static_cast<std::int32_t>(std::max<long long>(0, std::min<long long>(leadingInt(value), 1 << 30)));
            else if (key == "color") s.color = static_cast<std::int32_t>(leadingInt(value));
            else if (key == "inten") s.inten = static_cast<std::int32_t>(leadingInt(value));
            else if (key == "roles") {
                // Set even for an empty list, so a line ending in "roles=", as settingsLine writes
                // it for no columns, is still accepted.
                hasRoles = true;
                std::size_t p = 0;
                while (p <= value.size()) {
                    std::size_t c = value.find(',', p);
                    if (c == std::string_view::npos) c = value.size();
                    const std::string_view piece = value.substr(p, c - p);
                    if (!piece.empty())
                        s.roles.push_back(static_cast<std::int32_t>(std::clamp<long long>(leadingInt(piece), 0, 9)));
                    p = c + 1;
                }
            }
        }
        if (hasRoles) {
            out = s;
            return true;
        }
    }
    return false;
}

// Uses the first file that exists: the octree folder's, then the one beside the source, then the
// two earlier places in the same order. Only that file is judged; if it names another source, the
// search does not go on to the next one.
bool readSettings(const fs::path& source, DecoderSettings& out)
{
    std::error_code ec;
    fs::path file = specPathInOctree(source);
    for (const fs::path& other : {specSidecarPath(source), earlierSpecInOctree(source), earlierSpecBeside(source)}) {
        if (fs::exists(file, ec)) break;
        if (fs::exists(other, ec)) file = other;
    }
    std::string bytes, error;
    if (!zelt::platform::readWholeFile(file, bytes, error)) return false;
    return settingsTextIsFor(bytes, source) && parseSettingsText(bytes, out);
}

namespace {
// Starts with '#', so parseSettingsText skips the heading. Writing and recognition share this
// constant, and a file whose heading does not match it counts as having no named owner.
constexpr std::string_view kHeadingStart = "# ZELTA ASCII decoder settings for ";
}

std::string settingsFileHeading(const fs::path& source)
{
    return std::string(kHeadingStart) + source.filename().string() + "\n";
}

// Returns the rest of the heading line without its line end, or an empty string when the text does
// not begin with the heading.
std::string settingsSourceName(std::string_view text)
{
    if (text.substr(0, kHeadingStart.size()) != kHeadingStart) return {};
    std::string_view name = text.substr(kHeadingStart.size());
    name = name.substr(0, name.find('\n'));
    while (!name.empty() && name.back() == '\r') name.remove_suffix(1);
    return std::string(name);
}

// Text without a heading names no source and is accepted for any. Otherwise the file name must
// match exactly, extension included, which tells "scan.xyz" from "scan.txt".
bool settingsTextIsFor(std::string_view text, const fs::path& source)
{
    const std::string named = settingsSourceName(text);
    return named.empty() || named == source.filename().string();
}

// Returns the other source's name, or an empty string when the files belong to this source, name
// no owner, or no settings file can be read. The first readable file decides alone.
std::string convertedFilesOwner(const fs::path& source)
{
    // The settings file in the octree folder decides; one still beside the source is moved there by the next
    // conversion, so it speaks for the folder until then.
    for (const fs::path& spec : {specPathInOctree(source), specSidecarPath(source)}) {
        std::string bytes, error;
        if (!zelt::platform::readWholeFile(spec, bytes, error)) continue;
        return settingsTextIsFor(bytes, source) ? std::string() : settingsSourceName(bytes);
    }
    return {};
}

bool convertedFilesAreFor(const fs::path& source) { return convertedFilesOwner(source).empty(); }

std::string convertedFilesTakenText(const fs::path& source, const std::string& owner)
{
    const std::string name = source.filename().string();
    return name + " was not opened: its converted file " + lasPathBeside(source).filename().string() +
           " belongs to another cloud of that name, " + owner + ", whose octree is left as it is. Rename " + name +
           " (or move it into a folder of its own) to open it.";
}

// Creates the octree folder if needed. A failure to do so is not reported here but shows up when
// the file cannot be written into it.
bool writeSettings(const fs::path& source, const DecoderSettings& s, std::string* error)
{
    const fs::path target = specPathInOctree(source);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    const std::string text = settingsFileHeading(source) + settingsLine(s) + "\n";
    std::string why;
    if (!zelt::platform::replaceFileAtomically(target, text, why)) {
        if (error) *error = "cannot write the decoder settings beside the file";
        return false;
    }
    return true;
}

void moveSidecarsIntoOctreeFolder(const fs::path& source)
{
    std::error_code ec;
    const std::pair<fs::path, fs::path> moves[] = {{specSidecarPath(source), specPathInOctree(source)},
                                                    {namesSidecarPath(source), namesPathInOctree(source)}};
    for (const auto& [from, to] : moves) {
        // A file already in the octree folder wins, and the one beside the source then stays where
        // it is. This matches the order in which readSettings looks, and it makes a repeated call
        // harmless.
        if (fs::exists(to, ec) || !fs::exists(from, ec)) continue;
        fs::create_directories(to.parent_path(), ec);
        zelt::replaceFile(from, to);
    }
}

}  // namespace ascii
