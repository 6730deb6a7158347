/*
 * Feeds errors straight into ErrorReporter and reads the events from a recording sink. An
 * exception is recorded under its type name with the async category, a framework error under the
 * given name with the framework category.
 */
#include "core/errors/errorreporter.h"
#include "core/errors/appexception.h"

#include "recordingtelemetrysink.h"

#include <gtest/gtest.h>

using namespace quillon;

TEST(ErrorReporter, RecordsOnlyOnceASinkExists)
{
    ErrorReporter reporter;
    test::RecordingTelemetrySink sink;

    reporter.reportUncaught(std::make_exception_ptr(std::runtime_error("before the container")));
    EXPECT_TRUE(sink.events.isEmpty());

    reporter.setSink(&sink);
    reporter.reportUncaught(std::make_exception_ptr(DatabaseException("locked", "Failed")));
    reporter.reportFrameworkError(QStringLiteral("QQmlError"));

    // Two events from three reports: the one made before setSink is dropped, not queued for later
    // delivery.
    ASSERT_EQ(sink.events.size(), 2);
    EXPECT_EQ(sink.events[0].name, "error_occurred");
    EXPECT_EQ(sink.events[0].properties["error_type"], "quillon::DatabaseException");
    EXPECT_EQ(sink.events[0].properties["category"], kErrorCategoryAsync);
    EXPECT_EQ(sink.events[1].properties["error_type"], "QQmlError");
    EXPECT_EQ(sink.events[1].properties["category"], kErrorCategoryFramework);
    EXPECT_GE(sink.events[1].properties["elapsed_ms_since_launch"].toLongLong(), 0);
}

TEST(ErrorReporter, NamesErrorsThatAreNotExceptions)
{
    // A thrown int has no what() text, yet its type can still be named.
    EXPECT_EQ(ErrorReporter::typeName(std::make_exception_ptr(42)), "int");
}
