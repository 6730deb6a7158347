// The whole program on a private X server with a pretrained model installed: what the user
// sees from the palette's manual entry to the comparison.
#include "realmodels.h"
#include "wholeprogram.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace quillon;

namespace {

class RealModelDesktopTest : public test::WholeProgramTest, public ::testing::WithParamInterface<QString>
{
};

TEST_P(RealModelDesktopTest, ATypedPromptComesBackEnhancedInTheComparison)
{
    const test::RealModel model = test::realModel(GetParam());
    QUILLON_SKIP_UNLESS_SERVED(model);
    ASSERT_NO_FATAL_FAILURE(startProgram(model.path));

    // Nothing is selected, so the enhance hot-key offers to type the prompt instead.
    key(QStringLiteral("ctrl+shift+e"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette().isManualEnhanceRowShown(); }, 10000))
        << "the palette never offered the manual entry";
    palette().showManualEnhanceInput();
    const QString typed = QStringLiteral("summarise these meeting notes for people who missed it, keep the decisions");
    palette().setManualInputText(typed);
    palette().submitManualEnhancement();
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette().enhancement() != nullptr; }, 10000))
        << "submitting opened no enhancement";

    EnhancementModalController &modal = *palette().enhancement();
    ASSERT_NO_FATAL_FAILURE(waitForComparison(modal));
    EXPECT_EQ(modal.originalText(), typed);
    std::printf("[comparison] %s\n", qPrintable(modal.enhancedText()));
    const std::optional<QString> unusable = test::unusableBecause(modal.enhancedText(), typed);
    EXPECT_EQ(unusable, std::nullopt) << unusable.value_or(QString()).toStdString() << ":\n"
                                      << modal.enhancedText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Models, RealModelDesktopTest, ::testing::Values(QStringLiteral("smollm2-135m")),
                         [](const ::testing::TestParamInfo<QString> &c) {
                             return QString(c.param).replace(u'-', u'_').toStdString();
                         });

} // namespace
