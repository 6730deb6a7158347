#pragma once

#include <QString>

namespace quillon {

/// What the program may do with the library file, known once the store has tried to open it.
struct LibraryAccess
{
    enum class Kind {
        /// Not opened yet, or the last open failed for a passing cause (a full disk, a lock).
        unknown,
        writable,
        /// Opened for reading only: the prompts can be listed and pasted but not changed.
        readOnly,
        /// Not a database, or one whose pages do not hold together. The file is left as it is.
        damaged,
    };

    Kind kind = Kind::unknown;
    /// Why, in the user's words: for readOnly "Quillon may not write to quillon.db", for
    /// damaged SQLite's description of the damage.
    QString reason;

    friend bool operator==(const LibraryAccess &, const LibraryAccess &) = default;
};

} // namespace quillon
