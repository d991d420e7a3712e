// The start-up entry of the old ENF importer, kept apart from the importer's
// classes so that the application includes nothing of the score elements.
#pragma once

namespace bv {

// Registers the importer into the score reader's hook for files of format
// versions below 512; the application calls it once at start-up.
void RegisterLegacyEnfImporter();

} // namespace bv
