#pragma once
// The quantities a surveyor hands over, from one QuantityReport: a fixed-width text report for people and a
// long-format CSV (section,name,layer,metric,value,unit) for spreadsheets, in the same order.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/length_text.h"
#include "model/tin_model.h"

namespace zelt {

struct QuantitySurfaceRow {
    std::string name, layer;
    std::int32_t points = 0, triangles = 0;
    double planArea = 0, trueArea = 0, zMin = 0, zMax = 0;
};

struct QuantityFaceRow {
    std::string name, layer;
    double planArea = 0, trueArea = 0;
};

struct QuantityLayerRow {
    std::string layer;
    std::int32_t count = 0;
    double totalLength = 0;
    std::int32_t closed = 0;
    double enclosedArea = 0;
};

struct QuantityPointRow {
    std::string name, code, layer;
    double x = 0, y = 0, z = 0;
};

struct QuantityVolumeRow {
    std::string existing, proposed;
    VolumeResult volume;
};

struct QuantityObjectRow {
    std::string name, definition, layer, inside;
    std::int32_t copies = 0;
    double x = 0, y = 0, z = 0, rotZ = 0, scaleX = 1, scaleY = 1, scaleZ = 1, length = 0;
    std::vector<std::pair<std::string, std::string>> attributes;
};

struct QuantityReport {
    std::string project, client, site, jobNumber, surveyor, notes;
    std::string date, projectFile, pointCloud;
    std::vector<QuantitySurfaceRow> surfaces;
    std::vector<QuantityFaceRow> faces;
    std::vector<QuantityLayerRow> layers;
    std::vector<QuantityPointRow> points;
    std::vector<QuantityVolumeRow> volumes;
    std::vector<QuantityObjectRow> objects;
    LengthText lengths;  // the unit of its numbers: the words of both files follow it (metric as written)
};

std::string quantityReportText(const QuantityReport& report);
std::string quantitiesCsvText(const QuantityReport& report);
// Each replaces its file whole; "cannot write " + path or "write failed".
bool writeQuantityReport(const std::string& path, const QuantityReport& report, std::string* error = nullptr);
bool writeQuantitiesCsv(const std::string& path, const QuantityReport& report, std::string* error = nullptr);

// Where the two files of one export go: the CSV is the chosen name with its file extension replaced by ".csv";
// a chosen name that already ends in ".csv" gives the text report the extension ".txt" instead, so neither
// file overwrites the other.
struct QuantityReportPaths {
    std::string report, csv;
};
QuantityReportPaths quantityReportPaths(const std::string& chosen);

// The text as one CSV field: quoted (quotes doubled) when it holds a comma, a quote, a CR or an LF.
std::string csvField(const std::string& text);
void appendCsvRow(std::string& out, const char* section, const std::string& name, const std::string& layer,
                  const char* metric, double value, const std::string& unit);
void reportField(std::string& out, const char* label, const std::string& value);

}  // namespace zelt
