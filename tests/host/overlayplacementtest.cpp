/*
 * Checks where overlayPosition puts the overlay button for given anchors and monitors, as a table
 * of cases run by one parameterised test. The expected points fit a 32-pixel button and an 8-pixel
 * gap: past the end of a usable selection, else inside the element's bottom-right corner, else
 * beside the pointer. The result is then kept inside the work area, clear of panels and off the
 * pointer.
 */
#include "overlay/overlayplacement.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace quillon::host;

namespace {

const WorkArea wholeScreen{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800), 1.0};
// openbox's work area under a 30-pixel top panel.
const WorkArea underAPanel{QRect(0, 30, 1280, 730), QRect(0, 0, 1280, 800), 1.0};
// Starts at x 1280, where wholeScreen ends, so a selection at x 2000 can lie only here.
const WorkArea rightMonitor{QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1080), 1.0};
// The same 1280x800 logical desktop on a 2560x1600 and a 1920x1200 panel: anchors come in device
// pixels, positions go out in logical ones.
const WorkArea doubled{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800), 2.0};
const WorkArea oneAndAHalf{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800), 1.5};
// The strip starts at y 30 and is 770 high, so it still ends at 800, which is 1200 in device
// pixels.
const WorkArea oneAndAHalfUnderAPanel{QRect(0, 30, 1280, 770), QRect(0, 0, 1280, 800), 1.5};
// A 3840x2160 monitor at 200 % right of an unscaled primary: Qt keeps its left edge at 1280.
const WorkArea doubledRightMonitor{QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1080), 2.0};

// trayer at the bottom-right corner, with no strip reserved: the work area reaches under it.
const QRect trayWithoutStrut(1180, 770, 100, 30);
// Given with the anchors, next to a work area that does not leave the panel out, so only the panel
// list can move the button.
const QRect topPanel(0, 0, 1280, 30);
const QRect leftDock(0, 0, 48, 800);

// The order of areas counts: an anchor off all of them falls back to the first.
struct PlacementCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char *name;
    OverlayAnchors anchors;
    QList<WorkArea> areas;
    QPoint expected;
};

void PrintTo(const PlacementCase &c, std::ostream *out)
{
    *out << c.name;
}

class OverlayPlacementTest : public ::testing::TestWithParam<PlacementCase>
{
};

// OddDevicePixelsAt150Percent ends at 901 + 181 = 1082, or 721.3 logical, and the gap makes it
// 729. NotUnderThePointerInTheCorner is first cut to 1280 - 32 = 1248, which would cover the
// pointer, so it moves to 1270 - 8 - 32 = 1230. On the doubled right monitor only the distance
// from its left edge is scaled: 1280 + (2100 - 1280) / 2 + 8 = 1698.
const PlacementCase placementCases[] = {
    {"BelowRightOfTheSelection", {QRect(600, 300, 120, 18), QRect(0, 0, 1000, 700), {5, 5}}, {wholeScreen}, {728, 326}},
    {"InsideTheElementsCornerWithoutSelectionBounds", {std::nullopt, QRect(100, 100, 400, 300), {5, 5}}, {wholeScreen}, {460, 360}},
    {"EmptySelectionBoundsCountAsNone", {QRect(600, 300, 0, 18), QRect(100, 100, 400, 300), {5, 5}}, {wholeScreen}, {460, 360}},
    {"ByThePointerWithoutAUsableElement", {std::nullopt, QRect(100, 100, 400, 0), {500, 400}}, {wholeScreen}, {508, 408}},
    {"ByThePointerWithNothingElse", {std::nullopt, std::nullopt, {500, 400}}, {wholeScreen}, {508, 408}},
    {"SelectionAtTheRightEdge", {QRect(1200, 300, 70, 18), std::nullopt, {}}, {wholeScreen}, {1248, 326}},
    {"SelectionAtTheBottomEdge", {QRect(40, 770, 200, 20), std::nullopt, {}}, {wholeScreen}, {248, 768}},
    {"PointerInTheBottomRightCorner", {std::nullopt, std::nullopt, {1275, 790}}, {underAPanel}, {1248, 728}},
    {"ElementUnderThePanel", {std::nullopt, QRect(0, 0, 300, 50), {}}, {underAPanel}, {260, 30}},
    {"OnTheMonitorHoldingTheSelection", {QRect(2000, 500, 100, 20), std::nullopt, {}}, {wholeScreen, rightMonitor}, {2108, 528}},
    {"AtTheRightMonitorsEdge", {QRect(3150, 1000, 40, 20), std::nullopt, {}}, {wholeScreen, rightMonitor}, {3168, 1028}},
    {"OffEveryMonitorOntoThePrimary", {std::nullopt, std::nullopt, {3300, 500}}, {wholeScreen, rightMonitor}, {1248, 508}},
    {"SelectionAt200Percent", {QRect(1200, 600, 240, 36), std::nullopt, {}}, {doubled}, {728, 326}},
    {"SelectionAt150Percent", {QRect(900, 450, 180, 27), std::nullopt, {}}, {oneAndAHalf}, {728, 326}},
    {"OddDevicePixelsAt150Percent", {QRect(901, 451, 181, 28), std::nullopt, {}}, {oneAndAHalf}, {729, 327}},
    {"ElementAt200Percent", {std::nullopt, QRect(200, 200, 800, 600), {}}, {doubled}, {460, 360}},
    {"ElementAt150Percent", {std::nullopt, QRect(150, 150, 600, 450), {}}, {oneAndAHalf}, {460, 360}},
    {"PointerAt200Percent", {std::nullopt, std::nullopt, {1000, 700}}, {doubled}, {508, 358}},
    {"PointerAt150Percent", {std::nullopt, std::nullopt, {750, 525}}, {oneAndAHalf}, {508, 358}},
    {"SelectionAtTheRightEdgeAt200Percent", {QRect(2480, 600, 60, 36), std::nullopt, {}}, {doubled}, {1248, 326}},
    {"PointerInTheCornerAt150PercentUnderAPanel", {std::nullopt, std::nullopt, {1915, 1195}}, {oneAndAHalfUnderAPanel}, {1237, 768}},
    {"ElementUnderThePanelAt150Percent", {std::nullopt, QRect(0, 0, 450, 75), {}}, {oneAndAHalfUnderAPanel}, {260, 30}},
    {"OnADoubledMonitorRightOfAnUnscaledOne", {QRect(2000, 500, 100, 20), std::nullopt, {}}, {wholeScreen, doubledRightMonitor}, {1698, 268}},
    {"OnTheUnscaledPrimaryBesideADoubledMonitor", {QRect(600, 300, 120, 18), std::nullopt, {}}, {wholeScreen, doubledRightMonitor}, {728, 326}},
    {"SelectionEndScrolledOutOfTheElement", {QRect(600, 5000, 10, 18), QRect(100, 100, 400, 300), {5, 5}}, {wholeScreen}, {460, 360}},
    {"NotUnderThePointerInTheCorner", {std::nullopt, std::nullopt, {1270, 790}}, {wholeScreen}, {1230, 768}},
    {"NotUnderThePointerAtTheSelectionsEnd", {QRect(1200, 300, 70, 18), std::nullopt, {1260, 340}}, {wholeScreen}, {1220, 326}},
    {"ClearOfATrayWithoutAStrut", {std::nullopt, std::nullopt, {1265, 788}, {trayWithoutStrut}}, {wholeScreen}, {1248, 738}},
    {"ClearOfATrayAt200Percent", {std::nullopt, std::nullopt, {2530, 1576}, {QRect(2360, 1540, 200, 60)}}, {doubled}, {1248, 738}},
    {"ClearOfATopPanel", {std::nullopt, QRect(0, 0, 300, 50), {}, {topPanel}}, {wholeScreen}, {260, 30}},
    {"ClearOfALeftDock", {std::nullopt, std::nullopt, {5, 400}, {leftDock}}, {wholeScreen}, {48, 408}},
    {"APanelOnAnotherMonitorChangesNothing", {QRect(600, 300, 120, 18), std::nullopt, {}, {QRect(1280, 0, 1920, 30)}}, {wholeScreen, rightMonitor}, {728, 326}},
};

} // namespace

TEST_P(OverlayPlacementTest, PlacesTheButton)
{
    const PlacementCase &c = GetParam();
    EXPECT_EQ(overlayPosition(c.anchors, c.areas), c.expected);
}

// Without the last argument gtest would number the cases, and a row put in the middle would rename
// those after it.
INSTANTIATE_TEST_SUITE_P(Anchors, OverlayPlacementTest, ::testing::ValuesIn(placementCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });
