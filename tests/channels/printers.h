/*
 * Gives gtest text for channel values, errors and results by sending them through their QDebug
 * operators, and prints QString in quotes.
 */
#pragma once

#include "channels/encodablevalue.h"
#include "channels/methodresult.h"

#include <QDebug>
#include <QString>

#include <ostream>

// Readable failure output instead of gtest's byte dumps; found by argument-dependent lookup.
namespace quillon::channels {

template<typename T>
void printThroughQDebug(const T &value, std::ostream *os)
{
    QString text;
    QDebug(&text).nospace() << value;
    *os << text.toStdString();
}

inline void PrintTo(const EncodableValue &value, std::ostream *os) { printThroughQDebug(value, os); }
inline void PrintTo(const ChannelError &error, std::ostream *os) { printThroughQDebug(error, os); }
inline void PrintTo(const MethodResult &result, std::ostream *os) { printThroughQDebug(result, os); }

} // namespace quillon::channels

// QString's overload must stand in Qt's namespace for the lookup to find it; the macros matter
// only when Qt is built with one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE
