// ARRAY, ARRAYRECT and ARRAYPOLAR, with the copy kernels behind them.
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include <glm/geometric.hpp>

#include "cad/cad_context.h"
#include "cad/cad_curve_queries.h"
#include "cad/cad_view.h"
#include "cad/cmd_modify_shared.h"
#include "scene/vr_shared.h"

namespace zelt {

std::vector<std::uint32_t> gridCopies(draw::Drawing& d, const std::vector<std::uint32_t>& ids, int rows, int columns,
                                      int levels, const glm::dvec3& rowStep, const glm::dvec3& columnStep,
                                      const glm::dvec3& levelStep)
{
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    levels = std::max(levels, 1);
    std::vector<std::uint32_t> made;
    for (int i = 0; i < levels; ++i)
        for (int j = 0; j < rows; ++j)
            for (int k = 0; k < columns; ++k) {
                if (i == 0 && j == 0 && k == 0) continue;
                const glm::dvec3 offset = double(j) * rowStep + double(k) * columnStep + double(i) * levelStep;
                const std::vector<std::uint32_t> copy = draw::duplicateEntities(d, ids, offset);
                made.insert(made.end(), copy.begin(), copy.end());
            }
    return made;
}

std::vector<std::uint32_t> polarCopies(draw::Drawing& d, const std::vector<std::uint32_t>& ids,
                                       const glm::dvec3& centre, const glm::dvec3& axis, int items, double fillDegrees,
                                       bool rotate, const glm::dvec3& selectionCentre)
{
    std::vector<std::uint32_t> made;
    if (items < 2 || !std::isfinite(fillDegrees)) return made;
    // A full turn spreads the items evenly; a part fill puts the last item at the end angle.
    const double step = std::fabs(std::fabs(fillDegrees) - 360.0) <= 1e-9 ? fillDegrees / items
                                                                           : fillDegrees / (items - 1);
    for (int i = 1; i < items; ++i) {
        const glm::dmat4 r = rotationMatrix(centre, axis, double(i) * step);
        std::vector<std::uint32_t> copy;
        if (rotate) {
            copy = draw::duplicateEntities(d, ids, glm::dvec3(0.0));
            d.transformEntityShapes(copy, toDrawTransform(r), 1.0);
        } else {
            const glm::dvec3 moved = glm::dvec3(r * glm::dvec4(selectionCentre, 1.0));
            copy = draw::duplicateEntities(d, ids, moved - selectionCentre);
        }
        made.insert(made.end(), copy.begin(), copy.end());
    }
    return made;
}

namespace {

class ArrayCmd : public SelCmd {
public:
    explicit ArrayCmd(int type) : type_(type) {}

    void afterSelect(CadCtx& ctx) override
    {
        measure(ctx);
        if (type_ == 0)
            ask(CadInputKeyword, "Enter array type", {"Rectangular", "POlar"}, nullptr, false, "Rectangular");
        else
            askFirst();
    }

    void keyword(CadCtx& ctx, const std::string& kw) override
    {
        if (kw == "Rectangular" || kw == "POlar") {
            type_ = kw == "Rectangular" ? 1 : 2;
            askFirst();
        } else if (kw == "Yes" || kw == "No") {
            if (step_ == 20) {
                rotate_ = kw == "Yes";
                askAssociative();
            } else {
                associative_ = kw == "Yes";
                make(ctx);
            }
        }
    }

    void number(CadCtx& ctx, double x) override
    {
        if (!std::isfinite(x)) return;
        std::string why;
        int n = 0;
        switch (step_) {
        case 1:
            if (!typedCount(x, 1, kArrayMaxRowsOrColumns, n, &why)) return ctx.log(why);
            columns_ = n;
            step_ = 2;
            ask(CadInputNumber, "Enter the number of rows", {}, nullptr, false, std::to_string(rows_));
            return;
        case 2:
            if (!typedCount(x, 1, kArrayMaxRowsOrColumns, n, &why)) return ctx.log(why);
            if (double(n) * double(columns_) > double(kArrayMaxItems)) {
                ctx.log("At most " + std::to_string(kArrayMaxItems) + " items in all -- type fewer rows.");
                return;
            }
            rows_ = n;
            step_ = 3;
            ask(CadInputNumber, "Specify the distance between columns", {}, nullptr, false,
                fmtFixed(extentX_ * 1.5, 4));
            return;
        case 3:
            columnDistance_ = x;
            step_ = 4;
            ask(CadInputNumber, "Specify the distance between rows", {}, nullptr, false, fmtFixed(extentY_ * 1.5, 4));
            return;
        case 4:
            rowDistance_ = x;
            askAssociative();
            return;
        case 11:
            if (!typedCount(x, 2, kArrayMaxItems, n, &why)) return ctx.log(why);
            items_ = n;
            step_ = 12;
            ask(CadInputNumber, "Specify the angle to fill (+ counter-clockwise)", {}, nullptr, false, "360");
            return;
        case 12:
            fill_ = x;
            step_ = 20;
            ask(CadInputKeyword, "Rotate arrayed items?", {"Yes", "No"}, nullptr, false, "Yes");
            return;
        default: return;
        }
    }

