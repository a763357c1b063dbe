/*
 * Turns a text cloud's sample into decoder settings that can be edited. prepare fills both and
 * derives the separator choice; the other methods then read or change those settings. previewRows
 * fits the roles to the columns found, and applyPreset fills just the roles present at that
 * moment.
 */
#include "app/clouds/opening/text_import.h"

#include <algorithm>
#include <cstring>

#include "platform/utf8_path.h"

namespace zelt {

// The reverse of applySeparatorChoice: '|' gives 4 with "|" in custom. The fixed separators leave
// custom as it was, so prepare clears it first.
int separatorChoiceFor(std::uint8_t sep, char custom[8])
{
    switch (sep) {
    case 0: return 0;
    case '\t': return 1;
    case ',': return 2;
    case ';': return 3;
    default:
        std::memset(custom, 0, 8);
        custom[0] = char(sep);
        return 4;
    }
}

bool TextCloudImport::prepare(const std::string& source, std::string& message)
{
    const std::filesystem::path file = pathFromUtf8(source);
    ascii::TextSample read;
    std::string error;
    // Read into a local, so a failed read leaves an earlier import's sample, settings and path
    // untouched.
    if (!ascii::readSample(file, read, &error)) {
        message = "Cannot read " + utf8Of(file.filename()) + ": " + error;
        return false;
    }
    sample = std::move(read);
    settings = ascii::DecoderSettings{};
    if (!ascii::readSettings(file, settings)) ascii::guessSettings(sample, settings);
    if (settings.roles.empty()) ascii::guessAsciiLayout(sample, settings);
    std::memset(customSeparator, 0, sizeof customSeparator);
    separatorChoice = separatorChoiceFor(settings.sep, customSeparator);
    problem.clear();
    path = source;
    open = true;
    return true;
}

void TextCloudImport::applySeparatorChoice()
{
    static const std::uint8_t fixed[4] = {0, '\t', ',', ';'};
    if (separatorChoice >= 0 && separatorChoice < 4) settings.sep = fixed[separatorChoice];
    else settings.sep = customSeparator[0] ? std::uint8_t(customSeparator[0]) : std::uint8_t(';');
}

void TextCloudImport::applyPreset(int preset)
{
    using namespace ascii;
    static const std::vector<std::int32_t> presets[4] = {
        {X, Y, Z}, {X, Y, Z, R, G, B}, {X, Y, Z, Intensity}, {X, Y, Z, Intensity, R, G, B}};
    if (preset < 0 || preset > 3) return;
    std::fill(settings.roles.begin(), settings.roles.end(), Ignore);
    const std::vector<std::int32_t>& roles = presets[preset];
    // With 5 columns, preset 3 sets X, Y, Z, Intensity and R; G and B find no column.
    std::copy_n(roles.begin(), std::min(roles.size(), settings.roles.size()), settings.roles.begin());
}

int TextCloudImport::previewRows(std::vector<std::vector<std::string_view>>& rows)
{
    ascii::splitRows(sample, settings, 128, rows);
    std::size_t count = 0;
    for (const auto& row : rows) count = std::max(count, row.size());
    // The widest row decides: rows of 3, 7 and 6 fields give 7 roles. A narrower split cuts roles
    // off the end, and widening again brings them back as Ignore.
    settings.roles.resize(count, ascii::Ignore);
    return int(count);
}

bool TextCloudImport::hasRole(int role) const
{
    return std::find(settings.roles.begin(), settings.roles.end(), role) != settings.roles.end();
}

std::string TextCloudImport::statusLine(bool& ready)
{
    ready = ascii::checkSettings(settings, &problem);
    if (!ready) return "Not yet: " + problem + ".";
    std::string line = "Ready: X, Y and Z assigned";
    // R alone stands for colour here; G and B are not looked at.
    if (hasRole(ascii::R)) line += ", with colour";
    if (hasRole(ascii::Intensity)) line += ", with intensity";
    if (hasRole(ascii::Name)) line += ", with point names";
    return line + ".";
}

}  // namespace zelt
