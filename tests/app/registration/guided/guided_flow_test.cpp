// The guided registration's flow and the taking up of its results, in an App without a window, the alignments
// answered from a table: pairs by the clock and rounds, the growing mode, refusals in a pairing round, the start
// refusals, sure pairs accepted on their own, the loose round and the NoPair review.
#include "app/registration/guided/guided_support.h"
#include "app/clouds/list.h"
#include "app/panels/docked/desk_panels.h"
#include "app/registration/part.h"
#include "app/view/shell.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

using Flow = test::GuidedFixture;

TEST_F(Flow, FourScansPairOffByTheClockThenTheirBundlesMeetThroughTheirClosestMembers)
{
    // Added out of time order: the queue goes by the clock.
    const std::uint64_t c = add("c", 3), a = add("a", 1), d = add("d", 4), b = add("b", 2);
    // Every pair gets an answer here, so the order of the pairs below comes from the flow alone
    // and not from failed alignments.
    matchAll({a, b, c, d});
    // Two zeros name no pair, so the clock picks it: a and b are the earliest, and the earlier one
    // is the reference that stays put.
    g().startGuided(0, 0);
    ASSERT_TRUE(s().active) << s().message;
    EXPECT_EQ(s().round, 1);
    EXPECT_EQ(setOf(s().bundleA), setOf({a}));
    EXPECT_EQ(setOf(s().bundleB), setOf({b}));
    EXPECT_EQ(s().message, "Aligning b.las onto a.las...");
    pump();
    EXPECT_TRUE(s().poseShown);
    EXPECT_EQ(s().message.rfind("b.las onto a.las: fit 60%", 0), 0u) << s().message;
    EXPECT_EQ(lookAheadStarts, 1) << "the next pair is computed while the user judges";
    EXPECT_EQ(findPairIndex(app->registrationPart.pairs, a, b), 0) << "the provisional pair";

    // Refine from where they stand, then accept.
    g().refineGuidedSeam();
    // Both sides are still single scans, so the refinement takes the pair mode; the bundle mode is
    // expected further down, once each side has two members.
    EXPECT_EQ(modes.back(), int(kGuidedRefinePair));
    pump();
    EXPECT_EQ(s().message.rfind("Refined: fit 60%", 0), 0u) << s().message;
    g().guidedAccept(std::nullopt);
    EXPECT_TRUE(linked(a, b));
    EXPECT_TRUE(list->clouds[std::size_t(list->loadedSlotForId(a))].bundleLinked);
    ASSERT_EQ(s().log.size(), 1u);
    EXPECT_EQ(s().log[0].rfind("R1 b.las -> a.las: fit 60%", 0), 0u) << s().log[0];
    // The look-ahead's result for (c, d) is taken at once.
    EXPECT_EQ(setOf(s().bundleA), setOf({c}));
    EXPECT_EQ(setOf(s().bundleB), setOf({d}));
    // No pump stands between the accept and this check. The pose can only come from the look-ahead
    // that ran during the judging, which is why the main job must not be running.
    EXPECT_TRUE(s().poseShown);
    EXPECT_FALSE(jobs().guidedJob.running.load());
    EXPECT_GE(findPairIndex(app->registrationPart.pairs, c, d), 0);

    // Undone, the accept takes its link away and the next pair's provisional record goes too.
    g().guidedUndoAccept();
    // Undoing has to take back both the link of the accepted pair and the record made for the pair
    // that followed it. A record of c and d left behind would be a pair nobody accepted.
    EXPECT_FALSE(linked(a, b));
    EXPECT_EQ(findPairIndex(app->registrationPart.pairs, c, d), -1);
    EXPECT_GE(findPairIndex(app->registrationPart.pairs, a, b), 0) << "the pair on show again";
    EXPECT_EQ(setOf(s().bundleB), setOf({b}));
    g().guidedAccept(std::nullopt);
    EXPECT_TRUE(linked(a, b));
    // The undone accept stays in the log with a mark at its end, and accepting again adds a second
    // line. The mark is ten characters long, two spaces included.
    ASSERT_EQ(s().log.size(), 2u);
    EXPECT_EQ(s().log[0].substr(s().log[0].size() - 10), "  (undone)");
    pump();
    EXPECT_EQ(setOf(s().bundleB), setOf({d}));
    EXPECT_TRUE(s().poseShown);

    g().guidedAccept(std::nullopt);  // the loose round finds nothing to do
    EXPECT_EQ(s().round, 2);
    EXPECT_EQ(s().roundKind, int(kRoundPairing));
    EXPECT_EQ(setOf(s().bundleA), setOf({a, b}));
    EXPECT_EQ(setOf(s().bundleB), setOf({c, d}));
    // The bundles meet through the members closest in time: b at 2 and c at 3 are 1 apart, while a
    // and d are 3 apart.
    EXPECT_EQ(s().pairCloudA, b);
    EXPECT_EQ(s().pairCloudB, c);
    pump();
    EXPECT_EQ(modes.back(), int(kGuidedRefineBundles)) << "bundles are refined near their seam";
    g().guidedAccept(std::nullopt);
    EXPECT_FALSE(s().active);
    EXPECT_EQ(s().message, "Guided registration done: every cloud but 0 NoPair in one bundle.");
    EXPECT_EQ(app->shared.statusText(), s().message);
}

TEST_F(Flow, GrowingModeAlignsTheNextScanOntoItsClosestMemberAndARefusedScanStartsTheNextBundle)
{
    const std::uint64_t a = add("a", 1), b = add("b", 2), c = add("c", 3), d = add("d", 4);
    matchAll({a, b, c, d});
    // Set before the start, since the mode decides what follows the first accept: the grown bundle
    // {a, b} stays the reference and c comes to it, where the default mode would pair c with d.
    s().growOneBundle = true;
    g().startGuided(0, 0);
    pump();
    g().guidedAccept(std::nullopt);
    EXPECT_EQ(s().roundKind, int(kRoundPairing));
    EXPECT_EQ(setOf(s().bundleA), setOf({a, b}));
    EXPECT_EQ(setOf(s().bundleB), setOf({c}));
    EXPECT_EQ(s().pairCloudA, b) << "the member closest in time to c";
    EXPECT_EQ(s().pairCloudB, c);
    pump();
    g().guidedRefuse();
    // A refused scan does not wait in the loose list in this mode. It opens a bundle of its own,
    // so c is the last entry of done and at the same time the reference that d is aligned to.
    EXPECT_EQ(s().log.back(), "R1 c.las refused: a new bundle starts from it");
    ASSERT_EQ(s().done.size(), 2u);
    EXPECT_EQ(setOf(s().done.back()), setOf({c}));
    EXPECT_EQ(setOf(s().bundleA), setOf({c}));
    EXPECT_EQ(setOf(s().bundleB), setOf({d}));
    EXPECT_FALSE(linked(b, c));
}

