#pragma once
// Survey point lists: one point per line (name, coordinates and a code in one of four column orders), read from
// CSV or text with comma, semicolon, tab or white space between the fields, and written as "name,x,y,z,code".
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

struct PointListRow {
    std::string name, code;
    double x = 0.0, y = 0.0, z = 0.0;
    std::size_t line = 0;  // 1-based line of the file it came from (0 when not read from a file)
};

// 0 name, x, y, z[, code]; 1 name, y, x, z[, code]; 2 x, y, z; 3 x, y, z[, code].
inline constexpr int kPointListOrders = 4;

// The field without spaces, tabs, CR, LF and double quotes at either end.
std::string trimListField(std::string_view field);
// The fields of one line: split at the first of tab, semicolon and comma that occurs (empty fields kept), else
// at runs of white space. `separator` is the one used (' ' for white space). A field between double quotes
// keeps its separators, and a doubled quote inside it is one quote, as a spreadsheet writes them.
std::vector<std::string> splitListFields(std::string_view line, char& separator);
// A whole field as a number; with `decimalComma` commas read as points.
bool parseListNumber(std::string_view field, bool decimalComma, double& value);
// The field as written: between double quotes, with each quote doubled, when it holds a comma, a quote or a LF.
std::string csvQuote(std::string_view field);

// Rows in file order; lines that cannot be read are counted in `skipped` (empty lines are not). A line whose
// coordinates read as numbers that are not finite ("nan", "inf") is counted too and named in `refused`
// ("line N: ..."), since no Point can stand there. False with a sentence when the file cannot be opened or no
// row was read.
bool readPointListCsv(const std::filesystem::path& path, int order, std::vector<PointListRow>& rows,
                      std::size_t& skipped, std::string& error, std::vector<std::string>* refused = nullptr);
// Writes the header and the rows in one step: the file at the path is replaced only once all was written.
bool writePointListCsv(const std::filesystem::path& path, const std::vector<PointListRow>& rows, std::string& error);

}  // namespace zelt
