#pragma once
// The short-lived working object that turns the settings into the valley's Scene: the river course, its
// distance grids and smoothed copies of the ground, the 1 m footprint map and the summary counters, with the
// scene steps that use them. buildScene runs the steps in their fixed order on the job thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "synth/river/height_grid.h"
#include "synth/river/rng.h"
#include "synth/river/road.h"
#include "synth/river/scene.h"
#include "synth/synth_progress.h"

namespace zelt::synth::river {

// An axis-aligned rectangle, x0 < x1 and y0 < y1.
struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The outline of a union of rectangles: outer rings counter-clockwise, holes clockwise, open corner lists.
std::vector<std::vector<Vec2>> unionOutlines(const std::vector<Rect>& rects);
// Sorts and keeps a value only when it passes the last kept one by more than 1e-4.
void sortUnique(std::vector<double>& values);

// An area where vehicles may stand: 1 a farmyard (vans), 2 a goods yard (trucks).
struct Yard {
    Vec2 centre;
    double angle = 0, halfLength = 0, halfWidth = 0;
    int kind = 1;
};

struct RiverBar {
    double x = 0, offset = 0, halfLength = 0, halfWidth = 0, height = 0;
};

// What the valley profile hands back besides the height above its reference level.
struct ProfilePoint {
    double height = 0;
    double bankDistance = 0;
    double reference = 0;
};

class Builder {
public:
    Builder(Scene& scene, const SynthProgress* progress);
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    Scene& scene;
    const Params& params;
    const SynthProgress* progress;

    double siteLength = 0, siteWidth = 0;
    double cell = 0.25;
    int nx = 0, ny = 0;
    std::uint32_t seed;
    Rng rng;

    double riverX0 = -400;
    int riverSamples = 0;
    std::vector<double> riverY, riverHalfWidth, riverBend, riverSlope;
    double riverLevel = 0;
    double riverFall = 0.00022;
    std::vector<RiverBar> riverBars;
    double meanHalfWidth = 0;

    HeightGrid bankDistance, centreOffset, riverStation, bendSide;
    HeightGrid tributaryDistance;
    HeightGrid smoothGround, softGround;
    double bridgeX = 0, benchStartX = 0, benchEndX = 0;

    bool hasOxbow = false;
    Vec2 oxbowCentre;
    double oxbowRadius = 42, oxbowFrom = 0, oxbowTo = 0, oxbowLevel = 0;

    // The road network, the bridge frame, the town grid's frame, the farm sites, the port and the power line.
    Vec2 bridgeCentre, bridgeAxis, bridgeSouthEnd, bridgeNorthEnd;
    double deckZ = 0;
    Vec2 roundaboutCentre;
    double roundaboutRadius = 12.5;
    double mainRoadHalfWidth = 3.6;
    bool hasTown = false;
    Vec2 avenueStart, avenueDir, avenueNormal;
    double avenueLength = 0, dualLength = 0;
    std::vector<double> crossStations;
    int rowMin = 0, rowMax = 0;
    std::vector<Vec2> farmSites, farmDirections;
    Vec2 portPoint, portRiverDir;
    bool hasPort = false;
    struct PowerLineRoute {
        bool present = false;
        Vec2 from, to;
    } powerLine;
    std::vector<Road> roads;
    std::vector<Yard> yards;

    // The land-use parcels and the 2 m land-use and parcel maps.
    struct Parcel {
        double x = 0, y = 0;
        std::uint32_t kind = 0;
        double angle = 0, height = 0;
    };
    double parcelSize = 180;
    int parcelCols = 0, parcelRows = 0;
    std::vector<Parcel> parcels;
    std::vector<std::uint8_t> landUse;
    std::vector<std::uint16_t> parcelId;
    int landUseNx = 0, landUseNy = 0;

    std::vector<float> roadClearance;  // one per ground node once the roads are cut; empty without roads
    std::vector<std::int16_t> roadIndex;
    std::vector<std::uint8_t> footprint;
    int footprintNx = 0, footprintNy = 0;

    int buildings = 0, roofWings = 0, trees = 0, bushes = 0, vehicles = 0, poles = 0, cattle = 0;

    // The first steps of every build: the valley, the river grids, the water bodies and the smoothed grounds.
    void makeValleyAndWater();
    // Site frame, grids and the mission level changes.
    void makeValleyFrame();
    // The river's course, width, bends, bars, level, the bridge place and the town bench.
    void makeRiverCourse();
    // Row j of the four 2 m river grids.
    void fillRiverGrids(int j);
    // Row j of smoothGround from the Scene's ground.
    void sampleGroundRows(int j);

    // Course lookups at x (fractional sample index, interpolated).
    double courseIndex(double x) const;
    double courseY(double x) const;
    double courseSlope(double x) const;
    double courseHalfWidth(double x) const;

    ProfilePoint riverHeightAt(double x, double y) const;
    Vec2 riverBankPoint(double x, double offset) const;
    void makeRiver();
    void makeTributary();
    void makeOxbowPond();

    double northBankYAt(double x) const;
    // The roads, their heights and their truth; then the corridors cut into the ground; then the bridge.
    void makeRoads();
    Road& addRoad(const std::string& name, RoadKind kind, double halfWidth, std::vector<Vec2> points, int cornerCuts,
                  bool closed);
    Vec2 townGridPoint(int station, int row) const;
    bool crossStreetFits(int station, int row) const;
    void roadProfile(Road& road, int index);
    void pinRoadEnd(Road& road, double zPin, bool fromEnd);
    bool junctionHeight(Vec2 point, int roadCount, double& z) const;
    void addRoadsInput(const std::string& name, const char* kindText, double width, bool closed,
                       const std::vector<Vec3>& points);
    void writeRoadTruth();
    void cutRoads();
    void shapeRoadRow(int j, const std::vector<float>& surfaceZ, const std::vector<float>& along);
    void makeBridge();

    // Triangle primitives and materials of everything built in the valley.
    void addQuad(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, int material);
    void addOrientedBox(Vec2 centre, double angle, double halfLength, double halfWidth, double z0, double z1,
                        int material);
    int addMaterial(int surfaceKind, int cls, int r, int g, int b);
    void addCylinder(Vec2 centre, double radius, double z0, double z1, int segments, int material, bool topCap);
    // One wing: walls and a flat, gable, hip or shed roof with a roof material of its own.
    Wing addWing(Vec2 centre, double angle, double halfLength, double halfWidth, double baseZ, double wallHeight,
                 RoofKind roof, double pitchDeg, double overhang, int roofSurface, int wallMaterial);
    // Gives the building its id, its roof and wall outlines from the union of its wings, stamps and stores it.
    void addBuilding(Building& building);
    void addRidgeLine(Vec3 from, Vec3 to);
    // Site tools of everything placed on the ground.
    void stampFootprint(Vec2 centre, double angle, double halfLength, double halfWidth, std::uint8_t value);
    void levelGround(Vec2 centre, double angle, double halfLength, double halfWidth, double height, double margin,
                     int surfaceKind);
    bool siteIsClear(Vec2 centre, double angle, double halfLength, double halfWidth, double margin,
                     double maxRise) const;
    double maxGroundUnder(Vec2 centre, double angle, double halfLength, double halfWidth) const;
    double meanGroundUnder(Vec2 centre, double angle, double halfLength, double halfWidth) const;

    void makeWaterTruth();
    void makeRoadEdgeTruth();

    bool canPlace(double x, double y, double r) const;
    // The land-use code of the 2 m node nearest to (x, y) and, when asked, its parcel (after makeLandUse).
    int landCover(double x, double y, int* parcel = nullptr) const;
    void makeLandUse();
    void landUseRow(int a);
    double townWeight(double x) const;
    // The town's blocks (church, school, commercial lots, houses), then the port's sand yard and the pitch.
    void makeTownCentre();
    void buildTownLot(Vec2 origin, Vec2 along, Vec2 inward, double width, double depth, int commercial, bool& attach,
                      double& prevSetback);
    void makePortYardAndPitch();
    double avenueSetback(double s) const;
    // Warehouses beside the long paved roads, then the farms at the ends of the farm lanes.
    void makeWarehouse();
    void makeFarms();
    bool digPond(Vec2 centre, double radius, double depth, int waterId, const std::string& name);
    // One tree or bush of rods and crowns, shaped by its own generator seeded from its 0.1 m cell.
    void addPlant(double x, double y, int species, double height, Vec2 lean);
    // The valley's trees and bushes: lattice rules, plantation and orchard rows, road rows.
    void makeVegetation();
    void scatterJittered(double spacing, std::uint32_t salt, const std::function<void(double, double, Rng&)>& rule);
    bool nearPowerLine(double x, double y, double height) const;
    void plantAlongRoad(const Road& road, int step, double offset, int species, double minHeight, double maxHeight,
                        double chance, bool bothSides, Rng& rng);
    // Vehicles, pole lines, the transmission line, fences, cattle and boats, in their fixed order.
    void makeLinesVehiclesAndCattle();
    void makePoleLines();
    void makeParkedVehicles();
    void makeMovingVehicles();
    void makeYardVehicles();
    void makeRiverBoatsAndJetty();
    void makeMooredBoat();
    void makeFences();
    void makeCattle();
    // A presence span of the survey's normalised time: mostly always there, else leaving or arriving.
    void pickPresence(float& from, float& until);
    // kind: 0 car, 1 van, 2 truck.
    void addVehicle(Vec2 position, double heading, float from, float until, int kind);
    void addBoat(Vec2 position, double heading, double halfLength, double halfWidth, bool cabin, bool transient);
    void makeTransmissionLine();
    // A hanging wire of at least 4 straight pieces, sag metres below its chord at mid-span.
    void addWire(Vec3 from, Vec3 to, double sag, float radius, std::vector<Vec3>* points);
    // The ground cover, the pasture mounds and the micro-relief.
    void finishGround();
    void groundCoverRow(int a);
    void roughenRow(int a);
};

// Fills the Scene (its params already bounded): false with "cancelled" when the caller's flag stopped it.
bool buildScene(Scene& scene, const SynthProgress* progress, std::string* error);

// The ground cell a site is built with: the setting within 0.1 .. 2 m, raised so that the raster keeps to
// about 9e7 nodes.
double groundCellFor(double siteLength, double siteWidth, double requested);

// The cell of the 2 m working grids: 2 m, coarser on sites so large that the grids would pass 1e7 nodes.
double riverGridCell(double siteLength, double siteWidth);

}  // namespace zelt::synth::river