TEST_F(Flow, ARefusedPairTriesTheFirstScanOnTheNextAndBothWaitInLooseWhenNeitherMatches)
{
    for (const bool aMatchesC : {true, false}) {
        SCOPED_TRACE(aMatchesC);
        // The test framework has already called SetUp once and will call TearDown once after the
        // body. Tearing down first and setting up again keeps the calls paired and gives each case
        // a fresh app; the answers are cleared by hand.
        TearDown();
        SetUp();
        matches.clear();
        const std::uint64_t a = add("a", 1), b = add("b", 2), c = add("c", 3), d = add("d", 4);
        // The pair a and b does have a match, so what sends it away below is the user's refusal
        // and not a failed alignment. Whether a matches c is the only difference between the two
        // cases.
        match(a, b);
        match(c, d);
        GuidedCandidate shifted = sure();
        // The shift of 1 in x is a marker: it shows later which cloud the pose of this test was
        // applied to.
        shifted.pose[12] = 1;
        if (aMatchesC) match(a, c, shifted);
        g().startGuided(0, 0);
        pump();
        g().guidedRefuse();
        EXPECT_EQ(s().message, "Testing a.las against c.las...");
        pump();
        if (aMatchesC) {
            // The match puts a and c on show as the new pair, so only b is left waiting.
            EXPECT_EQ(setOf(s().bundleA), setOf({a}));
            EXPECT_EQ(setOf(s().bundleB), setOf({c}));
            ASSERT_EQ(s().loose.size(), 1u);
            EXPECT_EQ(setOf(s().loose[0]), setOf({b}));
            EXPECT_NE(s().message.find("The other waits for the loose round."), std::string::npos) << s().message;
            // The test's pose moved the cloud it was found for, not the refused one.
            EXPECT_DOUBLE_EQ(list->clouds[std::size_t(list->loadedSlotForId(c))].pose[12], 1.0);
            EXPECT_DOUBLE_EQ(list->clouds[std::size_t(list->loadedSlotForId(b))].pose[12], 0.0);
        } else {
            // With no match, a and b both wait, in the order of their pair. The test against c
            // must not use c up, or d would lose its partner.
            ASSERT_EQ(s().loose.size(), 2u);
            EXPECT_EQ(setOf(s().loose[0]), setOf({a}));
            EXPECT_EQ(setOf(s().loose[1]), setOf({b}));
            EXPECT_EQ(setOf(s().bundleA), setOf({c})) << "c came back to the front of the queue";
            EXPECT_EQ(setOf(s().bundleB), setOf({d}));
        }
    }
}

TEST_F(Flow, CandidatePosesPlaceTheHotCloudAndARefusedPoseIsTakenBack)
{
    const std::uint64_t a = add("a", 1), b = add("b", 2);
    add("c", 3);
    // Answers every job with two poses in place of the table: x = 1 with RMSE 0.01 and x = 2 with
    // RMSE 0.02. The second is therefore 100% worse than the first.
    jobs().testWorker = [](GuidedAlignJob& job) {
        for (const double x : {1.0, 2.0}) {
            GuidedCandidate c = sure(0.01 * x);
            c.pose[12] = x;
            job.candidates.push_back(c);
        }
        job.found = true;
    };
    const auto poseX = [&](std::uint64_t id) { return list->clouds[std::size_t(list->loadedSlotForId(id))].pose[12]; };
    g().startGuided(0, 0);
    pump();
    EXPECT_DOUBLE_EQ(poseX(b), 1.0) << "the best pose is on show";
    EXPECT_DOUBLE_EQ(poseX(a), 0.0);
    EXPECT_NE(g().guidedResultText().find("; 2 poses passed, the runner-up 100% worse in RMSE"), std::string::npos)
        << g().guidedResultText();
    ASSERT_TRUE(g().guidedShowPose(7));  // beyond the list: the last pose
    EXPECT_EQ(s().poseIndex, 1);
    // The shown pose replaces the one before it and is not added to it: 2.0, where stacking the
    // two would give 3.0.
    EXPECT_DOUBLE_EQ(poseX(b), 2.0);
    EXPECT_EQ(g().guidedResultText().rfind("fit 60%, structure 50%, RMSE 2.0 cm;", 0), 0u) << g().guidedResultText();
    app->shared.lengthUnit.store(LengthUnit::usSurveyFoot);  // 0.02 ft is 0.24 in
    EXPECT_EQ(g().guidedResultText().rfind("fit 60%, structure 50%, RMSE 0.2 in;", 0), 0u) << g().guidedResultText();
    app->shared.lengthUnit.store(LengthUnit::unstated);
    g().guidedRefuse();
    // Refusing goes back to where b stood before any candidate was shown, not to the first
    // candidate at 1.0.
    EXPECT_DOUBLE_EQ(poseX(b), 0.0) << "the refused pose is taken off";
    // The flow may have moved on by now, so either outcome will do: no poses left, or a pair whose
    // moving side is no longer b alone.
    EXPECT_TRUE(s().poses.empty() || s().bundleB.members != std::vector<std::uint64_t>{b});
}

