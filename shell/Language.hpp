#pragma once

// Loads the language file of the configured language ("<language>.txt" of the language folder)
// and, for a branded instrument, "<language>_<brand>.txt" of the brand's language folder into the
// text sections. When the configured file is missing and `fallback` is set, every "*.txt" of the
// language folder is tried in name order, the language taken from the file name up to its first
// "." and "_"; the first that loads becomes the configured language and is saved. False when no
// file was loaded.
bool LoadLanguage(bool fallback);
