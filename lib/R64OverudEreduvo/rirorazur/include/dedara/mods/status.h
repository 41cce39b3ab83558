#pragma once
// The result codes of the mod system: opening a package, loading a mod for the running
// game, and loading a mod's code. Each travels with a detail text; the texts below are
// what the user is shown.
#include <cstdint>
#include <string>

namespace dedara::mods {

enum class ModOpenStatus : int32_t {
    Good = 0,
    DoesNotExist = 1,
    NotFileOrFolder = 2,
    FileError = 3,
    InvalidZip = 4,
    NoManifest = 5,
    FailedToParseManifest = 6,
    InvalidManifestSchema = 7,
    IncorrectManifestFieldType = 8,
    MissingConfigSchemaField = 9,
    IncorrectConfigSchemaType = 10,
    InvalidConfigSchemaDefault = 11,
    InvalidVersionString = 12,
    InvalidMinimumDedaraVersionString = 13,
    InvalidDependencyString = 14,
    MissingManifestField = 15,
    DuplicateMod = 16,
    WrongGame = 17,
    InvalidDisableOptionDependency = 18,
    InvalidHiddenOptionDependency = 19,
    DuplicateEnumStrings = 20,
};

enum class ModLoadStatus : int32_t {
    Good = 0,
    InvalidGame = 1,
    MinimumDedaraVersionNotMet = 2,
    MissingDependency = 3,
    WrongDependencyVersion = 4,
    FailedToLoadCode = 5,
    RomPatchConflict = 6,
    FailedToLoadPatch = 7,
};

enum class CodeModStatus : int32_t {
    Good = 0,
    InternalError = 1,
    HasSymsButNoBinary = 2,
    HasBinaryButNoSyms = 3,
    FailedToParseSyms = 4,
    MissingDependencyInManifest = 5,
    FailedToLoadOfflineLibrary = 6,
    FailedToLoadNativeLibrary = 7,
    FailedToFindNativeExport = 8,
    FailedToRecompile = 9,
    InvalidReferenceSymbol = 10,
    InvalidImport = 11,
    InvalidCallbackEvent = 12,
    InvalidFunctionReplacement = 13,
    HooksUnavailable = 14,
    InvalidHook = 15,
    CannotBeHooked = 16,
    FailedToFindReplacement = 17,
    BaseDedaraConflict = 18,
    ModConflict = 19,
    DuplicateExport = 20,
    OfflineModHooked = 21,
    NoSpecifiedApiVersion = 22,
    WrongApiVersion = 23,
};

// The texts of the three enumerations. A value outside a table gives "Unknown mod opening
// error: N", "Unknown mod loading error N" or "Unknown code mod error N".
std::string mod_open_status_text(ModOpenStatus status);
std::string mod_load_status_text(ModLoadStatus status);
std::string code_mod_status_text(CodeModStatus status);

}  // namespace dedara::mods
