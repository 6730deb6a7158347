#include "overlay/overlayplacement.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace quillon::host;

namespace {

const QRect wholeScreen(0, 0, 1280, 800);
// openbox's work area under a 30-pixel top panel.
const QRect underAPanel(0, 30, 1280, 730);
const QRect rightMonitor(1280, 0, 1920, 1080);

struct PlacementCase
{
    const char *name;
    OverlayAnchors anchors;
    QList<QRect> areas;
    QPoint expected;
};

void PrintTo(const PlacementCase &c, std::ostream *out)
{
    *out << c.name;
}

class OverlayPlacementTest : public ::testing::TestWithParam<PlacementCase>
{
};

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
};

} // namespace

TEST_P(OverlayPlacementTest, PlacesTheButton)
{
    const PlacementCase &c = GetParam();
    EXPECT_EQ(overlayPosition(c.anchors, c.areas), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Anchors, OverlayPlacementTest, ::testing::ValuesIn(placementCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });
