#pragma once

#include <QString>

#include "Services/UnitFields.h"

namespace KelmControl::Services {

// Why a preset cannot be saved, loaded or applied, with the values its message
// needs. Each front end words it: the window from its string table, the tool
// and OSC in English (EnglishReasons.h).
struct PresetProblem {
    enum class EKind {
        NameEmpty,
        NameTooLong,  // Number: the most characters a name may have
        NameLeadingDot,
        NameSeparator,
        NameControl,
        SettingsUnknown,   // the unit has not reported every preset field
        FolderNotCreated,  // Detail: the folder
        WriteFailed,       // Detail: the system's reason
        Exists,            // Detail: the preset's name or path; replacing it is a choice
        UnitNotOpened,
        UnitNotAnswering,
        NotFound,  // Detail: the folder
        NotRegularFile,  // a device, a FIFO, a folder: never read
        FileTooLarge,
        ReadFailed,  // Detail: the system's reason
        NotJson,
        NotPreset,
        OtherVersion,  // Detail: the version the file has, empty when none; Number: the one read
        NoSettings,
        SettingsEmpty,  // a "settings" object without a field
        NotANumber,     // Refusal.Field
        GainMismatch,   // gain_db and gain_raw name different steps
        BadField,      // Refusal: the file's field its check refused (stays last)
    };
    EKind Kind = EKind::NotFound;
    // The preset refused when loading it; empty for a name or a save.
    QString Preset;
    QString Detail;
    int Number = 0;
    UnitFields::FieldRefusal Refusal;

    static PresetProblem Of(EKind kind, QString detail = {}) {
        PresetProblem problem;
        problem.Kind = kind;
        problem.Detail = std::move(detail);
        return problem;
    }

    friend bool operator==(const PresetProblem&, const PresetProblem&) = default;
};

}  // namespace KelmControl::Services