TEST_F(Flow, TheLayersMenuStartsARunOnItsPairAndRefusesWhileOneRuns)
{
    add("a", 1);
    const std::uint64_t b = add("b", 2), c = add("c", 3);
    LayersPanelHostOfApp host(*app);
    EXPECT_EQ(host.guidedRefusal(), "");
    // The menu passes list slots with the moving cloud first, whereas the flow's own start takes
    // ids with the reference first. So c becomes pairCloudA although b was scanned earlier.
    host.startGuided(list->loadedSlotForId(b), list->loadedSlotForId(c));  // b moves onto c
    ASSERT_TRUE(s().active);
    EXPECT_EQ(s().pairCloudA, c);
    EXPECT_EQ(s().pairCloudB, b);
    EXPECT_EQ(host.guidedRefusal(), "A guided registration is running -- end it first (Registration > Register > Guided).");
}

TEST_F(Flow, AStartNeedsTwoBundlesAndAStartOnALinkedPairFallsBackToTheClock)
{
    g().startGuided(0, 0);
    EXPECT_FALSE(s().active);
    EXPECT_EQ(app->shared.statusText(), "Guided registration: open (and pick) at least two clouds.");
    const std::uint64_t a = add("a", 1), b = add("b", 2);
    // The link makes one bundle of the two clouds. Bundles are what is counted, so two linked
    // clouds cannot start a run any more than an empty list can.
    list->cloudLinks.push_back(CloudLink{a, b});
    g().startGuided(0, 0);
    EXPECT_FALSE(s().active);
    EXPECT_EQ(s().message, "Guided registration: every picked cloud is already in one bundle.");

    const std::uint64_t c = add("c", 3);
    g().startGuided(a, b);
    ASSERT_TRUE(s().active);
    EXPECT_EQ(app->shared.statusText(),
              "Guided registration: the two are in one bundle already -- started by the clock instead.");
    // The linked pair is dropped as a request but not as a bundle: {a, b} takes part as the
    // reference, and c is the next by the clock.
    EXPECT_EQ(setOf(s().bundleA), setOf({a, b}));
    EXPECT_EQ(setOf(s().bundleB), setOf({c}));
    g().endGuided(false);
    EXPECT_EQ(s().message, "Guided registration ended after round 1 (0 NoPair).");

    // A given pair of two bundles comes first, whatever the clock says.
    g().startGuided(c, a);
    // A given pair keeps its order, so the later c is the reference and the whole bundle of a
    // moves. The pair clouds are the two that were named, even though b is closer to c in time
    // than a.
    EXPECT_EQ(setOf(s().bundleA), setOf({c}));
    EXPECT_EQ(setOf(s().bundleB), setOf({a, b}));
    EXPECT_EQ(s().pairCloudA, c);
    EXPECT_EQ(s().pairCloudB, a);
}

TEST_F(Flow, TheSurePairTest)
{
    const std::uint64_t a = add("a", 1), b = add("b", 2);
    // The state is filled in by hand with no run going, so the test answers for the pair and poses
    // alone.
    s().pairCloudA = a;
    s().pairCloudB = b;
    struct Case {
        double fit, rmse, colour, runnerUp;
        int shown;
        bool poseShown, sure;
    };
    // Each limit is tried on both sides: fit 0.25 passes and 0.24 does not, RMSE 0.02 passes and
    // 0.021 does not, colour 0.5 passes and 0.49 does not, while -2 and -1.5 count as no colour. A
    // runner-up 16% worse passes and one 14% worse is too close; -1 adds none. The best pose must
    // also be the one on show.
    const Case cases[] = {
        {0.25, 0.02, -2, -1, 0, true, true},    {0.24, 0.01, -2, -1, 0, true, false},
        {0.5, 0.021, -2, -1, 0, true, false},   {0.5, 0.01, 0.5, -1, 0, true, true},
        {0.5, 0.01, 0.49, -1, 0, true, false},  {0.5, 0.01, -1.5, -1, 0, true, true},
        {0.5, 0.01, -2, 0.0116, 0, true, true}, {0.5, 0.01, -2, 0.0114, 0, true, false},
        {0.5, 0.01, -2, 0.02, 1, true, false},  {0.5, 0.01, -2, -1, 0, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.fit << " " << k.rmse << " " << k.colour << " " << k.runnerUp << " " << k.shown);
        GuidedCandidate best = sure(k.rmse);
        best.fit = k.fit;
        best.colour = k.colour;
        s().poses = {best};
        if (k.runnerUp > 0) s().poses.push_back(sure(k.runnerUp));
        s().poseIndex = k.shown;
        s().poseShown = k.poseShown;
        EXPECT_EQ(g().reviewAutoAccept(), k.sure);
    }
    s().poses = {};
    // Set back to true because the last case left it false; otherwise that alone would refuse and
    // the empty list would not be tested.
    s().poseShown = true;
    EXPECT_FALSE(g().reviewAutoAccept()) << "nothing to accept";
}

TEST_F(Flow, ASureSinglePairIsAcceptedOnItsOwnButBundlesWaitForTheSeamRefinement)
{
    const std::uint64_t a = add("a", 1), b = add("b", 2);
    matchAll({a, b});
    s().autoAcceptSure = true;
    g().startGuided(0, 0);
    // One answer is enough: the sure pair of single scans is accepted as soon as its result is
    // taken up, without a call to guidedAccept.
    pump(1);
    ASSERT_EQ(s().log.size(), 1u);
    EXPECT_EQ(s().log[0].rfind("(sure) R1 b.las -> a.las: fit 60%", 0), 0u) << s().log[0];
    EXPECT_FALSE(s().active) << "one bundle holds everything";

    // Undo right after the sure accept puts the pair back; a second undo is not offered.
    const std::uint64_t c = add("c", 3), d = add("d", 4);
    matchAll({a, b, c, d});
    g().startGuided(0, 0);
    // The link from the first run still holds, so the new run starts with a and b as one bundle.
    // The log is empty again below although that run left a line in it, so a start clears it.
    EXPECT_EQ(setOf(s().bundleA), setOf({a, b}));
    pump(1);
    EXPECT_TRUE(s().log.empty()) << "a pair of bundles waits for the seam refinement";
    EXPECT_EQ(modes.back(), int(kGuidedRefineBundles));
    EXPECT_NE(s().message.find(" Refining the bundles near the seam..."), std::string::npos) << s().message;
    // The second answer is the seam refinement's, and only now is the pair judged. The log names b
    // and c, the closest members, and not the whole bundle.
    pump(1);
    ASSERT_EQ(s().log.size(), 1u);
    EXPECT_EQ(s().log[0].rfind("(sure) R1 c.las -> b.las", 0), 0u) << s().log[0];
    ASSERT_TRUE(s().undoSnapshot);
    EXPECT_TRUE(linked(b, c));
    EXPECT_EQ(s().roundKind, int(kRoundLoose)) << "d is tested against the grown bundle";
    g().guidedUndoAccept();
    EXPECT_FALSE(linked(b, c));
    EXPECT_EQ(s().roundKind, int(kRoundPairing));
    EXPECT_TRUE(s().active);
    EXPECT_EQ(setOf(s().bundleB), setOf({c}));
    EXPECT_EQ(s().message, "The last accept is undone: the pair is back on show, its bundle link removed.");
    EXPECT_EQ(s().log[0].substr(s().log[0].size() - 10), "  (undone)");
    // The snapshot is used up by the undo, so only the latest accept can be taken back, and only
    // once.
    EXPECT_FALSE(s().undoSnapshot);
}

TEST_F(Flow, ALooseBundleThatMatchesNothingBecomesNoPairUnaskedAndTheReviewRunsWithoutLookAhead)
{
    const std::uint64_t a = add("a", 1), b = add("b", 2), c = add("c", 3, 40);
    // Only a and b get an answer, so every alignment of c finds nothing.
    match(a, b);
    g().startGuided(0, 0);
    pump();
    g().guidedAccept(std::nullopt);
    EXPECT_EQ(s().roundKind, int(kRoundLoose));
    // A bundle is named by its first member and the number of others, so {a, b} reads "a.las +1".
    EXPECT_EQ(s().message, "Testing c.las against a.las +1...");
    const int aheadBefore = lookAheadStarts;
    pump(1);
    // The test failed and no candidate was left: NoPair without asking, then the review of it.
    EXPECT_TRUE(s().noPair.count(c));
    // With c gone from the loose list nothing is left to test, and the same pump carries the flow
    // on into the review.
    EXPECT_EQ(s().roundKind, int(kRoundNoPair));
    pump(1);
    EXPECT_EQ(s().message.rfind("c.las matches nothing on its own (no pose passed the gates): it stands beside the bundle", 0), 0u)
        << s().message;
    EXPECT_EQ(lookAheadStarts, aheadBefore) << "no look-ahead in the loose round or the NoPair review";

    // Linking the NoPair cloud to the work frees it and puts the connection on show.
    list->cloudLinks.push_back(CloudLink{a, c});
    // The link was added behind the flow's back, as a user does in Layers. The flow notices it on
    // its next pump, with no call to tell it.
    pump(1);
    EXPECT_FALSE(s().noPair.count(c));
    EXPECT_EQ(s().message, "a.las and c.las are connected by you. Accept and next keeps it and reviews the next; Break "
                           "the connection in Layers to undo.");
    g().guidedAccept(std::nullopt);
    EXPECT_EQ(s().log.back().rfind("(connected by you) R1 c.las -> a.las", 0), 0u) << s().log.back();
    EXPECT_FALSE(s().active);
    // The count is of clouds still without a pair at the end, so the freed c no longer adds to it.
    EXPECT_EQ(s().message, "Guided registration done: every cloud but 0 NoPair in one bundle.");
}

TEST_F(Flow, EndingRestoresEveryCloudsLookAndALateResultChangesNothing)
{
    const std::uint64_t a = add("a", 1), b = add("b", 2), c = add("c", 3);
    list->selectCloud(list->loadedSlotForId(a));  // the current cloud's look is the view's
    CloudSlot& third = list->clouds[std::size_t(list->loadedSlotForId(c))];
    // Values away from the defaults, so that the checks after the end can tell a restored look
    // from one that was merely reset.
    third.style.pointOpacity = 0.8f;
    third.style.intensityRamp = 2;
    g().startGuided(0, 0);
    const CloudSlot& first = list->clouds[std::size_t(list->loadedSlotForId(a))];
    const CloudSlot& second = list->clouds[std::size_t(list->loadedSlotForId(b))];
    // During the run the reference and the moving cloud get contrasting looks, ramp 0 against ramp
    // 4 at half opacity, and every cloud outside the pair is hidden.
    EXPECT_TRUE(first.style.visible && first.style.intensityColor);
    EXPECT_EQ(first.style.intensityRamp, 0);
    EXPECT_EQ(second.style.intensityRamp, 4);
    EXPECT_FLOAT_EQ(second.style.pointOpacity, 0.5f);
    EXPECT_FALSE(third.style.visible);
    g().endGuided(false);  // the job's answer is still to be taken
    EXPECT_TRUE(third.style.visible);
    EXPECT_FLOAT_EQ(third.style.pointOpacity, 0.8f);
    EXPECT_EQ(third.style.intensityRamp, 2);
    EXPECT_FALSE(first.style.intensityColor);
    // The first cloud is the current one, so its look has to come back in the view as well as in
    // its slot.
    EXPECT_FALSE(app->view.cloudDisplay.intensityRamp);
    EXPECT_FLOAT_EQ(app->view.cloudDisplay.opacity, 1.0f);
    EXPECT_FLOAT_EQ(second.style.pointOpacity, 1.0f);
    // Delivers the answer of the job that was under way when the run ended. It must neither show a
    // pose nor leave a provisional pair record behind.
    pump();
    EXPECT_FALSE(s().active);
    EXPECT_FALSE(s().poseShown) << "the late result was dropped";
    EXPECT_EQ(findPairIndex(app->registrationPart.pairs, a, b), -1);
}

}  // namespace
}  // namespace zelt