    void point(CadCtx&, const glm::dvec3& p) override
    {
        if (step_ != 10) return;
        centre_ = p;
        step_ = 11;
        ask(CadInputNumber, "Enter number of items", {}, nullptr, false, std::to_string(items_));
    }

    void make(CadCtx& ctx)
    {
        std::vector<unsigned> ids = entities_;
        if (associative_) {
            const std::vector<std::uint32_t> objects = ctx.view ? ctx.view->selectedObjects() : std::vector<std::uint32_t>{};
            if (objects.size() != 1) {
                std::string text;
                if (ctx.view && ctx.view->createObject("Array", text)) {
                    ids = ctx.selectedEntities();
                } else {
                    if (!ctx.view) text = "Create object: no view to group in";
                    ctx.log("Array: " + text);
                    associative_ = false;
                }
            }
        }
        glm::dvec3 u, v;
        ctx.planeAxes(u, v);
        const glm::dvec3 n = ctx.planeNormal();
        glm::dvec3 c(0.0);
        if (!ctx.centreOfEntities(ids, c)) c = glm::dvec3(0.0);
        const std::vector<std::uint32_t> source(ids.begin(), ids.end());
        ctx.edit([&](draw::Drawing& d) {
            std::vector<std::uint32_t> made;
            if (type_ == 1)
                made = gridCopies(d, source, rows_, columns_, 1, v * rowDistance_, u * columnDistance_, glm::dvec3(0.0));
            else
                made = polarCopies(d, source, centre_, n, items_, fill_, rotate_, c);
            return !made.empty();
        });
        const long long count = type_ == 1 ? (long long)rows_ * columns_ : items_;
        ctx.log("Array: " + std::to_string(count) + " items" + (associative_ ? " (linked copies)" : ""));
        ctx.clearSelection();
        setDone();
    }

private:
    int type_;
    int columns_ = 4, rows_ = 3, items_ = 6;
    double columnDistance_ = 0, rowDistance_ = 0;
    double fill_ = 360.0;
    bool rotate_ = true, associative_ = true;
    glm::dvec3 centre_{0.0};
    int step_ = 0;
    double extentX_ = 1.0, extentY_ = 1.0;

    void measure(CadCtx& ctx)
    {
        extentX_ = extentY_ = 0.0;
        if (ctx.shared) {
            std::lock_guard lock(ctx.shared->stateMutex);
            const draw::Drawing& d = ctx.shared->drawing;
            double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
            const std::vector<std::uint32_t> ids(entities_.begin(), entities_.end());
            for (std::uint32_t id : draw::entityPointIds(d, ids))
                if (const draw::DrawPoint* p = d.findPoint(id)) {
                    x0 = std::min(x0, p->p.x);
                    x1 = std::max(x1, p->p.x);
                    y0 = std::min(y0, p->p.y);
                    y1 = std::max(y1, p->p.y);
                }
            if (x1 >= x0) extentX_ = x1 - x0;
            if (y1 >= y0) extentY_ = y1 - y0;
        }
        extentX_ = std::max(extentX_, 0.1);
        extentY_ = std::max(extentY_, 0.1);
    }

    void askFirst()
    {
        if (type_ == 1) {
            step_ = 1;
            ask(CadInputNumber, "Enter the number of columns", {}, nullptr, false, std::to_string(columns_));
        } else {
            step_ = 10;
            ask(CadInputPoint, "Specify center point of array");
        }
    }

    void askAssociative()
    {
        step_ = 21;
        ask(CadInputKeyword, "Associative (linked copies)?", {"Yes", "No"}, nullptr, false, "Yes");
    }
};

}  // namespace

std::unique_ptr<CadCmd> makeArrayCmd(int type) { return std::make_unique<ArrayCmd>(type); }

}  // namespace zelt
