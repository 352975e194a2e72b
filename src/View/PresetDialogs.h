#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "Model/SettingsChange.h"
#include "Services/PresetApplication.h"

class QWidget;

namespace KelmControl::View {

// One unit a preset is for, as it stands: its name and its settings, absent
// while it has not reported them.
struct PresetTarget {
    QString Name;
    std::optional<Model::SettingsChange> Current;
};

// What the preset changes, one line per unit ("Booth 2: gain -18.0 → +10.2 dB,
// input Line → Mic"), or that it changes nothing there. Plain text: the names
// come from the network and are made visible one by one; the line breaks
// between them are ours.
QString PresetChangesText(const Model::SettingsChange& preset,
                          const std::vector<PresetTarget>& units);

// Asks over `parent` whether to apply the preset; `apply` runs on Apply only.
// Cancel, Escape, closing the question or the parent going answer no.
void AskToApplyPreset(QWidget* parent, const QString& presetName, const QString& changes,
                      std::function<void()> apply);

// Each unit's outcome, one line each, in the operator's language (the tool
// and OSC keep the English words). Plain text, the names made visible.
QString PresetResultsText(const std::vector<Services::PresetUnitResult>& results);

// A message over `parent` in plain text; it goes when answered.
void TellAboutPreset(QWidget* parent, const QString& title, const QString& text);

}  // namespace KelmControl::View
