#pragma once

#include <QProcess>
#include <QStringList>
#include <QTest>

namespace quillon::test {

/// The stand-in accessibility bus (standin_accessibility_bus.py), owning org.a11y.Bus in the
/// test's session bus until it goes. It reports every request to switch it on; it switches when
/// the test says so, as a user would in the desktop's settings, or, with applySets, when asked.
class StandInAccessibilityBus
{
public:
    explicit StandInAccessibilityBus(bool applySets)
    {
        QStringList arguments{QStringLiteral(QUILLON_STANDIN_ACCESSIBILITY_BUS)};
        if (applySets)
            arguments << QStringLiteral("--apply-sets");
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        m_ready = m_process.waitForStarted(10000) && waitForLine(QStringLiteral("ready"), 10000);
    }
    ~StandInAccessibilityBus()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    StandInAccessibilityBus(const StandInAccessibilityBus &) = delete;
    StandInAccessibilityBus &operator=(const StandInAccessibilityBus &) = delete;

    [[nodiscard]] bool isReady() const { return m_ready; }
    void switchOn() { m_process.write("on\n"); }

    /// Waits until the stand-in has printed line ("set true", "switched on").
    [[nodiscard]] bool waitForLine(const QString &line, int timeoutMs)
    {
        return QTest::qWaitFor([&] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
            return m_lines.contains(line);
        }, timeoutMs);
    }

private:
    QProcess m_process;
    QStringList m_lines;
    bool m_ready = false;
};

} // namespace quillon::test
