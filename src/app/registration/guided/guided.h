#pragma once
// The guided registration: the open scans brought into one bundle one pair at a time by the clock, each pair
// shown alone (Jet and Hot, from above, horizontal points hidden) and accepted or refused by the user. Its whole
// state is one record (copied whole for the undo of the last accept); the flow's steps (start, next pair, the
// loose round, the NoPair review, accept, refuse, undo, end), the per-frame step that takes finished alignments
// and the links the user makes by hand, the review display and the poses it places, the taking up of each
// alignment's result, the cloud state-line token and the restore from a project, and the guided panel. The
// alignment jobs themselves are the registration part's (guided_align.h). UI thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/registration/guided/guided_align.h"
#include "cloud/cloud_pose.h"
#include "registration/reg_pair.h"

namespace zelt {

class App;
struct StateLineInputs;

// A cloud's own look, kept while the review shows it its own way.
struct SavedLook {
    bool visible = true;
    bool colourSwitch = false;  // intensity colouring on
    std::int32_t scale = 0;     // the intensity colour scale (0 Jet ... 4 Hot, then the user's)
    float opacity = 1.0f;
};

enum GuidedRoundKind : int { kRoundPairing = 0, kRoundLoose = 1, kRoundNoPair = 2 };

// The origins an alignment of the flow carries back to its result.
enum GuidedOrigin : int {
    kOriginPair = 0,
    kOriginTestA = 1,
    kOriginTestB = 2,
    kOriginLoose = 3,
    kOriginRefine = 4,
    kOriginSeam = 5,
    kOriginNoPair = 6,
};

struct GuidedState {
    bool active = false;
    bool growOneBundle = false;
    bool autoAcceptSure = false;
    std::int32_t round = 0;
    std::int32_t roundKind = kRoundPairing;
    std::set<std::uint64_t> runClouds;
    std::vector<GuidedBundle> queue, done, loose;
    std::set<std::uint64_t> noPair;
    GuidedBundle bundleA, bundleB;  // on show: Jet (stays) and Hot (moves)
    std::uint64_t pairCloudA = 0, pairCloudB = 0;
    bool poseShown = false;
    std::vector<GuidedCandidate> poses;
    std::int32_t poseIndex = 0;
    PoseMatrix movingPoseAtStart = kIdentityPose;
    GuidedBundle looseCurrent;
    std::vector<GuidedBundle> candidates;
    std::size_t nextCandidate = 0;
    std::vector<std::uint64_t> noPairReview;
    std::size_t nextNoPair = 0;
    CloudMap<SavedLook> savedLooks;
    std::string message;
    std::vector<std::string> log;
    GuidedBundle testReference, testMoving;
    bool provisionalPair = false;
    bool residualPaint = false;
    std::shared_ptr<GuidedState> undoSnapshot;
    std::uint64_t lastAcceptA = 0, lastAcceptB = 0;
    std::uint64_t userLinkA = 0, userLinkB = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> linksSnapshot;
};

// A parsed guided token: round kind, round, the two options, the word and index of the cloud's place, the pair
// flag. False when the text does not hold all seven values.
struct GuidedToken {
    int roundKind = 0, round = 0, grow = 0, autoAccept = 0;
    std::string word;
    int index = 0, pairFlag = 0;
};
bool parseGuidedToken(const std::string& text, GuidedToken& out);

struct GuidedRegistrationPart {
    explicit GuidedRegistrationPart(App& owner);
    GuidedRegistrationPart(const GuidedRegistrationPart&) = delete;
    GuidedRegistrationPart& operator=(const GuidedRegistrationPart&) = delete;
    App& app;

    GuidedState state;
    bool hideHorizontal = true;  // "Hide horizontal points" while a run shows its pairs
    CloudMap<std::pair<bool, float>> savedHorizontalFilters;  // each cloud's own filter (on, angle) during a run

    GuidedAlignment& jobs();
    const GuidedAlignment& jobs() const;

    // ---- bundles ----
    double cloudScanTime(std::uint64_t id) const;
    GuidedBundle makeBundle(const std::vector<std::uint64_t>& ids) const;
    std::pair<std::uint64_t, std::uint64_t> closestBundlePair(const GuidedBundle& x, const GuidedBundle& y) const;
    std::string bundleLabel(const GuidedBundle& bundle) const;
    std::string cloudName(std::uint64_t id) const;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> linkedPairs() const;
    void snapshotLinks();
    bool inSameBundle(std::uint64_t a, std::uint64_t b) const;

    // ---- project ----
    // The cloud's token of its state line (" guided ..."); empty while no run is active or the cloud has no
    // place in it.
    std::string guidedStateToken(std::uint64_t id) const;
    // The state-line writer's hook: the token, and the cloud's own look and filter instead of the review's.
    void fillStateLine(std::uint64_t id, StateLineInputs& inputs) const;
    // Once a frame: rebuilds a run from the tokens the project's clouds brought, once no cloud is loading.
    void guidedRestore();

    // ---- the flow ----
    // Starts a run: by the clock (both 0), or on the given pair first (reference stays, moving moves).
    void startGuided(std::uint64_t reference, std::uint64_t moving);
    std::vector<GuidedBundle> buildGuidedQueue() const;
    void guidedNextPair();
    void guidedStartLooseRound();
    void guidedNextLoose();
    void guidedTestNextCandidate();
    void guidedNextRound();
    void guidedNextNoPair();
    void guidedAccept(const std::optional<std::string>& reason);
    void guidedRefuse();
    void guidedUndoAccept();
    void endGuided(bool finished);
    void startBundleReview(const GuidedBundle& x, const GuidedBundle& y, std::uint64_t cx, std::uint64_t cy);
    void appendLog(const std::string& line);
    // Why a run cannot start from a menu now (empty: it can).
    std::string startRefusal() const;

    // ---- the per-frame step and the links made by hand ----
    void guidedPump();
    void guidedReview();
    void showUserConnection(const std::vector<std::uint64_t>& x, const std::vector<std::uint64_t>& y,
                            std::uint64_t cx, std::uint64_t cy, const std::string& tail,
                            const std::vector<std::pair<std::uint64_t, std::uint64_t>>& added);

    // ---- results ----
    void guidedOnResult(int origin);
    bool reviewAutoAccept() const;
    void lookAheadNextPair();
    std::string guidedResultText() const;
    bool freeSpaceFails(double ref, double moving) const;

    // ---- display and poses ----
    void showReviewBundles(bool frame);
    void applyReviewLook(std::uint64_t id, bool visible, bool applyLook, bool colourSwitch, int scale, float opacity);
    void restoreLooks();
    void frameReviewBundles();
    std::string hideHorizontalPoints();
    void restoreHorizontalFilters();
    void guidedPaintResidual(bool on);
    bool guidedShowPose(int n);
    void takeBackRefusedPose();
    bool setBeside();
    struct Extent {
        double x1 = 0, x99 = 0, y1 = 0, y99 = 0, z5 = 0, z95 = 0;
    };
    bool bundleExtent(const GuidedBundle& bundle, Extent& extent);
    void guidedProvisionalPair();
    void dropProvisionalPair();

    // ---- the panel ----
    void drawGuidedPanel();
    void refineGuidedSeam();

private:
    SavedLook currentLook(int index) const;
    void setLook(int index, const SavedLook& look);
    // Moves the pair's moving cloud by a change (new pose = change x pose) with its bundle, one undo group.
    void moveMovingCloud(const PoseMatrix& change, const std::string& label);
    std::string resultMessage(const std::string& tail) const;
    // Aligns the pair on show (origin 0), taking the look-ahead's result when it still holds.
    void alignPairOnShow();
    void testMatched();
};

}  // namespace zelt
