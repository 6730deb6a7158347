/*
 * Gives gtest readable text for the import and export types, so a failed comparison shows their
 * fields. The functions stand in namespace quillon so that argument-dependent lookup finds them.
 */
#pragma once

#include "core/importexport/importformat.h"

#include <ostream>

namespace quillon {

// A missing folder prints as none without quotes, which keeps it apart from a folder of that name.
inline void PrintTo(const ParsedPrompt &prompt, std::ostream *out)
{
    *out << "{title: \"" << prompt.title.toStdString() << "\", content: \"" << prompt.content.toStdString()
         << "\", folder: " << (prompt.folderName ? '"' + prompt.folderName->toStdString() + '"' : "none") << '}';
}

inline void PrintTo(const ImportResult &r, std::ostream *out)
{
    *out << "{imported " << r.imported << ", skipped " << r.skipped << ", replaced " << r.replaced
         << ", folders " << r.foldersCreated << ", not imported [" << r.notImported.join(u"; ").toStdString() << "], from "
         << r.fileName.toStdString() << '}';
}

inline void PrintTo(const ExportResult &r, std::ostream *out)
{
    *out << '{' << r.promptCount << " prompts to " << r.path.toStdString() << '}';
}

} // namespace quillon
